#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerCleanupReceipt.h"
#include "containers/VirtualMachineStorage.h"
#include "design/TXColor.h"

namespace dravik {

// The foot of the Containers & VMs page: the most recent container
// cleanups and machine removals, each a record of what went.
struct PastCleanupsPresentation {
    static constexpr std::size_t kShown = 5;  // of each list
    static constexpr const char* kTitle = "Past cleanups";
    static constexpr const char* kDetails = "Cleanup details";

    struct Status {
        std::string text;
        std::string symbol;
        TXColor color = TXColor::review;
        bool operator==(const Status&) const = default;
    };
    struct Detail {
        std::string text;
        bool issue = false;  // in the review colour
        bool operator==(const Detail&) const = default;
    };
    struct ContainerRow {
        std::string id;
        Status status;
        std::string date;
        std::string summary;
        // Absent for an engine on this computer's own storage, which has no
        // disk image to measure.
        std::optional<std::string> measurement;
        bool measured = false;  // a size in the secondary colour; else the "not available" sentence
        std::vector<Detail> details;
        bool operator==(const ContainerRow&) const = default;
    };
    struct MachineRow {
        std::string id;
        Status status;  // the name, " · " and the state word
        std::string date;
        std::string message;
        bool operator==(const MachineRow&) const = default;
    };
    struct Containers {
        std::string title = "Containers";
        std::string clearTitle = "Clear receipts\u2026";
        bool clearEnabled = false;
        std::vector<ContainerRow> rows;
        bool operator==(const Containers&) const = default;
    };
    struct Machines {
        std::string title = "Virtual machines";
        std::vector<MachineRow> rows;
        bool operator==(const Machines&) const = default;
    };

    std::optional<Containers> containers;
    std::optional<Machines> machines;

    // None when both lists are empty. `statusShows`: container work shows
    // its status, so the receipts cannot be cleared now.
    static std::optional<PastCleanupsPresentation> make(const std::vector<ContainerCleanupReceipt>& containerReceipts,
                                                        const std::vector<VirtualMachineReceipt>& machineReceipts,
                                                        bool statusShows);
    bool operator==(const PastCleanupsPresentation&) const = default;
};

// The dialog that clears the container receipts.
struct ClearReceiptsConfirmation {
    static constexpr const char* kTitle = "Clear container cleanup receipts?";
    static constexpr const char* kMessage =
        "This removes the local record of prior cleanups. Container storage is unchanged.";
    static constexpr const char* kConfirm = "Clear receipts";
    static constexpr const char* kCancel = "Cancel";
};

}  // namespace dravik

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "containers/VirtualMachineStorage.h"
#include "design/TXColor.h"

namespace dravik {

// One machine or group of downloaded images inside a tile: its symbol,
// name, state, size, the button that shows it in Files and the one that
// starts its review.
struct VirtualMachineRowPresentation {
    static constexpr std::int64_t kChangeShown = 52'428'800;  // 50 MiB
    static constexpr const char* kRevealSymbol = "folder";

    struct Reveal {
        std::string path;  // the machine's location, shown selected
        std::string help;
        std::string accessibilityLabel;
        bool operator==(const Reveal&) const = default;
    };
    struct Action {
        std::string title;
        bool destructive = false;
        bool enabled = false;
        bool operator==(const Action&) const = default;
    };

    std::string id;  // the machine's
    std::string icon;
    std::string name;
    std::string stateLine;
    TXColor stateTint = TXColor::review;
    std::optional<std::string> size;  // only when sizes show
    std::optional<Reveal> reveal;     // only with a location
    std::optional<Action> action;     // only when a review can be offered
    std::string tooltip;

    // `changes`: the model's size changes since the last scan, by machine id;
    // `working`: the model works; `operationRunning`: other work on the page;
    // `home`: the person's home folder, standardized.
    static VirtualMachineRowPresentation make(const VirtualMachineStorage& machine,
                                             const std::map<std::string, std::int64_t>& changes, bool working,
                                             bool operationRunning, bool showsSize, const std::string& home);

    bool operator==(const VirtualMachineRowPresentation&) const = default;
};

// The machines of one tile, in the tile's order, each with a divider above
// it but where the caller leaves it out above the first.
struct VirtualMachineListPresentation {
    struct Entry {
        bool dividerAbove = true;
        VirtualMachineRowPresentation row;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    static VirtualMachineListPresentation make(const std::vector<VirtualMachineStorage>& machines,
                                               const std::map<std::string, std::int64_t>& changes, bool working,
                                               bool operationRunning, bool showsSize, bool dividerAboveFirst,
                                               const std::string& home);
    bool operator==(const VirtualMachineListPresentation&) const = default;
};

// The sheet that confirms a reviewed removal: moving downloaded images to
// the Trash, or deleting a machine for good.
struct VirtualMachineRemovalReviewPresentation {
    static constexpr double kWidth = 580;
    static constexpr double kInset = 28;
    static constexpr const char* kCancel = "Cancel";

    bool trash = false;  // the Trash variant, else the deletion
    std::string title;
    std::string subtitle;
    std::string location;  // selectable
    std::string explanation;
    std::string note;
    std::optional<std::string> acknowledgement;  // the deletion's checkbox
    std::string confirmTitle;
    bool confirmDestructive = false;
    bool confirmEnabled = false;

    static VirtualMachineRemovalReviewPresentation make(const VirtualMachineRemoval& plan, bool acknowledged,
                                                        const std::string& home);
    bool operator==(const VirtualMachineRemovalReviewPresentation&) const = default;
};

}  // namespace dravik

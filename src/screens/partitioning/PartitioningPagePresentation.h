#pragma once

// What the Partitioning page shows, from copies of the partitioning
// model's values: the header with its disk picker and disk menu, the line
// of the running action, whether the conversion card shows, and the chosen
// disk's content (the empty state, the spinner, or the health notice, the
// offer to convert for Windows, the disk panel and the view-only notice).
//
// Threads: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "partitioning/PartitioningModel.h"
#include "screens/partitioning/DiskPanelPresentation.h"
#include "screens/partitioning/PartitionCommand.h"

namespace dravik {

struct PartitioningPageInputs {
    std::vector<DiskLayout> disks;
    bool hasLoaded = false;
    std::optional<DiskLayout> selectedDisk;
    std::optional<std::string> selectedSegmentID;
    std::optional<std::string> working;
    std::optional<ConversionJob> job;
    std::optional<PartitioningModel::ConversionPhase> phase;
    bool isBusy = false;
    ConversionSupport support = ConversionSupport::thisMachine();
    DiskToolSupport actionSupport = DiskToolSupport::everything();
    // The chosen disk, once it was disconnected.
    std::optional<DiskLayout> disconnected;
    // The ids of the tabs' order (stableDiskOrder); disks not in it follow by device.
    std::vector<std::string> diskOrder;

    static PartitioningPageInputs read(const PartitioningModel& model);
};

struct DiskPickerPresentation {
    struct Option {
        std::string id;
        std::string title;
        std::string symbol;
        bool operator==(const Option&) const = default;
    };
    std::vector<Option> options;
    std::string selection;  // empty when no disk is chosen
    bool isEnabled = true;
    std::string accessibilityLabel = "Disk";
    bool operator==(const DiskPickerPresentation&) const = default;
};

struct DiskMenuPresentation {
    std::string symbol = "ellipsis.circle";
    std::string help = "Disk actions";
    std::string accessibilityLabel = "Disk actions";
    bool isEnabled = true;
    std::vector<PartitionCommand> entries;
    bool operator==(const DiskMenuPresentation&) const = default;
};

struct PageNoticePresentation {
    std::string symbol;
    std::string title;
    std::string message;
    TXColor tint = TXColor::secondary;
    bool operator==(const PageNoticePresentation&) const = default;
};

struct WindowsOfferPresentation {
    std::string symbol = "arrow.left.arrow.right";
    std::string title;  // "Convert <name> to exFAT"
    std::string line = "Works with Mac and Windows. Keeps every file.";
    PartitionCommand convert;
    bool operator==(const WindowsOfferPresentation&) const = default;
};

struct PartitioningPagePresentation {
    // `unchosen`: disks are listed, none is chosen (the chosen one was disconnected).
    enum class Content { loading, empty, unchosen, disk };

    std::string title = "Partitioning";
    std::string subtitle;
    std::optional<DiskPickerPresentation> picker;
    std::optional<DiskMenuPresentation> menu;
    std::optional<std::string> working;
    bool showsConversionCard = false;
    // "<disk> was disconnected.", above the content, until a disk is chosen.
    std::optional<PageNoticePresentation> disconnected;

    Content content = Content::loading;
    std::string emptySymbol = "externaldrive.badge.questionmark";
    std::string emptyTitle = "No disks found";
    std::string emptyMessage = "Connect a disk to see its partitions.";
    std::optional<PageNoticePresentation> healthNotice;
    std::optional<WindowsOfferPresentation> offer;
    std::optional<DiskPanelPresentation> panel;
    std::optional<PageNoticePresentation> viewOnly;

    bool operator==(const PartitioningPagePresentation&) const = default;

    static constexpr double kSpacing = 16;
    static constexpr double kLoadingHeight = 240;
};

PartitioningPagePresentation presentPartitioningPage(const PartitioningPageInputs& inputs);

// The partition the offer card names on `disk`: the selected one while it
// is Mac-only, else the disk's first Mac-only partition.
std::optional<DiskSegment> windowsOffer(const PartitioningPageInputs& inputs, const DiskLayout& disk);
// Where the shrunken source will end while a conversion makes room on `disk`.
std::optional<std::int64_t> plannedSplit(const PartitioningPageInputs& inputs, const DiskLayout& disk);

// What the page shows of a conversion's phase: whether there is one (the
// card), whether it runs (the page is busy) and whether it makes room (the
// planned split). A progress report within a step changes none of it.
struct PagePhase {
    bool present = false;
    bool running = false;
    bool makingRoom = false;
    bool operator==(const PagePhase&) const = default;
};
PagePhase pagePhase(const std::optional<PartitioningModel::ConversionPhase>& phase);

// The title of the page's one alert.
inline constexpr const char* kPartitioningAlertTitle = "Dravik couldn’t finish that";

}  // namespace dravik

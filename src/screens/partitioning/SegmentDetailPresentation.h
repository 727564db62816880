#pragma once

// The block under the disk panel's list that describes the selected
// segment: its header, where it works, how full it is, the volumes of an
// APFS partition with their menus, and every action for the segment. Every
// control carries what it does as a value (PartitionCommand).
//
// Threads: pure functions.

#include <optional>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "partitioning/DiskLayout.h"
#include "platform/DiskTool.h"
#include "screens/partitioning/PartitionCommand.h"
#include "screens/partitioning/PartitionPalette.h"

namespace dravik {

struct CompatibilityChipPresentation {
    enum class State { yes, partly, no };
    std::string title;
    State state = State::no;
    std::string text;    // the title, with " · read-only" for partly
    std::string symbol;  // checkmark, eye or xmark
    TXColor foreground = TXColor::tertiary;
    bool isMuted = true;  // the faint capsule of "no"
    std::string accessibilityLabel;
    bool operator==(const CompatibilityChipPresentation&) const = default;
};
CompatibilityChipPresentation presentCompatibilityChip(std::string title, CompatibilityChipPresentation::State state);

struct FillBarPresentation {
    double fraction = 0;  // clamped to 0…1
    std::string accessibilityValue;  // "<N> percent"
    bool operator==(const FillBarPresentation&) const = default;
    static constexpr double kHeight = 6;
};
FillBarPresentation presentFillBar(double fraction);

struct VolumeRowPresentation {
    std::string id;
    std::string symbol;
    std::string name;
    std::string detail;
    bool hasMenu = false;
    bool menuIsEnabled = false;
    std::string menuAccessibilityLabel;
    std::vector<PartitionCommand> menu;
    bool operator==(const VolumeRowPresentation&) const = default;
};

struct SegmentDetailPresentation {
    std::string symbol;
    PartitionColor color;
    std::string name;
    std::string subtitle;
    std::string size;
    std::string share;
    static constexpr ByAppearance kTileFill{0.10, 0.14};
    static constexpr double kTileOutline = 0.24;

    std::vector<CompatibilityChipPresentation> chips;  // none for free space and system partitions

    struct UsedBar {
        FillBarPresentation bar;
        std::string text;  // "<used> used · <free> free"
        bool operator==(const UsedBar&) const = default;
    };
    std::optional<UsedBar> used;

    struct Volumes {
        std::string heading = "Volumes";
        std::optional<std::string> containerFree;  // "<size> free, shared"
        std::vector<VolumeRowPresentation> rows;
        std::optional<PartitionCommand> addVolume;
        bool operator==(const Volumes&) const = default;
    };
    std::optional<Volumes> volumes;

    // The last block: the startup note, the actions, or nothing.
    std::optional<std::string> startupNote;
    struct Actions {
        std::optional<PartitionCommand> addPartition;
        std::optional<std::string> eraseToUse;  // free space with no partition before it
        std::optional<PartitionCommand> grow;
        std::vector<PartitionCommand> buttons;  // in a flow, 8 points apart
        bool operator==(const Actions&) const = default;
    };
    std::optional<Actions> actions;

    bool operator==(const SegmentDetailPresentation&) const = default;
};

// `isEnabled`: false while the model is busy. `conversion`: the partitions
// of the conversion the model holds. `support`: what the disk tool here
// can change; what it cannot is disabled with the reason as its help.
SegmentDetailPresentation presentSegmentDetail(const DiskLayout& disk, const DiskSegment& segment, bool isEnabled,
                                               const ConversionPartitions& conversion,
                                               DiskToolSupport support = DiskToolSupport::everything());

// "Under 1% of disk", "<N>% of disk", or " " for a disk of no size.
std::string shareOfDisk(std::int64_t segment, std::int64_t disk);
// "Locked", "<used> used · Not mounted", "Encrypted"… (may be empty).
std::string volumeDetail(const APFSVolume& volume);
// The volume menu, in order.
std::vector<PartitionCommand> volumeActions(const APFSVolume& volume, bool isEnabled);

}  // namespace dravik

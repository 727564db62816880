#pragma once

// The card of the chosen disk: a summary (drive symbol, name, size and
// kind, capacity bar, space in use, number of partitions), the list of its
// segments and the detail of the selected one, beside the list from 760
// points of width and under it below that.
//
// Threads: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partitioning/DiskLayout.h"
#include "screens/partitioning/DiskLabels.h"
#include "screens/partitioning/PartitionCapacityBarLayout.h"
#include "screens/partitioning/PartitionCommand.h"
#include "screens/partitioning/PartitionRowPresentation.h"
#include "screens/partitioning/SegmentDetailPresentation.h"

namespace dravik {

struct DiskPanelPresentation {
    std::string driveSymbol;
    std::string name;
    std::string sizeLine;  // "<size> total  ·  <kind>", then "  ·  /dev/<id>" where that tells it apart
    PartitionCapacityBarPresentation bar;
    std::string used;  // "<used> used", or "Use unknown" when no partition's use could be read
    std::string partitionCount;
    std::vector<PartitionRowPresentation> rows;  // a divider between each two
    std::optional<SegmentDetailPresentation> detail;
    std::string noSelection = "Select a partition.";

    bool operator==(const DiskPanelPresentation&) const = default;

    static constexpr double kWideMinimum = 760;
    static constexpr double kDetailWidth = 360;
    static constexpr ByAppearance kCardFill{0.82, 0.34};
    static constexpr ByAppearance kCardAccentWash{0.025, 0.055};
    static constexpr ByAppearance kCardMutedWash{0.16, 0.1};
    static constexpr ByAppearance kCardOutline{0.44, 0.62};
    static constexpr ByAppearance kListBackground{0.2, 0.05};
};

struct DiskPanelInputs {
    std::optional<std::string> selection;  // the selected segment's id
    bool isEnabled = true;                 // false while the model is busy
    std::optional<std::int64_t> plannedSplit;
    ConversionPartitions conversion;
    DiskToolSupport support = DiskToolSupport::everything();  // what the disk tool here can change
    // The disk's name on the page, and its device where that tells it apart.
    std::optional<DiskLabel> label;
};

DiskPanelPresentation presentDiskPanel(const DiskLayout& disk, const DiskPanelInputs& inputs);

// "Disk image", "Startup disk", "Internal" or "External".
std::string diskKind(const DiskLayout& disk);
// The bytes in use on the disk: the sum of the known uses, saturating.
std::int64_t diskUsed(const DiskLayout& disk);
// "<used> used" over the known uses; "Use unknown" when the disk has
// partitions and none of their uses is known.
std::string usedText(const DiskLayout& disk);
// "1 partition", "<n> partitions": partitions that are neither EFI nor system.
std::string partitionCount(const DiskLayout& disk);

}  // namespace dravik

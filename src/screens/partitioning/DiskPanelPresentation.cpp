/*
 * Turns one disk's layout and the page's inputs into the values its card shows. The summary texts
 * are worked out here from the segments, while the bar, the rows and the detail come from
 * presenters of their own, which are handed the same disk or its segments. The rows share one
 * scale, the largest segment of the disk, so that has to be found before the first row is made.
 */
#include "screens/partitioning/DiskPanelPresentation.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

// The order of the tests decides where several hold: an internal disk that contains the startup
// system reads "Startup disk".
std::string diskKind(const DiskLayout& disk) {
    if (disk.isDiskImage) return "Disk image";
    if (disk.containsStartup) return "Startup disk";
    if (disk.isInternal) return "Internal";
    return "External";
}

// A segment of unknown use adds nothing, so where some are unknown the sum is a lower bound.
std::int64_t diskUsed(const DiskLayout& disk) {
    std::int64_t used = 0;
    for (const DiskSegment& segment : disk.segments)
        if (segment.used) used = saturatingAdd(used, *segment.used);
    return used;
}

std::string usedText(const DiskLayout& disk) {
    const bool anyPartition = std::any_of(disk.segments.begin(), disk.segments.end(), [](const DiskSegment& s) {
        return s.kind != DiskSegment::Kind::free;
    });
    const bool anyKnown = std::any_of(disk.segments.begin(), disk.segments.end(),
                                      [](const DiskSegment& s) { return s.used.has_value(); });
    // Zero would say the partitions are empty when nothing could be read of them.
    if (anyPartition && !anyKnown) return "Use unknown";
    // Also reached by a disk of nothing but free space, where a use of zero is true, and by one
    // with at least one known use.
    return SharedFormatters::shared().bytes(diskUsed(disk)) + " used";
}

std::string partitionCount(const DiskLayout& disk) {
    const auto n = std::count_if(disk.segments.begin(), disk.segments.end(), [](const DiskSegment& s) {
        return s.kind == DiskSegment::Kind::partition && !s.isSystem();
    });
    return n == 1 ? "1 partition" : std::to_string(n) + " partitions";
}

DiskPanelPresentation presentDiskPanel(const DiskLayout& disk, const DiskPanelInputs& inputs) {
    SharedFormatters& formatters = SharedFormatters::shared();
    DiskPanelPresentation p;
    p.driveSymbol = disk.isInternal ? "internaldrive" : "externaldrive";
    // Without a label the name is shown in full, not shortened.
    p.name = inputs.label ? inputs.label->name : disk.name;
    p.sizeLine = formatters.bytes(disk.size) + " total  ·  " + diskKind(disk);
    // The size is on this line already.
    if (inputs.label && inputs.label->device) p.sizeLine += "  ·  " + *inputs.label->device;
    p.bar = presentCapacityBar(disk, inputs.plannedSplit);
    p.used = usedText(disk);
    p.partitionCount = partitionCount(disk);

    // Starts at 1 so that the rows get a positive scale even where the sizes are all zero.
    std::int64_t largest = 1;
    for (const DiskSegment& segment : disk.segments) largest = std::max(largest, segment.size);
    p.rows.reserve(disk.segments.size());
    for (const DiskSegment& segment : disk.segments)
        p.rows.push_back(presentPartitionRow(segment, largest, inputs.selection == segment.id));

    // A selection that finds no segment on this disk leaves the detail unset.
    if (const std::optional<DiskSegment> selected = disk.segment(inputs.selection))
        p.detail = presentSegmentDetail(disk, *selected, inputs.isEnabled, inputs.conversion, inputs.support);
    return p;
}

}  // namespace dravik

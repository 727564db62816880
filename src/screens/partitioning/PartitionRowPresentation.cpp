/*
 * Turns a disk segment into the finished texts, symbol, colours and bar fraction of one list row.
 * The row builder asks the same symbol and colour functions that are declared for the detail, so
 * the two stay alike. The fraction it stores is a plain ratio; relativeBarFill later turns such a
 * ratio into a width.
 */
#include "screens/partitioning/PartitionRowPresentation.h"

#include <algorithm>

#include "core/SharedFormatters.h"

namespace dravik {
namespace {

// The two texts differ only for free space, where the spoken one reads better after a name and a
// size.
struct RowUsage {
    const char* shown;
    const char* spoken;
};

RowUsage usageOf(const DiskSegment& segment) {
    // The kind is tested before the format, so whatever format a free stretch carries has no
    // effect.
    if (segment.kind == DiskSegment::Kind::free) return {"Not in use", "free space"};
    switch (segment.format) {
        case PartitionFormat::exfat:
        case PartitionFormat::fat: return {"Mac and Windows", "Mac and Windows"};
        case PartitionFormat::ntfs: return {"Windows · read-only on Mac", "Windows · read-only on Mac"};
        case PartitionFormat::efi:
        case PartitionFormat::system: return {"Used to start up", "Used to start up"};
        // Linux formats such as ext4 are read here, so the row names the systems
        // that cannot read them rather than this computer.
        case PartitionFormat::other: return {"Not readable on Mac or Windows", "Not readable on Mac or Windows"};
        case PartitionFormat::apfs:
        case PartitionFormat::hfs: return {"Mac only", "Mac only"};
    }
    return {"Not readable on Mac or Windows", "Not readable on Mac or Windows"};
}

}  // namespace

std::string segmentSymbol(const DiskSegment& segment) {
    if (segment.kind == DiskSegment::Kind::free) return "square.dashed";
    switch (segment.format) {
        case PartitionFormat::exfat:
        case PartitionFormat::fat: return "arrow.left.arrow.right";
        case PartitionFormat::ntfs: return "pc";
        case PartitionFormat::efi:
        case PartitionFormat::system: return "gearshape";
        case PartitionFormat::other: return "questionmark.square.dashed";
        case PartitionFormat::apfs:
        case PartitionFormat::hfs: return "macwindow";
    }
    return "questionmark.square.dashed";
}

PartitionColor segmentColor(const DiskSegment& segment) {
    if (segment.kind == DiskSegment::Kind::free) return PartitionPalette::freeSpace;
    return PartitionPalette::color(segment.format);
}

PartitionRowPresentation presentPartitionRow(const DiskSegment& segment, std::int64_t relativeMaximum, bool isSelected) {
    const bool isFree = segment.kind == DiskSegment::Kind::free;
    const RowUsage usage = usageOf(segment);
    PartitionRowPresentation row;
    row.id = segment.id;
    row.symbol = segmentSymbol(segment);
    row.color = segmentColor(segment);
    row.name = segment.displayName();
    row.nameIsSemibold = isSelected;
    row.usage = usage.shown;
    row.usageColor = !isFree && worksOnWindows(segment.format) ? TXColor::accentDeep : TXColor::secondary;
    // The divisor is at least 1, so a largest size of zero cannot divide by zero. A 250 GB segment
    // against a 1000 GB maximum gives 0.25; nothing caps the result here.
    row.barFraction = static_cast<double>(segment.size) / static_cast<double>(std::max<std::int64_t>(relativeMaximum, 1));
    row.size = SharedFormatters::shared().bytes(segment.size);
    row.chevronColor = isSelected ? row.color : PartitionColor::of(TXColor::tertiary);
    row.isSelected = isSelected;
    // Built from the row's own name and size, so both must be filled in before this line.
    row.accessibilityLabel = row.name + ", " + row.size + ", " + usage.spoken;
    return row;
}

double relativeBarFill(double fraction, double width) {
    // In a 96-point track, a fraction of 0.5 gives 0.5 × 96 × 0.74 = 35.52 points, and 1 or more
    // gives 71.04.
    const double share = std::min(fraction, 1.0) * width * 0.74;
    // A fraction of 0.01 in that track comes to about 0.71 points and is raised to 3; zero stays
    // at 0.
    return std::max(share, fraction > 0 ? 3.0 : 0.0);
}

}  // namespace dravik

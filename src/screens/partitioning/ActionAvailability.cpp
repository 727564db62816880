/*
 * Decides whether an action or a new format can be offered, by answering with the sentence that
 * explains the refusal or with nothing. Both checks go from the disk tool's support flags to the
 * format, and both build their sentences from the same ending, while fileSystemTitle() supplies
 * the name in the middle. The first rule that matches wins, so the order of the tests decides
 * which reason is shown.
 */
#include "screens/partitioning/ActionAvailability.h"

namespace dravik {
namespace {

// Starts with a space because it is joined straight onto the subject of the sentence.
constexpr const char* kOnLinux = " isn’t available on Linux.";

// First aid counts as a change too, so a read-only partition refuses it.
bool changes(SegmentAction action) { return action != SegmentAction::mount && action != SegmentAction::unmount; }

bool isExFATOrFAT(const DiskSegment& segment) {
    return segment.format == PartitionFormat::exfat || segment.format == PartitionFormat::fat;
}

}  // namespace

std::string fileSystemTitle(const DiskSegment& segment) {
    switch (segment.format) {
        case PartitionFormat::apfs: return "APFS";
        case PartitionFormat::hfs: return "Mac OS Extended";
        case PartitionFormat::exfat: return "exFAT";
        case PartitionFormat::fat: return "FAT32";
        case PartitionFormat::ntfs: return "NTFS";
        default: break;
    }
    // A format without a fixed title uses the disk tool's own name. Without one, "these" still
    // reads well: "Resizing these partitions isn’t available on Linux."
    if (segment.formatDetail && !segment.formatDetail->empty()) return *segment.formatDetail;
    return "these";
}

std::optional<std::string> unavailableReason(SegmentAction action, const DiskSegment& segment, DiskToolSupport support) {
    // Tested before the tool's support, so a read-only partition gives this reason even for an
    // action the tool lacks anyway.
    if (segment.isReadOnly && changes(action)) return segment.displayName() + " is read-only.";
    using A = SegmentAction;
    if (!support.macFormats) {
        switch (action) {
            case A::resize: return "Resizing " + fileSystemTitle(segment) + " partitions" + kOnLinux;
            case A::convert:
                // FAT32 is no Mac format: nothing converts it anywhere yet.
                if (segment.format == PartitionFormat::fat) return "Converting FAT32 partitions isn’t available yet.";
                return std::string("Converting to or from Mac formats") + kOnLinux;
            case A::erase:
                // Only APFS is refused here; other formats leave the switch and go on to the
                // checks below.
                if (segment.format == PartitionFormat::apfs) return std::string("Erasing APFS partitions") + kOnLinux;
                break;
            case A::remove:
                if (segment.format == PartitionFormat::apfs) return std::string("Deleting APFS partitions") + kOnLinux;
                break;
            default: break;
        }
    }
    // Reached also when macFormats is missing: renaming an ext4 volume passes the switch above and
    // is refused here as "Renaming ext4 volumes isn’t available on Linux."
    if (!support.otherFileSystems && !isExFATOrFAT(segment)) {
        if (action == A::rename) return "Renaming " + fileSystemTitle(segment) + " volumes" + kOnLinux;
        if (action == A::firstAid) return "First Aid on " + fileSystemTitle(segment) + " volumes" + kOnLinux;
    }
    return std::nullopt;
}

std::optional<std::string> unavailableFormat(NewPartitionFormat format, DiskToolSupport support) {
    if (support.macFormats) return std::nullopt;
    if (format == NewPartitionFormat::apfs || format == NewPartitionFormat::hfs)
        return std::string(displayName(format)) + kOnLinux;
    return std::nullopt;
}

}  // namespace dravik

/*
 * Derives labels and lookups from the plain layout values, without reading any disk. The label
 * methods test their cases in a fixed order, and the first that fits wins. The lookups return
 * copies, so a result stays valid after the layout has gone.
 */
#include "partitioning/DiskLayout.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Saturating.h"

namespace dravik {

bool APFSVolume::isSystem() const {
    static constexpr std::array<std::string_view, 7> kSystemRoles{"Preboot", "Recovery", "VM", "Update",
                                                                  "Hardware", "xART", "System"};
    // One matching role is enough, and the match is exact, case included. A volume without roles
    // is not a system volume.
    return std::any_of(roles.begin(), roles.end(), [](const std::string& role) {
        return std::find(kSystemRoles.begin(), kSystemRoles.end(), role) != kSystemRoles.end();
    });
}

DiskSegment DiskSegment::freeSpace(std::int64_t offset, std::int64_t size) {
    DiskSegment segment;
    // The id comes from the offset alone, so a gap starting at byte 17408 is "free-17408" in each
    // reading until its start moves.
    segment.id = "free-" + std::to_string(offset);
    segment.kind = Kind::free;
    segment.offset = offset;
    segment.size = size;
    return segment;
}

std::string DiskSegment::displayName() const {
    if (kind == Kind::free) return "Free space";
    if (!name.empty()) return name;
    if (format == PartitionFormat::system) return "System";
    if (format == PartitionFormat::efi) return "EFI";
    if (format == PartitionFormat::apfs && !apfsVolumes.empty()) return apfsVolumes.front();
    return "Untitled";
}

std::string DiskSegment::subtitle() const {
    if (kind == Kind::free) return "Not in use";
    if (isSystem()) return "System";
    // The system test comes first, so an EFI partition reads "System" even when a file-system name
    // is known.
    if (formatDetail) return *formatDetail;
    switch (format) {
        case PartitionFormat::apfs: return "APFS";
        case PartitionFormat::hfs: return "Mac OS Extended";
        case PartitionFormat::exfat: return "exFAT";
        case PartitionFormat::fat: return "MS-DOS (FAT)";
        case PartitionFormat::ntfs: return "NTFS";
        case PartitionFormat::efi:
        case PartitionFormat::system: return "System";
        case PartitionFormat::other: return "Other";
    }
    return "Other";
}

bool DiskSegment::isSystem() const { return format == PartitionFormat::efi || format == PartitionFormat::system; }

std::optional<DiskSegment> DiskLayout::segmentWithUUID(const std::optional<std::string>& uuid) const {
    // Without this test a missing UUID would equal the missing partitionUUID of a free gap, and
    // that gap would be returned.
    if (!uuid) return std::nullopt;
    for (const DiskSegment& segment : segments)
        if (segment.partitionUUID == uuid) return segment;
    return std::nullopt;
}

std::optional<DiskSegment> DiskLayout::segment(const std::optional<std::string>& id) const {
    if (!id) return std::nullopt;
    for (const DiskSegment& segment : segments)
        if (segment.id == *id) return segment;
    return std::nullopt;
}

std::optional<DiskSegment> DiskLayout::anchor(const DiskSegment& segment) const {
    // Relies on the segments being in offset order. With partitions at 0–100 and 200–300, a gap at
    // 100 skips the second, which ends at 300, and gets the first; a gap at 300 gets the second.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->kind == DiskSegment::Kind::partition && saturatingAdd(it->offset, it->size) <= segment.offset) return *it;
    }
    return std::nullopt;
}

}  // namespace dravik

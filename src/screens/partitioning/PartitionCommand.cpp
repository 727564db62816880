/*
 * Matches segments and disks against a held conversion by partition UUID, and decides whether a
 * disk may be changed at all.
 */
#include "screens/partitioning/PartitionCommand.h"

#include <algorithm>

namespace dravik {

bool ConversionPartitions::holds(const DiskSegment& segment) const {
    // Two empty optionals compare equal, so without this test a segment lacking a UUID would match
    // an unset source or target.
    if (!segment.partitionUUID) return false;
    return segment.partitionUUID == sourceUUID || segment.partitionUUID == targetUUID;
}

bool ConversionPartitions::holdsAnyOf(const DiskLayout& disk) const {
    return std::any_of(disk.segments.begin(), disk.segments.end(), [this](const DiskSegment& s) { return holds(s); });
}

bool mayBeChanged(const DiskLayout& disk) {
    return disk.isGPT && !disk.isInternal && !disk.containsStartup && !disk.isReadOnly;
}

}  // namespace dravik

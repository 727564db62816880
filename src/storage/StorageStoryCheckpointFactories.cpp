#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

std::optional<StorageStoryCheckpoint> StorageStoryCheckpoint::diskMap(const DiskMapInventorySnapshot&,
                                                                      const StorageSnapshot&,
                                                                      const StorageAreaContext&) {
    return std::nullopt;
}

std::optional<StorageStoryCheckpoint> StorageStoryCheckpoint::cleanupScan(const ScanSnapshot&, const std::string&) {
    return std::nullopt;
}

}  // namespace dravik

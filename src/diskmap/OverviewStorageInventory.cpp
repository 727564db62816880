#include "diskmap/OverviewStorageInventory.h"

namespace dravik {

OverviewStorageInventory OverviewStorageInventory::standIn(const DiskMapNode& /*root*/,
                                                           const StorageSnapshot& storage) {
    OverviewStorageInventory inventory;
    inventory.storage = storage;
    return inventory;
}

}  // namespace dravik

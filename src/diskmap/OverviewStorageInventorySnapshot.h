#pragma once

#include <cstdint>
#include <string>

#include "diskmap/OverviewStorageInventory.h"

namespace dravik {

// The Overview areas of the mapped volume as the map session publishes them.
struct OverviewStorageInventorySnapshot {
    std::string volumeID;
    std::uint64_t contentRevision = 0;
    OverviewStorageInventory inventory;

    bool operator==(const OverviewStorageInventorySnapshot&) const = default;
};

}  // namespace dravik

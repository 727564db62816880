#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/OverviewStorageKind.h"

namespace dravik {

// The Overview page's storage areas of one map, carried unchanged from the
// map worker through the map session to the Overview.
//
// A stand-in: the storage overview owns this record and the path rules
// that classify a map's folders, and sits above the map in the layering.
// Until it exists the record holds only the storage, and callers that need
// real areas inject their own builder into the map worker.
struct OverviewStorageInventory {
    StorageSnapshot storage;
    std::map<OverviewStorageKind, std::int64_t> items;  // bytes per area
    std::map<OverviewStorageKind, std::map<std::string, std::int64_t>> owners;  // bytes per area and owner

    bool operator==(const OverviewStorageInventory&) const = default;

    // The stand-in builder: the storage alone, no areas.
    static OverviewStorageInventory standIn(const DiskMapNode& root, const StorageSnapshot& storage);
};

}  // namespace dravik

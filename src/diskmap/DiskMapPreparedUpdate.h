#pragma once

#include <cstdint>
#include <memory>

#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapPresentation.h"
#include "diskmap/OverviewStorageInventory.h"

namespace dravik {

// What one operation of the map worker hands the map session. The session
// applies an update only when its revision is above the last one applied,
// republishes the Overview areas only when the content revision rose and
// the presentation when `presentationChanged`, or when the presentation
// revision is above the one on show: updates reach the session in any
// order, and one that reused the presentation may arrive before the
// earlier update that changed it, which is then dropped as older.
struct DiskMapPreparedUpdate {
    std::uint64_t revision = 0;              // the worker's after this update
    std::uint64_t contentRevision = 0;       // the worker's after this update
    std::uint64_t presentationRevision = 0;  // the worker's revision of its presentation
    bool presentationChanged = true;         // false only when the presentation on show was reused
    DiskMapPresentation presentation;
    // The worker's inventory, shared and never changed; null before the
    // first scan snapshot.
    std::shared_ptr<const DiskMapInventorySnapshot> inventory;
    OverviewStorageInventory overviewInventory;
};

}  // namespace dravik

#pragma once

#include <functional>
#include <string>

#include "containers/ContainerStorageFigure.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/OverviewStorageInventory.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

// The Containers & VMs area with the container model's own figures, so the
// Overview and the Containers & VMs page agree. Each tile of `figure` with
// places on the shown volume (`onVolume` of a place's first path) becomes an
// owner of the area with those places' bytes as the model measured them,
// replacing the map's owner of the same name. What the map booked at those
// places (or, where the map ends above a place, that much of the item it
// ends with) leaves the areas, owners and locations that held it (a VM
// folder the rules call personal files, say), and what the model counts
// beyond what the map saw there leaves the space the map could not
// attribute, as far as that goes: the areas still add up to the disk's use. Without such a tile
// the inventory comes back as it is. A pure function of its arguments; sums
// saturate and nothing goes below 0.
OverviewStorageInventory withContainerStorage(OverviewStorageInventory inventory, const DiskMapNode* map,
                                              const ContainerStorageFigure& figure,
                                              const std::function<bool(const std::string&)>& onVolume,
                                              const StorageAreaContext& context);

}  // namespace dravik

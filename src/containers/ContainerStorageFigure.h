#pragma once

#include <cstdint>
#include <vector>

#include "containers/VirtualStorageGrouping.h"

namespace dravik {

class ContainerStorageModel;

// The space that container engines and virtual machines take, as every
// page shows it: the tiles of the Containers & VMs page, largest first, and
// their sum. Only this function works it out, from the container model (its
// engines, their disk images and the last virtual-machine scan); the page's
// header and the Overview's Containers & VMs area both read it. Main thread
// only, like the model.
struct ContainerStorageFigure {
    std::vector<VirtualStorageGroup> groups;
    std::int64_t bytes = 0;  // every tile's, saturating

    static ContainerStorageFigure of(const ContainerStorageModel& model);
    bool operator==(const ContainerStorageFigure&) const = default;
};

}  // namespace dravik

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "containers/VirtualMachineStorage.h"

namespace dravik {

// One tile of the Containers & VMs screen: an engine with the space its
// disk images take.
struct VirtualStorageGroup {
    std::string id;  // "engine:" and the engine's id
    std::string name;
    std::optional<ContainerEngine> engine;
    std::vector<VirtualMachineStorage> machines;
    std::int64_t bytes = 0;
    bool sharesEngineDisk = false;

    bool operator==(const VirtualStorageGroup&) const = default;
};

// The screen's tiles. Stand-in until the virtual-machine grouping lands: it
// builds the engine tiles only and leaves every machine out (no scan runs
// yet, so there are none).
namespace VirtualStorageGrouping {

// One tile per engine, in the order of `engines`, except an engine that
// `isInstalled` rejects and that has no disk image; `bytes` sums the
// engine's locations (saturating). Sorted by bytes, largest first, then by
// name, equal tiles in their order.
std::vector<VirtualStorageGroup> groups(
    const std::vector<ContainerEngine>& engines,
    const std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>>& engineLocations,
    const std::vector<VirtualMachineStorage>& machines, const std::function<bool(const ContainerEngine&)>& isInstalled);

}  // namespace VirtualStorageGrouping
}  // namespace dravik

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

// Where part of a tile's bytes lies: an engine disk image the tile counts,
// the data root of an engine on this computer's own storage, or one of its
// measured machines at the paths its size covers.
struct VirtualStoragePlace {
    std::string name;  // the machine's; empty for an engine's disk image or data root
    std::vector<std::string> paths;
    std::int64_t bytes = 0;

    bool operator==(const VirtualStoragePlace&) const = default;
};

// One tile of the Containers & VMs screen: a container engine (with the
// Colima machines when it is the engine named "Colima") or one
// virtual-machine manager, with the space it stands for.
struct VirtualStorageGroup {
    std::string id;  // "engine:" and the engine's id, or "vm:" and the provider's raw value
    std::string name;
    std::optional<ContainerEngine> engine;
    std::optional<VirtualMachineProvider> provider;
    std::vector<VirtualMachineStorage> machines;  // in the order of the input
    std::int64_t bytes = 0;
    // An engine disk image was left out of `bytes`: it lies in a folder
    // measured for one of the tile's machines.
    bool sharesEngineDisk = false;
    // What `bytes` is made of: the counted disk images in their order, the
    // engine's own data root, then the measured machines in theirs.
    std::vector<VirtualStoragePlace> places;

    // The machines whose state, lower-cased, is "running".
    int runningMachineCount() const;

    bool operator==(const VirtualStorageGroup&) const = default;
};

// The screen's tiles. A pure function: reads its arguments only.
namespace VirtualStorageGrouping {

inline constexpr const char* kColimaEngine = "Colima";

// One tile per engine, in the order of `engines`, except an engine that
// `isInstalled` rejects and that has neither a disk image, data of its own
// nor a Colima machine; then one tile per provider that has machines left.
// `engineData` holds the data of engines that keep it on this computer's
// own storage (its data root, when known, and its bytes), which their tiles
// count beside any disk image.
// Sorted by bytes, largest first, then by name in UTF-8 byte order, equal
// tiles in that order. Sums saturate at the 64-bit limits.
std::vector<VirtualStorageGroup> groups(
    const std::vector<ContainerEngine>& engines,
    const std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>>& engineLocations,
    const std::vector<VirtualMachineStorage>& machines, const std::function<bool(const ContainerEngine&)>& isInstalled,
    const std::unordered_map<ContainerEngine, VirtualStoragePlace>& engineData = {});

}  // namespace VirtualStorageGrouping
}  // namespace dravik

#include "containers/VirtualStorageGrouping.h"

#include <algorithm>

#include "core/Saturating.h"

namespace dravik::VirtualStorageGrouping {

std::vector<VirtualStorageGroup> groups(
    const std::vector<ContainerEngine>& engines,
    const std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>>& engineLocations,
    const std::vector<VirtualMachineStorage>& /*machines*/,
    const std::function<bool(const ContainerEngine&)>& isInstalled) {
    std::vector<VirtualStorageGroup> result;
    for (const auto& engine : engines) {
        const auto found = engineLocations.find(engine);
        const std::vector<ContainerDiskLocation> none;
        const auto& locations = found == engineLocations.end() ? none : found->second;
        if (!isInstalled(engine) && locations.empty()) continue;
        std::int64_t bytes = 0;
        for (const auto& location : locations) bytes = saturatingAdd(bytes, location.allocatedBytes);
        result.push_back({"engine:" + engine.id(), engine.rawValue, engine, {}, bytes, false});
    }
    std::stable_sort(result.begin(), result.end(), [](const VirtualStorageGroup& a, const VirtualStorageGroup& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.name < b.name;
    });
    return result;
}

}  // namespace dravik::VirtualStorageGrouping

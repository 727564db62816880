/*
 * Builds one sorted list of storage groups and their total from the container model's engines,
 * disk locations and machines. Each call starts from an empty figure and changes nothing in the
 * model.
 */
#include "containers/ContainerStorageFigure.h"

#include <algorithm>

#include "containers/ContainerStorageModel.h"
#include "core/Saturating.h"

namespace dravik {

ContainerStorageFigure ContainerStorageFigure::of(const ContainerStorageModel& model) {
    std::vector<VirtualMachineStorage> machines;
    // Without a scan result the list stays empty and the groups come from the engines alone.
    if (const auto& scan = model.virtualMachines().scan().value()) machines = scan->machines;
    ContainerStorageFigure figure;
    figure.groups = VirtualStorageGrouping::groups(
        model.engineWatch().engines().value(), model.engineWatch().diskLocations().value(), machines,
        [&engines = model.engineWatch()](const ContainerEngine& engine) { return engines.isInstalled(engine); },
        model.engineWatch().localDataPlaces());
    // Stable, so groups of equal size keep the grouping's order.
    std::stable_sort(figure.groups.begin(), figure.groups.end(),
                     [](const VirtualStorageGroup& a, const VirtualStorageGroup& b) { return a.bytes > b.bytes; });
    for (const auto& group : figure.groups) figure.bytes = saturatingAdd(figure.bytes, group.bytes);
    return figure;
}

}  // namespace dravik

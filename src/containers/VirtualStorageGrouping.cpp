/*
 * Builds the tiles in two passes over one list of machine pointers. The engine pass lets the
 * Colima engine take its machines off the list, then adds up disk images, own data and machines
 * for each tile. The provider pass turns what is left into one tile per manager. Bytes and places
 * are added side by side, so a tile's places show where its sum comes from. A stable sort then
 * puts the largest tile first.
 */
#include "containers/VirtualStorageGrouping.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/PathRules.h"
#include "core/Saturating.h"

namespace dravik {

int VirtualStorageGroup::runningMachineCount() const {
    return static_cast<int>(std::count_if(machines.begin(), machines.end(), [](const VirtualMachineStorage& m) {
        std::string lower = m.state;
        // tolower is undefined for negative values, and a byte of a UTF-8 character can be
        // negative as a plain char, hence the unsigned char parameter.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower == "running";
    }));
}

namespace VirtualStorageGrouping {
namespace {

// Adds a measured machine to the tile's bytes and places; an unmeasured one counts nothing.
void count(VirtualStorageGroup& group, const VirtualMachineStorage& machine) {
    if (!machine.allocatedBytes) return;
    group.bytes = saturatingAdd(group.bytes, *machine.allocatedBytes);
    group.places.push_back({machine.name, machine.coveredPaths(), *machine.allocatedBytes});
}

// `path` is one of `folders` or lies inside one.
bool isInside(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        if (path == folder) return true;
        // The root already ends in the separator, so the test below would look for a second one:
        // for "/data" it would compare 'd' with '/'.
        if (folder == "/") return path.size() > 1 && path.front() == '/';
        // The separator keeps siblings apart: "/vm/a2" starts with "/vm/a" but has '2' where '/'
        // must stand, so it is outside.
        return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
    });
}

}  // namespace

std::vector<VirtualStorageGroup> groups(
    const std::vector<ContainerEngine>& engines,
    const std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>>& engineLocations,
    const std::vector<VirtualMachineStorage>& machines,
    const std::function<bool(const ContainerEngine&)>& isInstalled,
    const std::unordered_map<ContainerEngine, VirtualStoragePlace>& engineData) {
    std::vector<VirtualStorageGroup> result;
    result.reserve(engines.size() + json::EnumTraits<VirtualMachineProvider>::cases.size());
    // The machines no engine has taken, by pointer: the tiles copy each once.
    std::vector<const VirtualMachineStorage*> remaining;
    remaining.reserve(machines.size());
    for (const auto& m : machines) remaining.push_back(&m);
    const std::vector<ContainerDiskLocation> none;
    for (const auto& engine : engines) {
        const bool colima = engine.rawValue == kColimaEngine;
        std::vector<VirtualMachineStorage> joined;
        if (colima) {
            joined.reserve(static_cast<std::size_t>(std::count_if(
                remaining.begin(), remaining.end(),
                [](const VirtualMachineStorage* m) { return m->provider == VirtualMachineProvider::colima; })));
            std::unordered_set<std::string> ids;
            for (const auto* m : remaining)
                if (m->provider == VirtualMachineProvider::colima) {
                    joined.push_back(*m);
                    ids.insert(m->id());
                }
            // Taken machines leave the list at once, so neither a further engine of the same name
            // nor the provider pass counts them again.
            if (!ids.empty())
                std::erase_if(remaining, [&](const VirtualMachineStorage* m) {
                    // An id names its provider, so only Colima machines can match.
                    return m->provider == VirtualMachineProvider::colima && ids.contains(m->id());
                });
        }
        const auto found = engineLocations.find(engine);
        const auto& locations = found == engineLocations.end() ? none : found->second;
        const auto data = engineData.find(engine);
        const bool ownData = data != engineData.end() && data->second.bytes > 0;
        // An engine holding Colima machines passes this test even when it is not installed; they
        // have already left `remaining` and would otherwise be on no tile.
        if (!isInstalled(engine) && locations.empty() && joined.empty() && !ownData) continue;

        std::vector<std::string> machinePaths;
        for (const auto& m : joined) {
            // An unmeasured machine adds no bytes, so a disk image inside its folder must still be
            // counted by itself.
            if (!m.allocatedBytes) continue;
            for (const auto& path : m.coveredPaths()) machinePaths.push_back(PathRules::standardize(path));
        }
        VirtualStorageGroup group;
        group.id = "engine:" + engine.id();
        group.name = engine.rawValue;
        group.engine = engine;
        if (colima) group.provider = VirtualMachineProvider::colima;
        for (const auto& location : locations) {
            // The machine's size already contains this image: with a machine of 30 GB at "/h/m"
            // and an image of 20 GB at "/h/m/disk", the tile shows 30 GB, not 50.
            if (isInside(PathRules::standardize(location.path), machinePaths)) continue;
            group.bytes = saturatingAdd(group.bytes, location.allocatedBytes);
            group.places.push_back({{}, {location.path}, location.allocatedBytes});
        }
        // Must come before own data and machines add their places: here `places` holds counted
        // images only, so 1 place for 2 locations means one was left out.
        group.sharesEngineDisk = group.places.size() < locations.size();
        if (ownData) {
            group.bytes = saturatingAdd(group.bytes, data->second.bytes);
            group.places.push_back(data->second);
        }
        // Counts before the move below, which empties `joined`.
        for (const auto& m : joined) count(group, m);
        group.machines = std::move(joined);
        result.push_back(std::move(group));
    }

    // One tile per provider with machines left, in declaration order; each
    // list is sized first, so every machine is copied once.
    constexpr auto& providers = json::EnumTraits<VirtualMachineProvider>::cases;
    std::array<std::size_t, providers.size()> counts{};
    // The provider's index in the enum table, which `counts` and `tileOf` share.
    auto slot = [&](VirtualMachineProvider provider) {
        return static_cast<std::size_t>(std::find_if(providers.begin(), providers.end(),
                                                     [&](const auto& c) { return c.first == provider; }) -
                                        providers.begin());
    };
    std::vector<std::size_t> slots;
    slots.reserve(remaining.size());
    for (const auto* m : remaining) {
        slots.push_back(slot(m->provider));
        ++counts[slots.back()];
    }
    // Where each provider's tile stands in `result`. After 3 engine tiles, with machines only for
    // providers 0 and 2, entry 0 is 3 and entry 2 is 4. Entries without machines stay 0 and are
    // not read, since `slots` names only providers that have some.
    std::array<std::size_t, providers.size()> tileOf{};
    for (std::size_t i = 0; i < providers.size(); ++i) {
        if (counts[i] == 0) continue;
        VirtualStorageGroup group;
        group.id = "vm:" + std::string(providers[i].second);
        group.name = std::string(providers[i].second);
        group.provider = providers[i].first;
        group.machines.reserve(counts[i]);
        tileOf[i] = result.size();
        result.push_back(std::move(group));
    }
    for (std::size_t k = 0; k < remaining.size(); ++k) {
        // The reference holds because `result` no longer grows; the sort has to wait until this
        // loop is done, as it would make `tileOf` wrong.
        auto& group = result[tileOf[slots[k]]];
        group.machines.push_back(*remaining[k]);
        count(group, *remaining[k]);
    }

    // std::string's < compares bytes as unsigned char: code-point order for UTF-8.
    std::stable_sort(result.begin(), result.end(), [](const VirtualStorageGroup& a, const VirtualStorageGroup& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.name < b.name;
    });
    return result;
}

}  // namespace VirtualStorageGrouping
}  // namespace dravik

/*
 * Checks a selection against one analysis snapshot and freezes it into the exact lists a cleanup
 * will work from. The constructor does the checking and throws on the first mismatch, so a plan
 * that exists has passed it. The methods after it derive counts and estimates from the stored
 * lists, without consulting the clock or the engine again.
 */
#include "containers/ContainerCleanupPlan.h"

#include <algorithm>

#include "containers/ContainerStorageError.h"
#include "core/Saturating.h"
#include "platform/Clock.h"

namespace dravik {
namespace {

// The pointer leads into the given snapshot and is valid only as long as that is; null means no
// registry has this container id.
const RegistryInventory* firstRegistry(const ContainerStorageSnapshot& snapshot, const std::string& containerID) {
    for (const auto& registry : snapshot.registries)
        if (registry.container.id == containerID) return &registry;
    return nullptr;
}

// A repository without manifests has nothing to delete, so it counts as missing even if its name
// matches.
bool hasClearable(const RegistryInventory& registry, const std::string& name) {
    return std::any_of(registry.repositories.begin(), registry.repositories.end(),
                       [&](const RegistryRepository& r) { return r.name == name && !r.manifests.empty(); });
}

}  // namespace

ContainerCleanupPlan::ContainerCleanupPlan(ContainerStorageSnapshot snapshot,
                                           const std::map<std::string, std::set<std::string>>& repositories,
                                           bool includeUnusedImages, bool includeBuildCache,
                                           const std::set<std::string>& volumes, bool returnSpace,
                                           std::int64_t emptySpace, const Clock& clock)
    : m_id(Uuid::random()), m_snapshot(std::move(snapshot)) {
    // The body reads m_snapshot because the parameter has been moved from. An age of exactly 900
    // seconds is already refused.
    if (clock.now() - m_snapshot.date >= kMaximumAge) throw ContainerStorageError(kResultsTooOld);

    // Runs over all ticks before any are left out below, so an outdated tick is refused even in a
    // registry whose volume is going.
    for (const auto& [containerID, names] : repositories) {
        const RegistryInventory* registry = firstRegistry(m_snapshot, containerID);
        if (!registry) throw ContainerStorageError(kSelectionGone);
        for (const auto& name : names)
            if (!hasClearable(*registry, name)) throw ContainerStorageError(kSelectionGone);
    }

    for (const auto& volume : m_snapshot.volumes)
        if (volumes.count(volume.name)) m_volumes.push_back(volume);
    // Every ticked name must have found its volume: ticking a and b when the snapshot only has a
    // gives 1 against 2 and throws.
    if (m_volumes.size() != volumes.size()) throw ContainerStorageError(kVolumeGone);

    for (const auto& [containerID, names] : repositories) {
        if (names.empty()) continue;
        // Deleting the registry's volume removes its data anyway.
        const bool volumeGoes = std::any_of(m_snapshot.registries.begin(), m_snapshot.registries.end(), [&](const auto& r) {
            return r.container.id == containerID && volumes.count(r.volume);
        });
        // If container r1 keeps its data in volume v1 and v1 is ticked, r1's repositories are left
        // out, so they are not deleted separately.
        if (!volumeGoes) m_repositories.emplace(containerID, names);
    }

    if (includeUnusedImages) m_images = m_snapshot.unusedImages();
    m_clearsBuildCache = includeBuildCache && m_snapshot.buildCacheBytes > 0;
    // Goes container by container, so one that uses two of the volumes is still listed once.
    for (const auto& container : m_snapshot.containers) {
        if (std::any_of(m_volumes.begin(), m_volumes.end(), [&](const auto& v) { return container.uses(v.name); }))
            m_volumeContainers.push_back(container);
    }

    // Returning empty space alone makes a valid plan, with m_deletesSomething left false; with
    // nothing at all selected the constructor throws.
    if (!m_repositories.empty() || !m_images.empty() || m_clearsBuildCache) {
        m_deletesSomething = true;
    } else {
        m_deletesSomething = !m_volumes.empty();
        if (!m_deletesSomething && !returnSpace) throw ContainerStorageError(kNothingSelected);
    }
    // A negative size is stored as 0, and so is any size when returning space was not selected.
    m_emptySpaceBytes = returnSpace ? std::max<std::int64_t>(emptySpace, 0) : 0;
    m_returnsEmptySpace = true;
}

bool ContainerCleanupPlan::stopsContainers() const {
    // A container whose paused state is unknown counts as not paused.
    return std::any_of(m_volumeContainers.begin(), m_volumeContainers.end(),
                       [](const ContainerInstance& c) { return c.running || c.paused.value_or(false); });
}

std::int64_t ContainerCleanupPlan::repositoryCount() const {
    std::int64_t count = 0;
    // Adds up names, not registries: two names in one and one in another give 3.
    for (const auto& [containerID, names] : m_repositories) count += static_cast<std::int64_t>(names.size());
    return count;
}

std::int64_t ContainerCleanupPlan::registryEstimate() const {
    static const std::set<std::string> none;
    std::int64_t total = 0;
    for (const auto& registry : m_snapshot.registries) {
        auto it = m_repositories.find(registry.container.id);
        // A registry with no selected names is still asked, with the empty set. The shared static
        // set lets both branches yield a reference, so no set is copied.
        total = saturatingAdd(total, registry.exclusiveBytes(it == m_repositories.end() ? none : it->second));
    }
    return total;
}

}  // namespace dravik

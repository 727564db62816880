#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/ContainerStorageSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

class Clock;

// A reviewed container cleanup: the analysis it was built from and exactly
// what will be deleted. Plain value; never changes once built.
class ContainerCleanupPlan {
public:
    static constexpr const char* kResultsTooOld =
        "These results are more than 15 minutes old. Analyze again before cleanup.";
    static constexpr const char* kSelectionGone = "The selection is no longer part of this analysis.";
    static constexpr const char* kVolumeGone = "A selected volume is no longer part of this analysis.";
    static constexpr const char* kNothingSelected = "Select at least one item to review.";
    static constexpr double kMaximumAge = 900;  // seconds

    // Checks the ticks against the analysis; throws ContainerStorageError
    // with one of the messages above. `repositories` maps a registry
    // container's id to the repository names ticked in it; "now" comes from
    // `clock`.
    ContainerCleanupPlan(ContainerStorageSnapshot snapshot, const std::map<std::string, std::set<std::string>>& repositories,
                         bool includeUnusedImages, bool includeBuildCache, const std::set<std::string>& volumes,
                         bool returnSpace, std::int64_t emptySpace, const Clock& clock);

    const Uuid& id() const { return m_id; }
    const ContainerStorageSnapshot& snapshot() const { return m_snapshot; }
    // Registry container id -> names to delete; only non-empty sets.
    const std::map<std::string, std::set<std::string>>& repositories() const { return m_repositories; }
    const std::vector<ContainerImage>& images() const { return m_images; }
    bool clearsBuildCache() const { return m_clearsBuildCache; }
    const std::vector<ContainerVolume>& volumes() const { return m_volumes; }
    // Every container mounting one of the volumes, stopped and removed with them.
    const std::vector<ContainerInstance>& volumeContainers() const { return m_volumeContainers; }
    std::int64_t emptySpaceBytes() const { return m_emptySpaceBytes; }
    bool deletesSomething() const { return m_deletesSomething; }
    // Always true: space freed inside the disk image only reaches the Mac by
    // that last step.
    bool returnsEmptySpace() const { return m_returnsEmptySpace; }

    // Any container of the volumes is running or paused.
    bool stopsContainers() const;
    std::int64_t repositoryCount() const;
    // What deleting the repositories frees, over every registry, saturating.
    std::int64_t registryEstimate() const;

private:
    Uuid m_id;
    ContainerStorageSnapshot m_snapshot;
    std::map<std::string, std::set<std::string>> m_repositories;
    std::vector<ContainerImage> m_images;
    bool m_clearsBuildCache = false;
    std::vector<ContainerVolume> m_volumes;
    std::vector<ContainerInstance> m_volumeContainers;
    std::int64_t m_emptySpaceBytes = 0;
    bool m_deletesSomething = false;
    bool m_returnsEmptySpace = true;
};

}  // namespace dravik

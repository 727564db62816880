#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/DeveloperTarget.h"
#include "core/ProjectSurvey.h"
#include "core/ScanCandidate.h"
#include "core/ScanIssue.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"

namespace dravik {

// The developer job's build folders: the walk of the home folder for
// tagged build folders and Cargo target folders, the target each makes,
// and the old build copies inside Cargo's. Reads the context's `homeURL`,
// `exclusions`, `includePersonalFolders`, `services.developerTools` and
// `stop`; writes only the job's measurements (an analysis kept with a
// folder's entry). A view over its job, used on the job's thread while the
// job lives.
class BuildFolderScan {
public:
    static constexpr int taggedWalkDeepestLevel = 7;

    BuildFolderScan(const ScanJobContext& context, ScanJobMeasurements& measurements)
        : m_context(context), m_measurements(measurements) {}

    // How many entries the walk examines at most.
    std::int64_t taggedWalkEntryBudget = 400'000;

    static const std::set<std::string>& knownBuildOutputTools();
    // Walks the home folder's top-level folders for tagged build folders and
    // Cargo target folders (in walk order), noting project files on the way.
    std::pair<std::vector<std::string>, ProjectSurvey> taggedBuildFolders(std::vector<ScanIssue>& issues) const;
    // The developer target a tagged or Cargo build folder makes.
    static DeveloperTarget buildFolderTarget(const std::string& folder);
    // The analysis is kept with the folder's cache entry and reused while
    // that entry is (same stamp, at most `cacheLifetime` old).
    std::optional<ScanCandidate> oldBuildCopiesCandidate(const std::string& folder, std::int64_t minimumBytes);

private:
    const ScanJobContext& m_context;
    ScanJobMeasurements& m_measurements;
};

}  // namespace dravik

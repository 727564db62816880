#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanIssue.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"

namespace dravik {

// The installers, Trash, leftovers and large-files jobs. Reads the
// context's `homeURL`, `policy`, `exclusions`, `excludedFileExtensions`,
// `excludedApplicationIDs`, `services.apps` and `stop`; writes only the
// job's measurements. A view over its job, used on the job's thread while
// the job lives.
class PersonalScanJobs {
public:
    static constexpr std::size_t maxLeftoverCandidates = 120;
    static constexpr std::size_t maxLargeFileCandidates = 100;
    static constexpr std::size_t reportedWalkFailuresPerRoot = 8;

    PersonalScanJobs(const ScanJobContext& context, ScanJobMeasurements& measurements)
        : m_context(context), m_measurements(measurements) {}

    std::vector<ScanCandidate> scanInstallers(int minimumAgeDays, std::vector<ScanIssue>& issues);
    std::vector<ScanCandidate> scanTrash(std::vector<ScanIssue>& issues);
    std::vector<ScanCandidate> scanSavedApplicationState(int minimumAgeDays, std::vector<ScanIssue>& issues);
    // Never measures through the cache: the walk's own status of each file is its size.
    std::vector<ScanCandidate> scanLargeFiles(std::int64_t minimumBytes, std::vector<ScanIssue>& issues);
    // Lower-case identifiers of the apps (and the bundles inside them) in
    // the registry's application folders; computed afresh on every call.
    std::set<std::string> installedBundleIdentifiers() const;

private:
    const ScanJobContext& m_context;
    ScanJobMeasurements& m_measurements;
};

}  // namespace dravik

#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanIssue.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"

namespace dravik {

// The caches and logs jobs, and the container-engine disk images that the
// caches job also reports. Reads the context's `homeURL`, `exclusions`,
// `excludedFileExtensions`, `excludedApplicationIDs` and `stop`; writes
// only the job's measurements. A view over its job, used on the job's
// thread while the job lives.
class LibraryScanJobs {
public:
    static constexpr std::size_t maxTopLevelCandidates = 80;

    LibraryScanJobs(const ScanJobContext& context, ScanJobMeasurements& measurements)
        : m_context(context), m_measurements(measurements) {}

    // Caches and logs: the first-level entries of `root`.
    std::vector<ScanCandidate> scanTopLevel(const std::string& root, ScanCategory category, std::int64_t minimumBytes,
                                            int olderThanDays, SafetyLevel safety, std::string_view reason,
                                            std::string_view impact, std::vector<ScanIssue>& issues);
    // Docker Desktop's disk images, shown under caches and not removable.
    std::vector<ScanCandidate> scanDockerStorage(std::vector<ScanIssue>& issues);

    // Data the system manages itself ("com.apple.…", "CloudKit", …).
    static bool isAppleManagedData(std::string_view path);
    static bool isApplicationExcluded(std::string_view path, const std::set<std::string>& applicationIDs);

private:
    const ScanJobContext& m_context;
    ScanJobMeasurements& m_measurements;
};

}  // namespace dravik

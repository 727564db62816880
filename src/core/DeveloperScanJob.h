#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/FileMetrics.h"
#include "core/ProjectSurvey.h"
#include "core/ScanCandidate.h"
#include "core/ScanIssue.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"
#include "core/ToolVersionOffer.h"

namespace dravik {

struct DeveloperToolLocation;

// The developer job: tool locations, unused tool versions and build
// folders, measured a few at a time on the worker pool. Reads the context's
// `homeURL`, `policy`, `exclusions`, `excludedFileExtensions`, `services`
// and `stop`; writes the job's measurements and `survey`, the project
// survey it takes on the way. A view over its job, used on the job's thread
// while the job lives; only its measuring is spread over pool workers, which
// hand their results back as data.
class DeveloperScanJob {
public:
    static constexpr int concurrentMeasurements = 4;
    static constexpr int measuringSplitDepth = 3;
    static constexpr std::size_t maxDeveloperCandidates = 80;

    DeveloperScanJob(const ScanJobContext& context, ScanJobMeasurements& measurements,
                     std::optional<ProjectSurvey>& survey)
        : m_context(context), m_measurements(measurements), m_survey(survey) {}

    std::vector<ScanCandidate> scanDeveloperFiles(std::int64_t minimumBytes, std::vector<ScanIssue>& issues);
    static std::string developerItemName(std::string_view path, const DeveloperToolLocation& location);
    std::vector<ToolVersionOffer> toolVersionOffers(const ProjectSurvey& survey) const;
    // Measures the items with splitMetrics, at most four at once, reusing
    // the cache; holds only the items that could be measured.
    std::unordered_map<std::string, FileMetrics> concurrentMetrics(const std::vector<std::string>& urls,
                                                                   std::vector<ScanIssue>& issues);

private:
    const ScanJobContext& m_context;
    ScanJobMeasurements& m_measurements;
    std::optional<ProjectSurvey>& m_survey;
};

}  // namespace dravik

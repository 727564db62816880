#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ProjectSurvey.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"
#include "core/ScanIssue.h"
#include "core/ScanMetricsCacheEntry.h"

namespace dravik {

using ScanMetricsCache = std::unordered_map<std::string, ScanMetricsCacheEntry>;  // by standardized path

// What one category job hands back to the scanner.
struct ScanCategoryOutcome {
    ScanCategory category = ScanCategory::caches;
    std::vector<ScanCandidate> candidates;
    std::vector<ScanIssue> issues;
    ScanMetricsCache cacheEntries;  // the job's new measurements
    std::int64_t cacheHits = 0;
    bool finished = false;  // false when the job was cancelled or its gate refused it
    std::optional<ProjectSurvey> survey;
};

}  // namespace dravik

#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/BuildFolderScan.h"
#include "core/DeveloperScanJob.h"
#include "core/LibraryScanJobs.h"
#include "core/PersonalScanJobs.h"
#include "core/ProjectSurvey.h"
#include "core/SafePathPolicy.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategoryOutcome.h"
#include "core/ScanIssue.h"
#include "core/ScanJobContext.h"
#include "core/ScanJobMeasurements.h"
#include "core/ScanServices.h"

namespace dravik {

// The work of one category in one scan. A value: the scanner gives every
// category its own copy, so jobs share nothing mutable (the cache they read
// is shared read-only). One thread uses a job at a time and its operations
// run on that thread, except that the developer job spreads its measuring
// over the worker pool.
//
// The job is its context (read only once the scanner has filled it in),
// its measurements and the developer job's survey; the work itself lies in
// the job groups, each a view over the job that reads the context and
// writes only what it names. A group lives no longer than the job it views,
// and the job is neither copied nor moved while a group is in use.
//
// Every operation checks `stop` before each item or entry and then throws
// CancellationError; a cancellation met while measuring is passed on, never
// reported as an issue. Other per-item problems become issues and the job
// goes on. A path that is not valid UTF-8 never becomes a candidate: an item
// that would qualify yields an issue instead.
class ScanCategoryJob {
public:
    ScanCategoryJob(SafePathPolicy policy, std::optional<std::string> volumeName, ScanServices services)
        : context(std::move(policy), std::move(volumeName), services) {}

    ScanJobContext context;
    ScanJobMeasurements measurements;
    std::optional<ProjectSurvey> survey;  // set by the developer job

    // Runs `before`, then the category, and never throws: a cancellation
    // gives an unfinished outcome, any other failure (of `before` too) an
    // issue "Could not finish …" with its reason.
    ScanCategoryOutcome run(ScanCategory category, const std::function<void()>& before = {});
    // The dispatch to the category's scan with the profile's thresholds.
    std::vector<ScanCandidate> scan(ScanCategory category, std::vector<ScanIssue>& issues);

    LibraryScanJobs library() { return {context, measurements}; }
    PersonalScanJobs personal() { return {context, measurements}; }
    DeveloperScanJob developer() { return {context, measurements, survey}; }
    BuildFolderScan buildFolders() { return {context, measurements}; }

    // Whether `id` (or `id` without a developer team prefix) is one of the
    // lower-case `belongsTo` ids or lies below one ("a.b.c" below "a.b").
    static bool applicationID(std::string_view id, const std::set<std::string>& belongsTo);
};

}  // namespace dravik

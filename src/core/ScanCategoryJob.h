#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/FileMetrics.h"
#include "core/FileSystemScanProfile.h"
#include "core/FileSystemScanScope.h"
#include "core/ProjectSurvey.h"
#include "core/SafePathPolicy.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategoryOutcome.h"
#include "core/ScanIssue.h"
#include "core/ScanServices.h"
#include "core/ToolVersionOffer.h"

namespace dravik {

struct DeveloperToolLocation;

// The work of one category in one scan. A value: the scanner gives every
// category its own copy, so jobs share nothing mutable (the cache they read
// is shared read-only). One thread uses a job at a time and its operations
// run on that thread, except that the developer job spreads its measuring
// over the worker pool.
//
// Every operation checks `stop` before each item or entry and then throws
// CancellationError; a cancellation met while measuring is passed on, never
// reported as an issue. Other per-item problems become issues and the job
// goes on. A path that is not valid UTF-8 never becomes a candidate: an item
// that would qualify yields an issue instead.
struct ScanCategoryJob {
    // A failure to read one item, kept as data so that pool workers hand
    // it back without sharing an exception object between threads.
    struct ReadError {
        int errorNumber = 0;  // errno of a failed system call, else 0
        std::string description;

        static ReadError of(const std::exception& error);
        static ReadError posix(int error);
    };

    // One folder or entry the developer job may offer.
    struct DeveloperTarget {
        std::string url;
        std::string name;
        std::string tool;
        SafetyLevel safety = SafetyLevel::review;
        std::string reason;
        std::string impact;
    };

    static constexpr double defaultCacheLifetime = 300;
    static constexpr int concurrentMeasurements = 4;
    static constexpr int measuringSplitDepth = 3;
    static constexpr std::size_t maxTopLevelCandidates = 80;
    static constexpr std::size_t maxLeftoverCandidates = 120;
    static constexpr std::size_t maxLargeFileCandidates = 100;
    static constexpr std::size_t maxDeveloperCandidates = 80;
    static constexpr std::size_t reportedWalkFailuresPerRoot = 8;
    static constexpr int taggedWalkDeepestLevel = 7;

    ScanCategoryJob(SafePathPolicy policy, std::optional<std::string> volumeName, ScanServices services);

    std::string homeURL;  // the policy's, standardized
    FileSystemScanScope scope;
    std::optional<std::string> volumeName;
    SafePathPolicy policy;
    std::shared_ptr<const ScanMetricsCache> cache;  // the scanner's, pruned; read only
    double cacheLifetime = defaultCacheLifetime;
    FileSystemScanProfile profile = FileSystemScanProfile::standard;
    std::vector<std::string> exclusions;
    std::set<std::string> excludedFileExtensions;  // lower case, without the dot
    std::set<std::string> excludedApplicationIDs;
    bool includePersonalFolders = false;
    ScanMetricsCache newCacheEntries;
    std::int64_t cacheHits = 0;
    std::optional<ProjectSurvey> survey;  // set by the developer job
    // Not job data: where time, installed apps and worker threads come from,
    // and the scan's stop request.
    ScanServices services;
    std::stop_token stop;
    // How many entries the walk for build folders examines at most.
    std::int64_t taggedWalkEntryBudget = 400'000;

    // Runs the category and never throws: a cancellation gives an
    // unfinished outcome, any other failure an issue "Could not finish …".
    ScanCategoryOutcome run(ScanCategory category);
    // The dispatch to the category's scan with the profile's thresholds.
    std::vector<ScanCandidate> scan(ScanCategory category, std::vector<ScanIssue>& issues);

    // Caches and logs: the first-level entries of `root`.
    std::vector<ScanCandidate> scanTopLevel(const std::string& root, ScanCategory category, std::int64_t minimumBytes,
                                            int olderThanDays, SafetyLevel safety, std::string_view reason,
                                            std::string_view impact, std::vector<ScanIssue>& issues);
    // Docker Desktop's disk images, shown under caches and not removable.
    std::vector<ScanCandidate> scanDockerStorage(std::vector<ScanIssue>& issues);

    // Measures through the cache: reused while the item's stamp is unchanged
    // and the entry is at most `cacheLifetime` old. Throws what measuring throws.
    FileMetrics cachedMetrics(const std::string& path);
    // Whether the item is, or holds, a regular file with one of `extensions`
    // (lower case, no dot). Links are never followed nor counted.
    bool containsExcludedFileType(const std::string& path, const std::set<std::string>& extensions) const;
    // "Access was limited" for a permission failure, else "An item could not be read".
    void appendReadIssue(const std::string& path, const ReadError& error, std::vector<ScanIssue>& issues) const;
    void appendReadIssue(const std::string& path, const std::exception& error, std::vector<ScanIssue>& issues) const;
    // The path as the person sees it: "~/…" in the home scope, "<volume>:/…"
    // on another volume; always valid UTF-8.
    std::string redactedPath(std::string_view path) const;
    // Data the system manages itself ("com.apple.…", "CloudKit", …).
    static bool isAppleManagedData(std::string_view path);
    static bool isApplicationExcluded(std::string_view path, const std::set<std::string>& applicationIDs);
    // Whether `id` (or `id` without a developer team prefix) is one of the
    // lower-case `belongsTo` ids or lies below one ("a.b.c" below "a.b").
    static bool applicationID(std::string_view id, const std::set<std::string>& belongsTo);

    std::vector<ScanCandidate> scanInstallers(int minimumAgeDays, std::vector<ScanIssue>& issues);
    std::vector<ScanCandidate> scanTrash(std::vector<ScanIssue>& issues);
    std::vector<ScanCandidate> scanSavedApplicationState(int minimumAgeDays, std::vector<ScanIssue>& issues);
    std::vector<ScanCandidate> scanLargeFiles(std::int64_t minimumBytes, std::vector<ScanIssue>& issues);
    // Lower-case identifiers of the apps (and the bundles inside them) in
    // the registry's application folders; computed afresh on every call.
    std::set<std::string> installedBundleIdentifiers() const;

    std::vector<ScanCandidate> scanDeveloperFiles(std::int64_t minimumBytes, std::vector<ScanIssue>& issues);
    static std::string developerItemName(std::string_view path, const DeveloperToolLocation& location);
    std::vector<ToolVersionOffer> toolVersionOffers(const ProjectSurvey& survey) const;
    // Measures the items with splitMetrics, at most four at once, reusing
    // the cache; holds only the items that could be measured.
    std::unordered_map<std::string, FileMetrics> concurrentMetrics(const std::vector<std::string>& urls,
                                                                   std::vector<ScanIssue>& issues);

    static const std::set<std::string>& knownBuildOutputTools();
    // Walks the home folder's top-level folders for tagged build folders and
    // Cargo target folders (in walk order), noting project files on the way.
    std::pair<std::vector<std::string>, ProjectSurvey> taggedBuildFolders(std::vector<ScanIssue>& issues) const;
    // The developer target a tagged or Cargo build folder makes.
    static DeveloperTarget buildFolderTarget(const std::string& folder);
    // (project folder name, path from it to the build folder).
    static std::pair<std::string, std::string> buildFolderProject(const std::string& folder);
    // The analysis is kept with the folder's cache entry and reused while
    // that entry is (same stamp, at most `cacheLifetime` old).
    std::optional<ScanCandidate> oldBuildCopiesCandidate(const std::string& folder, std::int64_t minimumBytes);

    // The entry for `path` in newCacheEntries, else in cache, when its stamp
    // equals `stamp` and it is at most `cacheLifetime` old.
    const ScanMetricsCacheEntry* freshEntry(const std::string& key, const FileSystemQuickStamp& stamp) const;

    Date now() const;
    // The calendar's date `days` days before now; now when it gives none.
    Date cutoff(int days) const;
    // False, with one issue, when `path` is not valid UTF-8.
    bool admitsCandidatePath(const std::string& path, std::vector<ScanIssue>& issues) const;
};

}  // namespace dravik

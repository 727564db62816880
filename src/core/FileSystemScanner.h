#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileSystemScanProfile.h"
#include "core/FileSystemScanScope.h"
#include "core/SafePathPolicy.h"
#include "core/ScanCandidate.h"
#include "core/ScanCategory.h"
#include "core/ScanCategoryJob.h"
#include "core/ScanCategoryOutcome.h"
#include "core/ScanProgressState.h"
#include "core/ScanServices.h"
#include "core/ScanSnapshot.h"

namespace dravik {

// Finds removable items on one volume: one job per category, all at once on
// the worker pool, merged into one ScanSnapshot. Only reads; changes
// nothing on disk. Keeps measurements for 300 seconds between scans.
//
// Threads: the public methods may be called from any thread; the cache is
// guarded by the scanner's own mutex, never held while calling out. scan()
// blocks its calling thread (a thread of the caller's own, never a pool
// worker) until every job has returned, and calls `progress` on that thread.
class FileSystemScanner {
public:
    // Awaited before a category's job on the job's thread. A
    // CancellationError refuses the category (the scan then ends
    // cancelled); any other failure ends it with an unreadable issue that
    // gives the reason. The application uses none.
    using CategoryGate = std::function<void(ScanCategory, std::stop_token)>;
    // Called on the scanning thread, in order; the scan waits for each call.
    using Progress = std::function<void(const ScanProgressState&)>;

    // The person's settings for one scan.
    struct Settings {
        std::vector<std::string> exclusions;
        std::set<ScanCategory> excludedCategories;
        std::set<std::string> excludedFileExtensions;  // lower case, without the dot
        std::set<std::string> excludedApplicationIDs;
        bool includePersonalFolders = false;
        bool includeTrash = false;
        FileSystemScanProfile profile = FileSystemScanProfile::standard;
    };

    struct CacheDiagnostics {
        std::size_t entryCount = 0;
        std::int64_t lastScanCacheHits = 0;
        std::optional<Date> oldestEntry;
    };

    static constexpr double cacheLifetime = 300;

    // `homeURL`: the person's home folder with scope `home`, the volume's
    // mount folder otherwise; standardized here. `services` must name the
    // developer tools (std::invalid_argument otherwise).
    FileSystemScanner(std::string_view homeURL, FileSystemScanScope scope, std::optional<std::string> volumeID,
                      std::optional<std::string> volumeName, CategoryGate categoryGate, ScanServices services);

    // Problems become issues or the snapshot's status; the one exception
    // passed on is one that `progress` threw, once every job has returned.
    // Stopping `stop` ends the scan at each job's next check; categories
    // that finished stay in the snapshot, which is then `cancelled`.
    ScanSnapshot scan(const Settings& settings, const Progress& progress, std::stop_token stop = {});

    // One candidate for an item the person picked on the map, an agent named
    // or an uninstall adds. Throws TessikError::unsafePath for a place large
    // files may not touch (or a name that is not UTF-8) and what measuring throws.
    ScanCandidate pickedCandidate(const std::string& path, const std::optional<std::string>& name = std::nullopt,
                                  const std::optional<std::string>& reason = std::nullopt,
                                  const std::optional<std::string>& impact = std::nullopt) const;

    // Forgets every kept measurement, so the next scan measures everything.
    void discardMeasurements();
    CacheDiagnostics cacheDiagnostics() const;

    const std::string& homeURL() const { return m_homeURL; }
    const FileSystemScanScope& scope() const { return m_scope; }
    const SafePathPolicy& policy() const { return m_policy; }
    std::int64_t lastScanCacheHits() const;

    // The progress report for the categories in `finished` and `active`.
    static ScanProgressState progressState(const std::vector<ScanCandidate>& candidates,
                                           const std::vector<ScanCategory>& skipped,
                                           const std::set<ScanCategory>& finished,
                                           const std::set<ScanCategory>& active);
    // Drops the large files that lie in (or are) another category's candidate.
    static std::vector<ScanCandidate> droppingCoveredLargeFiles(std::vector<ScanCandidate> candidates);
    // By the category's raw value, then size largest first; stable.
    static void sortForSnapshot(std::vector<ScanCandidate>& candidates);

private:
    ScanCategoryJob makeJob() const;
    // Rates what the jobs found in or above Dravik's own folders Protected,
    // with the policy's reason: shown, never offered.
    void protectOwnFiles(std::vector<ScanCandidate>& candidates) const;
    ScanSnapshot snapshot(Date startedAt, ScanStatus status, std::vector<ScanCandidate> candidates,
                          std::vector<ScanIssue> issues, std::int64_t scannedCategoryCount,
                          std::vector<ScanCategory> skippedCategories) const;

    std::string m_homeURL;
    FileSystemScanScope m_scope;
    std::optional<std::string> m_volumeID;
    std::optional<std::string> m_volumeName;
    SafePathPolicy m_policy;
    CategoryGate m_categoryGate;
    ScanServices m_services;

    mutable std::mutex m_mutex;  // guards the three fields below
    ScanMetricsCache m_metricsCache;
    std::int64_t m_currentScanCacheHits = 0;
    std::int64_t m_lastScanCacheHits = 0;
};

}  // namespace dravik

/*
 * Merges the results of parallel category jobs into one snapshot on the calling thread. A scan
 * prunes and copies the measurement cache, posts a job for each category it does not skip, then
 * takes one outcome per job from a mailbox. Each outcome updates the cache; a finished one also
 * adds candidates and issues and can trigger a progress report. Project-aware safety, the final
 * status and the sort wait until the last outcome is in. Candidate lists belong to the scanning
 * thread and need no lock; the cache and hit counters are shared and do.
 */
#include "core/FileSystemScanner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <unordered_set>

#include "core/DeveloperToolScanning.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/TessikError.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr std::string_view kStoppedTitle = "Scan stopped";
constexpr std::string_view kStoppedDetail = "Completed results are still available to review.";
constexpr std::string_view kPickedReason = "You added this yourself.";
constexpr std::string_view kPickedImpact = "Moves all of it to Trash as one item. You can put it back from History.";
constexpr std::string_view kOwnFilesImpact = "Dravik keeps it out of every cleanup.";

// Outcomes in the order their jobs finished, handed from the pool workers
// to the scanning thread.
struct OutcomeMailbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ScanCategoryOutcome> outcomes;

    void post(ScanCategoryOutcome outcome) {
        {
            std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex. One waiter exists per mailbox, so notify_one is enough.
        arrived.notify_one();
    }
    ScanCategoryOutcome take() {
        std::unique_lock lock(mutex);
        // The predicate covers an outcome posted before the wait began as well as spurious
        // wakeups.
        arrived.wait(lock, [&] { return !outcomes.empty(); });
        ScanCategoryOutcome outcome = std::move(outcomes.front());
        outcomes.pop_front();
        return outcome;
    }
};

// Project names come from folder names, which need not be UTF-8; they end
// up in evidence text that is stored.
ProjectSurvey withShowableNames(ProjectSurvey survey) {
    // Set elements cannot be changed in place, so each set is rebuilt. Two names that repair to
    // the same text become one.
    for (auto& [tool, names] : survey.activeToolUsers) {
        std::set<std::string> repaired;
        for (const auto& name : names) repaired.insert(repairedUTF8(name));
        names = std::move(repaired);
    }
    return survey;
}

}  // namespace

// m_policy is built from m_homeURL and m_scope, not from the parameters, since scope has been
// moved from by then. Members are initialised in declaration order, so both must stay declared
// before m_policy in the header.
FileSystemScanner::FileSystemScanner(std::string_view homeURL, FileSystemScanScope scope,
                                     std::optional<std::string> volumeID, std::optional<std::string> volumeName,
                                     CategoryGate categoryGate, ScanServices services)
    : m_homeURL(PathRules::standardize(homeURL)),
      m_scope(std::move(scope)),
      m_volumeID(std::move(volumeID)),
      m_volumeName(std::move(volumeName)),
      m_policy(m_homeURL, m_scope),
      m_categoryGate(std::move(categoryGate)),
      m_services(services) {
    // Checked up front because scan() dereferences developerTools without testing it.
    requireDeveloperTools(m_services);
}

// The common base of scan jobs and picked items. It sets the cache lifetime but no cache,
// exclusions or stop token; scan() adds those to its prototype.
ScanCategoryJob FileSystemScanner::makeJob() const {
    ScanCategoryJob job(m_policy, m_volumeName, m_services);
    job.measurements.cacheLifetime = cacheLifetime;
    return job;
}

ScanSnapshot FileSystemScanner::scan(const Settings& settings, const Progress& progress, std::stop_token stop) {
    const Date startedAt = m_services.clock->now();
    std::shared_ptr<const ScanMetricsCache> cache;
    {
        std::lock_guard lock(m_mutex);
        const Date oldest = startedAt - cacheLifetime;
        // An entry exactly at the limit stays: with a start at 1000 the cutoff is 700, so one
        // cached at 699 goes and one cached at 700 is kept.
        std::erase_if(m_metricsCache, [&](const auto& entry) { return entry.second.cachedAt < oldest; });
        m_currentScanCacheHits = 0;
        // Jobs read this constant copy without a lock, while the merge loop below writes new
        // entries into m_metricsCache.
        cache = std::make_shared<const ScanMetricsCache>(m_metricsCache);
    }

    std::vector<ScanCategory> skipped, scanning;
    for (ScanCategory category : kAllScanCategories) {
        const bool excluded = settings.excludedCategories.count(category) > 0;
        bool skip;
        if (m_scope.isVolume()) {
            // On a volume only large files are scanned, and the personal-folder and trash settings
            // are not consulted.
            skip = category != ScanCategory::largeFiles || excluded;
        } else {
            skip = excluded ||
                   ((category == ScanCategory::installers || category == ScanCategory::largeFiles) &&
                    !settings.includePersonalFolders) ||
                   (category == ScanCategory::trash && !settings.includeTrash);
        }
        (skip ? skipped : scanning).push_back(category);
    }
    // Skipped categories count as done from the start. With three skipped, the first report
    // already shows three completed, and the status test below can compare done with the full
    // category list.
    std::set<ScanCategory> done(skipped.begin(), skipped.end());
    std::set<ScanCategory> active(scanning.begin(), scanning.end());
    // A receiver that throws hears no more; its error is passed on once
    // every job has returned (jobs use the scanner's services until then).
    std::exception_ptr progressFailure;
    auto report = [&](const std::vector<ScanCandidate>& found) {
        if (!progress || progressFailure) return;
        try {
            progress(progressState(found, skipped, done, active));
        } catch (...) {
            progressFailure = std::current_exception();
        }
    };
    // Sent before any job is posted, so the receiver hears of the skipped and active categories
    // first.
    report({});

    // Filled once and copied into each task, so every job sees the same settings, cache copy and
    // stop token.
    ScanCategoryJob prototype = makeJob();
    prototype.measurements.cache = cache;
    prototype.context.profile = settings.profile;
    prototype.context.exclusions = settings.exclusions;
    prototype.context.excludedFileExtensions = settings.excludedFileExtensions;
    prototype.context.excludedApplicationIDs = settings.excludedApplicationIDs;
    prototype.context.includePersonalFolders = settings.includePersonalFolders;
    prototype.context.stop = stop;

    // Shared ownership matters at the end: a worker may still be inside notify_one when the last
    // outcome has been taken and scan() returns. The task's own reference keeps the mailbox alive
    // until then.
    auto mailbox = std::make_shared<OutcomeMailbox>();
    for (ScanCategory category : scanning) {
        // Each task owes exactly one outcome, since the loop below takes one per posted category
        // and would wait forever for a missing one.
        m_services.pool->post([mailbox, job = prototype, category, gate = m_categoryGate]() mutable {
            std::function<void()> before;
            if (gate) before = [&] { gate(category, job.context.stop); };
            mailbox->post(job.run(category, before));
        });
    }

    std::vector<ScanCandidate> candidates;
    std::vector<ScanIssue> issues;
    std::optional<ProjectSurvey> survey;
    bool interrupted = false;
    // A stop request does not leave this loop early: jobs still use the scanner's services, so
    // every outcome is awaited.
    for (std::size_t received = 0; received < scanning.size(); ++received) {
        ScanCategoryOutcome outcome = mailbox->take();
        {
            std::lock_guard lock(m_mutex);
            // Measurements are kept even from an unfinished category, so the next scan can reuse
            // them. A new entry replaces the old one for the same path.
            for (auto& [path, entry] : outcome.cacheEntries) m_metricsCache[path] = std::move(entry);
            m_currentScanCacheHits = saturatingAdd(m_currentScanCacheHits, outcome.cacheHits);
        }
        active.erase(outcome.category);
        // An interrupted category leaves active but never enters done, and its candidates and
        // issues are dropped.
        if (!outcome.finished) {
            interrupted = true;
            continue;
        }
        // Must come before the merge and the report, so that progress already shows these items as
        // protected.
        protectOwnFiles(outcome.candidates);
        candidates.insert(candidates.end(), std::make_move_iterator(outcome.candidates.begin()),
                          std::make_move_iterator(outcome.candidates.end()));
        // Repeated for each outcome because jobs finish in any order: a large file can arrive
        // before or after the candidate that covers it.
        candidates = droppingCoveredLargeFiles(std::move(candidates));
        issues.insert(issues.end(), std::make_move_iterator(outcome.issues.begin()),
                      std::make_move_iterator(outcome.issues.end()));
        if (outcome.survey) survey = std::move(outcome.survey);
        done.insert(outcome.category);
        // After a stop the merging goes on, but no further progress is sent.
        if (!stop.stop_requested()) report(candidates);
    }

    // Leaves without a snapshot and without updating the last hit count; the measurements merged
    // above remain.
    if (progressFailure) std::rethrow_exception(progressFailure);

    // Applied once to the whole list, because the survey may arrive after the candidates it
    // affects.
    if (survey) candidates = m_services.developerTools->applyProjectAwareSafety(withShowableNames(std::move(*survey)), candidates,
                                                                      m_homeURL);

    ScanStatus status;
    // A stop that arrives after the last category finished does not cancel: done then holds every
    // category, and the complete result stays ready or partial.
    if (interrupted || (stop.stop_requested() && done.size() < kAllScanCategories.size())) {
        issues.push_back({Uuid::random(), ScanIssue::Kind::cancelled, std::string(kStoppedTitle),
                          std::string(kStoppedDetail), std::nullopt});
        status = ScanStatus::cancelled;
    } else {
        const bool limited = std::any_of(issues.begin(), issues.end(), [](const ScanIssue& issue) {
            return issue.kind == ScanIssue::Kind::permissionDenied || issue.kind == ScanIssue::Kind::unreadable;
        });
        status = limited ? ScanStatus::partial : ScanStatus::ready;
    }
    // done also holds the skipped categories, so scannedCategoryCount includes them.
    ScanSnapshot result = snapshot(startedAt, status, std::move(candidates), std::move(issues),
                                   static_cast<std::int64_t>(done.size()), std::move(skipped));
    {
        std::lock_guard lock(m_mutex);
        // Published only here, so during a scan lastScanCacheHits() still answers for the previous
        // one.
        m_lastScanCacheHits = m_currentScanCacheHits;
    }
    return result;
}

// Overrides whatever safety, reason and impact the job chose; the candidate itself stays in the
// list and keeps its size.
void FileSystemScanner::protectOwnFiles(std::vector<ScanCandidate>& candidates) const {
    for (ScanCandidate& candidate : candidates) {
        if (!m_policy.holdsOwnFiles(candidate.path)) continue;
        candidate.safety = SafetyLevel::protected_;
        candidate.reason = SafePathPolicy::kOwnFilesReason;
        candidate.impact = kOwnFilesImpact;
    }
}

ScanSnapshot FileSystemScanner::snapshot(Date startedAt, ScanStatus status, std::vector<ScanCandidate> candidates,
                                         std::vector<ScanIssue> issues, std::int64_t scannedCategoryCount,
                                         std::vector<ScanCategory> skippedCategories) const {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.startedAt = startedAt;
    s.completedAt = m_services.clock->now();
    s.status = status;
    s.storage = StorageSnapshot::current(m_homeURL);
    sortForSnapshot(candidates);
    s.candidates = std::move(candidates);
    s.issues = std::move(issues);
    s.scannedCategoryCount = scannedCategoryCount;
    s.skippedCategories = std::move(skippedCategories);
    s.volumeID = m_volumeID;
    s.volumeName = m_volumeName;
    if (m_scope.isVolume()) s.volumeRootPath = m_homeURL;
    return s;
}

// The category named is the first active one in the order of kAllScanCategories, whichever job
// started first. With none active it is the last finished one in that same order, not the latest
// in time, and caches when both sets are empty.
ScanProgressState FileSystemScanner::progressState(const std::vector<ScanCandidate>& candidates,
                                                   const std::vector<ScanCategory>& skipped,
                                                   const std::set<ScanCategory>& finished,
                                                   const std::set<ScanCategory>& active) {
    ScanProgressState state;
    state.category = ScanCategory::caches;
    auto firstActive = std::find_if(kAllScanCategories.begin(), kAllScanCategories.end(),
                                    [&](ScanCategory c) { return active.count(c) > 0; });
    if (firstActive != kAllScanCategories.end()) {
        state.category = *firstActive;
    } else {
        auto lastFinished = std::find_if(kAllScanCategories.rbegin(), kAllScanCategories.rend(),
                                         [&](ScanCategory c) { return finished.count(c) > 0; });
        if (lastFinished != kAllScanCategories.rend()) state.category = *lastFinished;
    }
    state.completedCategories = static_cast<std::int64_t>(finished.size());
    state.totalCategories = static_cast<std::int64_t>(kAllScanCategories.size());
    state.discoveredCount = static_cast<std::int64_t>(candidates.size());
    // The sum stops at the type's limit instead of overflowing.
    for (const auto& c : candidates) state.discoveredBytes = saturatingAdd(state.discoveredBytes, c.size);
    state.candidates = candidates;
    state.skippedCategories = skipped;
    state.finishedCategories = finished;
    state.activeCategories = active;
    return state;
}

// Collects the paths of all other categories first, then walks up from each large file through its
// parents. If "/a/b" is covered, "/a/b/c.bin" is tested, then "/a/b", and is dropped. Whole
// components are compared, so "/a/bc" stays. Large files never cover each other.
std::vector<ScanCandidate> FileSystemScanner::droppingCoveredLargeFiles(std::vector<ScanCandidate> candidates) {
    std::unordered_set<std::string> covered;
    for (const auto& c : candidates)
        if (c.category != ScanCategory::largeFiles) covered.insert(c.path);
    if (covered.empty()) return candidates;
    std::erase_if(candidates, [&](const ScanCandidate& c) {
        if (c.category != ScanCategory::largeFiles) return false;
        for (std::string path = c.path; !path.empty() && path != "/"; path = PathRules::deletingLastComponent(path))
            if (covered.count(path)) return true;
        return false;
    });
    return candidates;
}

// Categories are ordered by the text of their raw value, not by enum order. Equal sizes within a
// category keep the order they came in.
void FileSystemScanner::sortForSnapshot(std::vector<ScanCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const ScanCandidate& a, const ScanCandidate& b) {
        const std::string_view ra = rawValue(a.category), rb = rawValue(b.category);
        if (ra != rb) return ra < rb;
        return a.size > b.size;
    });
}

// Measures the item afresh, without the scan cache, and always rates it for review with Trash as
// recovery. The default texts apply only when an argument is absent; an empty string is kept as
// given.
ScanCandidate FileSystemScanner::pickedCandidate(const std::string& path, const std::optional<std::string>& name,
                                                 const std::optional<std::string>& reason,
                                                 const std::optional<std::string>& impact) const {
    const std::string item = PathRules::standardize(path);
    // The checks use the standardised path, the same string that is measured and stored below, and
    // come before anything is measured.
    if (!isValidUTF8(item) || !m_policy.contains(item, ScanCategory::largeFiles) ||
        !m_policy.containsWithoutSymlinkTraversal(item, ScanCategory::largeFiles))
        throw TessikError::unsafePath();
    const FileMetrics metrics = FileInspection::metrics(item);
    const ScanCategoryJob job = makeJob();
    ScanCandidate c = scanjob::measuredCandidate(
        job.context, item, ScanCategory::largeFiles, metrics, SafetyLevel::review, RecoveryMethod::trash,
        repairedUTF8(reason.value_or(std::string(kPickedReason))), repairedUTF8(impact.value_or(std::string(kPickedImpact))),
        {scanjob::sizeEvidence(metrics.allocatedSize), scanjob::recoveryEvidence(RecoveryMethod::trash),
         {"Picked", "By you, on the storage map"}});
    // Replaces the display name that measuredCandidate set.
    if (name) c.displayName = repairedUTF8(*name);
    return c;
}

// A running scan is not affected: it holds its own copy of the cache and still merges its new
// measurements afterwards.
void FileSystemScanner::discardMeasurements() {
    std::lock_guard lock(m_mutex);
    m_metricsCache.clear();
}

// Only scan() prunes, so entries past their lifetime are counted here until the next scan starts.
// oldestEntry stays empty for an empty cache.
FileSystemScanner::CacheDiagnostics FileSystemScanner::cacheDiagnostics() const {
    std::lock_guard lock(m_mutex);
    CacheDiagnostics d;
    d.entryCount = m_metricsCache.size();
    d.lastScanCacheHits = m_lastScanCacheHits;
    for (const auto& [path, entry] : m_metricsCache)
        if (!d.oldestEntry || entry.cachedAt < *d.oldestEntry) d.oldestEntry = entry.cachedAt;
    return d;
}

std::int64_t FileSystemScanner::lastScanCacheHits() const {
    std::lock_guard lock(m_mutex);
    return m_lastScanCacheHits;
}

}  // namespace dravik

// Developer build files: tool locations, unused tool versions, tagged
// build folders, measured a few at a time.
#include "core/DeveloperScanJob.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/BuildFolderScan.h"
#include "core/DeveloperToolLocation.h"
#include "core/DeveloperToolScanning.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// The sentence below spells this number out as two weeks, so the two must change together.
constexpr int kRecentDays = 14;
// Begins with a space because it is appended directly to a target's finished reason.
constexpr std::string_view kRecentSentence = " It changed in the last two weeks, so it is left for you to decide.";
constexpr std::size_t kDerivedDataHashLength = 28;

// Exactly `length` characters, each of them lower case in Unicode's terms.
bool isLowercaseRun(std::string_view text, std::size_t length) {
    // U8_NEXT moves `i` past one whole code point, so `count` is in characters, not bytes, and
    // malformed UTF-8 comes back negative and fails. Digits lack the lowercase property, so "ab1"
    // is refused for any length. Text that is too long stops at the first extra character.
    std::size_t i = 0, count = 0;
    while (i < text.size()) {
        UChar32 c;
        U8_NEXT(text.data(), i, text.size(), c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_LOWERCASE)) return false;
        if (++count > length) return false;
    }
    return count == length;
}

// One measurement done by a pool worker, handed back as plain data.
struct Measured {
    // Position in the caller's pending list; results arrive in finishing order, so this is what
    // ties one back to its item.
    std::size_t index = 0;
    // Empty with `cancelled` false means the measurement failed and `error` says why.
    std::optional<FileMetrics> metrics;
    ScanJobContext::ReadError error;
    bool cancelled = false;
};

// What the measuring workers and the job share: finished measurements in
// the order they finished, and the stop request of the whole group.
struct MeasuringGroup {
    // Guards `done`; the stop source does its own synchronizing.
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<Measured> done;
    std::stop_source stop;
};

}  // namespace

std::string DeveloperScanJob::developerItemName(std::string_view path, const DeveloperToolLocation& location) {
    const std::string_view name = PathRules::lastComponent(path);
    // For DerivedData, "My-App-" followed by 28 lowercase letters becomes "My-App · Xcode build
    // data": the search runs from the last dash, so dashes in the project's own name stay. A name
    // with any other ending falls through to the general form, location name first.
    if (location.relativePath.ends_with("DerivedData")) {
        if (name == "ModuleCache.noindex") return "Xcode shared module cache";
        const auto dash = name.rfind('-');
        if (dash != std::string_view::npos && isLowercaseRun(name.substr(dash + 1), kDerivedDataHashLength))
            return std::string(name.substr(0, dash)) + " · Xcode build data";
    }
    return std::string(location.name) + " · " + std::string(name);
}

std::vector<ToolVersionOffer> DeveloperScanJob::toolVersionOffers(const ProjectSurvey& found) const {
    return m_context.services.developerTools->toolVersionOffers(m_context.homeURL, found);
}

// Works in two steps: the calling thread stamps each path and answers what it can from the cache,
// then the rest goes to the pool through a sliding window. Workers touch only the shared group;
// `results`, `issues` and the job's measurements change on the calling thread alone, so they need
// no lock.
std::unordered_map<std::string, FileMetrics> DeveloperScanJob::concurrentMetrics(const std::vector<std::string>& urls,
                                                                                 std::vector<ScanIssue>& issues) {
    std::unordered_map<std::string, FileMetrics> results;
    struct Pending {
        std::string url;
        std::string key;
        FileSystemQuickStamp stamp;
    };
    std::vector<Pending> pending;
    for (const auto& url : urls) {
        // The stamp is taken before measuring and stored with the result, so a change made during
        // the measurement is not hidden behind a newer stamp.
        FileSystemQuickStamp stamp;
        try {
            stamp = FileInspection::quickStamp(url);
        } catch (const std::exception& error) {
            m_context.appendReadIssue(url, error, issues);
            continue;
        }
        // The cache is keyed by the standardized path, but `results` by the path as given, so
        // callers can look up with their own string.
        std::string key = PathRules::standardize(url);
        if (const ScanMetricsCacheEntry* entry = m_measurements.freshEntry(key, stamp, m_context)) {
            results[url] = entry->metrics;
            ++m_measurements.cacheHits;
            continue;
        }
        pending.push_back({url, std::move(key), stamp});
    }
    if (pending.empty()) return results;

    // Shared with each worker task, because a worker still calls notify_all after its result is
    // visible. By then this function may have taken the last result and returned.
    auto group = std::make_shared<MeasuringGroup>();
    // Passes the job's stop on to the group; if the stop was already requested, the callback runs
    // right here.
    std::stop_callback forward(m_context.stop, [group] { group->stop.request_stop(); });
    std::size_t next = 0;
    int running = 0;
    auto start = [&](std::size_t index) {
        ++running;
        // The task captures the index and a copy of the path, and no reference to this function's
        // locals, which it may outlive.
        m_context.services.pool->post([group, index, url = pending[index].url] {
            Measured result;
            result.index = index;
            // Every started task must hand back one result, even after an exception, since the
            // loop below waits until `running` reaches zero.
            try {
                result.metrics = FileInspection::splitMetrics(url, measuringSplitDepth, group->stop.get_token());
            } catch (const CancellationError&) {
                result.cancelled = true;
            } catch (const std::exception& error) {
                result.error = ScanJobContext::ReadError::of(error);
            } catch (...) {
                result.error = {0, "An unknown error stopped this measurement."};
            }
            {
                std::lock_guard lock(group->mutex);
                group->done.push_back(std::move(result));
            }
            group->finished.notify_all();
        });
    };
    // Waits for the next finished measurement, running queued pool work
    // meanwhile so that nested fan-outs cannot starve the pool.
    auto nextFinished = [&] {
        // The lock is dropped while queued work runs, because that work may be one of this group's
        // own measurements, which locks the same mutex to deliver its result.
        std::unique_lock lock(group->mutex);
        while (group->done.empty()) {
            lock.unlock();
            const bool ran = m_context.services.pool->runOneQueued();
            lock.lock();
            // `done` is checked again since a result may have arrived while unlocked. The wait is
            // short because newly queued pool work does not signal this condition, and this thread
            // should return to help with it.
            if (!ran && group->done.empty()) group->finished.wait_for(lock, std::chrono::milliseconds(2));
        }
        Measured result = std::move(group->done.front());
        group->done.pop_front();
        return result;
    };

    while (next < pending.size() && running < concurrentMeasurements) start(next++);
    bool cancelled = false;
    while (running > 0) {
        Measured result = nextFinished();
        --running;
        if (cancelled || result.cancelled) {
            // Stop the rest and let them end before the job gives up.
            cancelled = true;
            // Skipping the rest of the loop body also means no new task starts, so `running` only
            // falls from here; results that still arrive are dropped.
            group->stop.request_stop();
            continue;
        }
        const Pending& item = pending[result.index];
        if (result.metrics) {
            // The cache entry copies the metrics first; the next statement moves them away.
            m_measurements.newCacheEntries[item.key] =
                ScanMetricsCacheEntry{item.stamp, *result.metrics, m_context.now(), std::nullopt};
            results[item.url] = std::move(*result.metrics);
        } else {
            m_context.appendReadIssue(item.url, result.error, issues);
        }
        // Each finished item makes room for one more. With six pending, 0 to 3 start at once, and
        // the first two results start 4 and 5.
        if (next < pending.size()) start(next++);
    }
    if (cancelled) throw CancellationError();
    // Catches a stop that came too late for any measurement to notice it.
    throwIfStopped(m_context.stop);
    return results;
}

// Gathers targets from tool locations, unused tool versions and build folders, measures them in
// one go, then turns those that are large enough into candidates. Each target passes the same gate
// before it is measured.
std::vector<ScanCandidate> DeveloperScanJob::scanDeveloperFiles(std::int64_t minimumBytes,
                                                                std::vector<ScanIssue>& issues) {
    const Date recentCutoff = m_context.cutoff(kRecentDays);
    BuildFolderScan buildFolders(m_context, m_measurements);
    std::vector<DeveloperTarget> targets;
    auto passesGate = [&](const std::string& url) {
        return !SafePathPolicy::intersectsExclusion(url, m_context.exclusions) &&
               m_context.policy.contains(url, ScanCategory::developer) &&
               m_context.policy.containsWithoutSymlinkTraversal(url, ScanCategory::developer);
    };
    auto fromLocation = [](std::string url, std::string name, const DeveloperToolLocation& location) {
        return DeveloperTarget{std::move(url),          std::move(name),           std::string(location.tool),
                               location.safety,          std::string(location.reason), std::string(location.impact)};
    };

    for (const auto& location : DeveloperToolLocation::all()) {
        const std::string folder = PathRules::appending(m_context.homeURL, location.relativePath);
        if (!scanjob::isFolder(folder)) continue;
        // Either every visible entry becomes a target of its own, or the folder is offered as a
        // whole.
        if (location.itemsInside) {
            for (const auto& entry : scanjob::visibleEntries(m_context, folder, issues)) {
                const std::string url = PathRules::appending(folder, entry.name);
                std::string name = developerItemName(url, location);
                throwIfStopped(m_context.stop);
                if (!passesGate(url)) continue;
                targets.push_back(fromLocation(url, std::move(name), location));
            }
        } else {
            throwIfStopped(m_context.stop);
            if (!passesGate(folder)) continue;
            targets.push_back(fromLocation(folder, std::string(location.name), location));
        }
    }

    // Has to run before the tool version offers, which are worked out from this survey. `m_survey`
    // refers to the caller's optional, so the survey stays there even if a later step throws.
    auto [folders, found] = buildFolders.taggedBuildFolders(issues);
    m_survey = std::move(found);

    for (auto& offer : toolVersionOffers(*m_survey)) {
        const std::string url = PathRules::appending(m_context.homeURL, offer.relativePath);
        throwIfStopped(m_context.stop);
        if (!passesGate(url)) continue;
        targets.push_back({url, std::move(offer.name), std::move(offer.tool), SafetyLevel::review,
                           std::move(offer.reason), std::move(offer.impact)});
    }
    for (const auto& folder : folders) {
        throwIfStopped(m_context.stop);
        if (!passesGate(folder)) continue;
        targets.push_back(BuildFolderScan::buildFolderTarget(folder));
    }

    std::vector<std::string> urls;
    urls.reserve(targets.size());
    for (const auto& target : targets) urls.push_back(target.url);
    const auto measured = concurrentMetrics(urls, issues);

    std::vector<ScanCandidate> candidates;
    for (const auto& target : targets) {
        auto it = measured.find(target.url);
        // A target without metrics is passed over quietly, as its read issue was recorded during
        // measuring. A size equal to the minimum is kept.
        if (it == measured.end() || it->second.allocatedSize < minimumBytes) continue;
        const FileMetrics& metrics = it->second;
        if (m_context.containsExcludedFileType(target.url, m_context.excludedFileExtensions)) continue;
        // Comes after the size test, so items that are too small add no issues here.
        if (!m_context.admitsCandidatePath(target.url, issues)) continue;
        // A missing date counts as long ago, so it does not make an item recent; a date exactly at
        // the cutoff does.
        const bool recent = metrics.newestModificationDate.value_or(Date::distantPast()) >= recentCutoff;
        std::string reason = target.reason;
        // Only a safe item gets the sentence, since only there does recency change the level from
        // safe to review below.
        if (recent && target.safety == SafetyLevel::safe) reason += kRecentSentence;
        std::vector<CandidateEvidence> evidence{scanjob::sizeEvidence(metrics.allocatedSize),
                                                scanjob::recoveryEvidence(RecoveryMethod::trash),
                                                {"Tool", target.tool}};
        if (metrics.newestModificationDate)
            evidence.push_back({"Last changed", relativeTessikDate(*metrics.newestModificationDate, m_context.now())});
        ScanCandidate candidate = scanjob::measuredCandidate(
            m_context, target.url, ScanCategory::developer, metrics, recent ? SafetyLevel::review : target.safety,
            RecoveryMethod::trash, std::move(reason), target.impact, std::move(evidence));
        candidate.displayName = target.name;
        candidates.push_back(std::move(candidate));
    }

    // A second pass offers old build copies inside Cargo targets, in addition to any candidate
    // made for the whole folder above.
    for (const auto& target : targets) {
        if (target.tool != "Cargo") continue;
        auto it = measured.find(target.url);
        // A measured folder must reach the minimum itself. One that could not be measured goes on
        // only when the minimum is zero or less.
        if (it != measured.end() ? it->second.allocatedSize < minimumBytes : minimumBytes > 0) continue;
        // Reported above already when its name is not UTF-8.
        if (!isValidUTF8(target.url)) continue;
        if (auto candidate = buildFolders.oldBuildCopiesCandidate(target.url, minimumBytes))
            candidates.push_back(std::move(*candidate));
    }

    // Sorting comes before the cut, so size decides which 80 stay, not the order in which the
    // sources were searched.
    scanjob::sortBySize(candidates);
    scanjob::keepFirst(candidates, maxDeveloperCandidates);
    return candidates;
}

}  // namespace dravik

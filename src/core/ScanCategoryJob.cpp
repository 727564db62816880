/*
 * Runs one category's scan and turns whatever happens into an outcome. `run` calls the optional
 * hook and then `scan`, which chooses a job group and its thresholds from the context's profile.
 * The groups add per-item issues to the vector `run` owns and fill the job's measurements and
 * survey. `run` moves those into the outcome at the end, so a job serves one run. `applicationID`
 * stands apart and only compares identifiers.
 */
#include "core/ScanCategoryJob.h"

#include <algorithm>
#include <iterator>

#include "core/ScanCategoryJobSupport.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

constexpr std::size_t kTeamPrefixLength = 10;

// The length is tested first because `all_of` is true for an empty range, so ".a.b" would
// otherwise count as having a prefix. "AB12CD34EF" passes; "com" fails on length.
bool isTeamPrefix(std::string_view part) {
    return part.size() == kTeamPrefixLength && std::all_of(part.begin(), part.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// The caches and logs rows of the dispatch.
struct TopLevelRule {
    std::string_view reason;
    std::string_view impact;
    std::int64_t standardBytes, aggressiveBytes;
    int standardDays, aggressiveDays;
};
constexpr TopLevelRule kCachesRule{"These cache files can be recreated by their apps when needed.",
                                   "The next app launch may rebuild or download some data.", 5'242'880, 1'048'576, 14,
                                   7};
constexpr TopLevelRule kLogsRule{"These old logs are diagnostic records, not personal documents.",
                                 "Historical troubleshooting details will no longer be available.", 1'048'576, 524'288,
                                 30, 14};

}  // namespace

ScanCategoryOutcome ScanCategoryJob::run(ScanCategory category, const std::function<void()>& before) {
    ScanCategoryOutcome outcome;
    outcome.category = category;
    // Declared outside the `try` so that issues gathered before a failure still reach the outcome
    // through `failed`.
    std::vector<ScanIssue> issues;
    auto failed = [&](const ScanJobContext::ReadError& error) {
        issues.push_back({Uuid::random(), ScanIssue::Kind::unreadable,
                          "Could not finish " + lowercased(displayTitle(category)), error.description,
                          std::nullopt});
        outcome.issues = std::move(issues);
        outcome.finished = true;
    };
    // The cancellation handler stands first; otherwise a broader one could turn a stop into an
    // issue. When `scan` throws, its result is never assigned, so `outcome.candidates` stays
    // empty.
    try {
        if (before) before();
        outcome.candidates = scan(category, issues);
        outcome.issues = std::move(issues);
        outcome.finished = true;
    } catch (const CancellationError&) {
        outcome.finished = false;  // what was found is dropped; the measurements are kept
    } catch (const std::exception& error) {
        failed(ScanJobContext::ReadError::of(error));
    } catch (...) {
        failed({0, "An unknown error stopped this category."});
    }
    // Reached after success, failure and cancellation alike, so items measured before a stop need
    // not be measured again by whoever keeps the entries.
    outcome.cacheEntries = std::move(measurements.newCacheEntries);
    outcome.cacheHits = measurements.cacheHits;
    outcome.survey = std::move(survey);
    return outcome;
}

std::vector<ScanCandidate> ScanCategoryJob::scan(ScanCategory category, std::vector<ScanIssue>& issues) {
    const bool standard = context.profile == FileSystemScanProfile::standard;
    auto topLevel = [&](const TopLevelRule& rule) {
        const auto bases = context.policy.baseURLs(category);
        // A category without a base folder gives an empty list and no issue; when there are
        // several, only the first is scanned.
        if (bases.empty()) return std::vector<ScanCandidate>{};
        return library().scanTopLevel(bases.front(), category, standard ? rule.standardBytes : rule.aggressiveBytes,
                                      standard ? rule.standardDays : rule.aggressiveDays, SafetyLevel::safe,
                                      rule.reason, rule.impact, issues);
    };
    // There is no default case, so a compiler can warn when a new category lacks one; a value that
    // matches no case gets an empty list.
    switch (category) {
        case ScanCategory::caches: {
            auto candidates = topLevel(kCachesRule);
            auto images = library().scanDockerStorage(issues);
            candidates.insert(candidates.end(), std::make_move_iterator(images.begin()),
                              std::make_move_iterator(images.end()));
            // The storage images were appended behind the cache folders, so the joined list has to
            // be ordered again.
            scanjob::sortBySize(candidates);
            return candidates;
        }
        case ScanCategory::logs: return topLevel(kLogsRule);
        case ScanCategory::installers: return personal().scanInstallers(standard ? 90 : 30, issues);
        case ScanCategory::trash: return personal().scanTrash(issues);
        case ScanCategory::leftovers: return personal().scanSavedApplicationState(standard ? 180 : 90, issues);
        case ScanCategory::largeFiles:
            return personal().scanLargeFiles(standard ? 524'288'000 : 104'857'600, issues);
        case ScanCategory::developer:
            return developer().scanDeveloperFiles(standard ? 104'857'600 : 26'214'400, issues);
    }
    return {};
}

// Tries the whole id and, where there is a team prefix, the rest after it, cutting labels off the
// right end of each. With "a.b" in the set, "AB12CD34EF.a.b.c" fails in its full form, then
// matches as "a.b.c" cut to "a.b".
bool ScanCategoryJob::applicationID(std::string_view id, const std::set<std::string>& belongsTo) {
    std::vector<std::string> forms{lowercased(id)};
    // The prefix is tested on the original text, since `isTeamPrefix` rejects lower-case letters.
    if (const auto dot = id.find('.'); dot != std::string_view::npos && isTeamPrefix(id.substr(0, dot)))
        forms.push_back(lowercased(id.substr(dot + 1)));
    for (std::string form : forms) {
        if (belongsTo.count(form)) return true;
        // Cutting at dots compares whole labels, so "a.bc" does not match "a.b". The last single
        // label is tried too: an entry "a" matches every id that starts with "a.".
        for (auto dot = form.rfind('.'); dot != std::string::npos; dot = form.rfind('.')) {
            form.resize(dot);
            if (belongsTo.count(form)) return true;
        }
    }
    return false;
}

}  // namespace dravik

#include "core/ScanCategoryJob.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/SharedFormatters.h"
#include "core/TessikError.h"
#include "core/TextRules.h"
#include "platform/Calendar.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

constexpr std::string_view kAccessLimitedTitle = "Access was limited";
constexpr std::string_view kAccessLimitedDetail = "Dravik skipped this location and kept the rest of the scan usable.";
constexpr std::string_view kUnreadableTitle = "An item could not be read";
constexpr std::string_view kExternalVolume = "External volume";

constexpr std::array<std::string_view, 4> kManagedPrefixes{"com.apple.", "apple ", "siri", "sota"};
constexpr std::array<std::string_view, 5> kManagedNames{"cloudkit", "familycircle", "homekit", "logic",
                                                        "sharedimagecache"};
constexpr std::size_t kTeamPrefixLength = 10;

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

namespace scanjob {

void sortBySize(std::vector<ScanCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScanCandidate& a, const ScanCandidate& b) { return a.size > b.size; });
}

void keepFirst(std::vector<ScanCandidate>& candidates, std::size_t count) {
    if (candidates.size() > count) candidates.resize(count);
}

bool isFolder(const std::string& path) { return FileInspection::isRealFolder(path); }

std::vector<ListedEntry> visibleEntries(const ScanCategoryJob& job, const std::string& folder,
                                        std::vector<ScanIssue>& issues) {
    int error = 0;
    auto listed = listDirectoryContents(folder, &error);
    if (!listed) {
        job.appendReadIssue(folder, ScanCategoryJob::ReadError::posix(error ? error : EIO), issues);
        return {};
    }
    std::erase_if(*listed, [](const ListedEntry& e) { return !e.name.empty() && e.name.front() == '.'; });
    return std::move(*listed);
}

std::optional<FileMetrics> measured(ScanCategoryJob& job, const std::string& path, std::vector<ScanIssue>& issues) {
    try {
        return job.cachedMetrics(path);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        job.appendReadIssue(path, error, issues);
        return std::nullopt;
    }
}

std::string sizeText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }
CandidateEvidence sizeEvidence(std::int64_t bytes) { return {std::string(kSizeLabel), sizeText(bytes)}; }
CandidateEvidence recoveryEvidence(RecoveryMethod recovery) {
    return {std::string(kRecoveryLabel), std::string(rawValue(recovery))};
}

ScanCandidate measuredCandidate(const ScanCategoryJob& job, const std::string& path, ScanCategory category,
                                const FileMetrics& metrics, SafetyLevel safety, RecoveryMethod recovery,
                                std::string reason, std::string impact, std::vector<CandidateEvidence> evidence) {
    const std::string standardized = PathRules::standardize(path);
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = category;
    c.displayName = std::string(PathRules::lastComponent(standardized));
    c.redactedPath = job.redactedPath(standardized);
    c.path = standardized;
    c.size = metrics.allocatedSize;
    c.itemCount = std::max<std::int64_t>(metrics.itemCount, 1);
    c.modifiedAt = metrics.newestModificationDate;
    c.safety = safety;
    c.recovery = recovery;
    c.reason = std::move(reason);
    c.impact = std::move(impact);
    c.evidence = std::move(evidence);
    c.state = CandidateState::available;
    c.fileSystemIdentity = metrics.identity;
    return c;
}

}  // namespace scanjob

ScanCategoryJob::ReadError ScanCategoryJob::ReadError::of(const std::exception& error) {
    if (auto* posix = dynamic_cast<const std::system_error*>(&error);
        posix && posix->code().category() == std::generic_category())
        return ReadError::posix(posix->code().value());
    if (auto* tessik = dynamic_cast<const TessikError*>(&error)) return {0, tessik->errorDescription()};
    return {0, repairedUTF8(error.what())};
}

ScanCategoryJob::ReadError ScanCategoryJob::ReadError::posix(int error) {
    // The system's sentence only: the path is shown apart, redacted.
    return {error, repairedUTF8(errnoText(error))};
}

ScanCategoryJob::ScanCategoryJob(SafePathPolicy policy_, std::optional<std::string> volumeName_,
                                 ScanServices services_)
    : homeURL(policy_.homeURL()),
      scope(policy_.scope()),
      volumeName(std::move(volumeName_)),
      policy(std::move(policy_)),
      services(services_) {
    requireDeveloperTools(services);
}

Date ScanCategoryJob::now() const { return services.clock->now(); }

Date ScanCategoryJob::cutoff(int days) const {
    const Date current = now();
    return Calendar::addingDays(current, -days).value_or(current);
}

ScanCategoryOutcome ScanCategoryJob::run(ScanCategory category) {
    ScanCategoryOutcome outcome;
    outcome.category = category;
    std::vector<ScanIssue> issues;
    auto failed = [&](const ReadError& error) {
        issues.push_back({Uuid::random(), ScanIssue::Kind::unreadable,
                          "Could not finish " + lowercased(displayTitle(category)), error.description,
                          std::nullopt});
        outcome.issues = std::move(issues);
        outcome.finished = true;
    };
    try {
        outcome.candidates = scan(category, issues);
        outcome.issues = std::move(issues);
        outcome.finished = true;
    } catch (const CancellationError&) {
        outcome.finished = false;  // what was found is dropped; the measurements are kept
    } catch (const std::exception& error) {
        failed(ReadError::of(error));
    } catch (...) {
        failed({0, "An unknown error stopped this category."});
    }
    outcome.cacheEntries = std::move(newCacheEntries);
    outcome.cacheHits = cacheHits;
    outcome.survey = std::move(survey);
    return outcome;
}

std::vector<ScanCandidate> ScanCategoryJob::scan(ScanCategory category, std::vector<ScanIssue>& issues) {
    const bool standard = profile == FileSystemScanProfile::standard;
    auto topLevel = [&](const TopLevelRule& rule) {
        const auto bases = policy.baseURLs(category);
        if (bases.empty()) return std::vector<ScanCandidate>{};
        return scanTopLevel(bases.front(), category, standard ? rule.standardBytes : rule.aggressiveBytes,
                            standard ? rule.standardDays : rule.aggressiveDays, SafetyLevel::safe, rule.reason,
                            rule.impact, issues);
    };
    switch (category) {
        case ScanCategory::caches: {
            auto candidates = topLevel(kCachesRule);
            auto images = scanDockerStorage(issues);
            candidates.insert(candidates.end(), std::make_move_iterator(images.begin()),
                              std::make_move_iterator(images.end()));
            scanjob::sortBySize(candidates);
            return candidates;
        }
        case ScanCategory::logs: return topLevel(kLogsRule);
        case ScanCategory::installers: return scanInstallers(standard ? 90 : 30, issues);
        case ScanCategory::trash: return scanTrash(issues);
        case ScanCategory::leftovers: return scanSavedApplicationState(standard ? 180 : 90, issues);
        case ScanCategory::largeFiles: return scanLargeFiles(standard ? 524'288'000 : 104'857'600, issues);
        case ScanCategory::developer: return scanDeveloperFiles(standard ? 104'857'600 : 26'214'400, issues);
    }
    return {};
}

const ScanMetricsCacheEntry* ScanCategoryJob::freshEntry(const std::string& key,
                                                        const FileSystemQuickStamp& stamp) const {
    const ScanMetricsCacheEntry* found = nullptr;
    if (auto it = newCacheEntries.find(key); it != newCacheEntries.end())
        found = &it->second;
    else if (cache)
        if (auto cached = cache->find(key); cached != cache->end()) found = &cached->second;
    if (!found || found->stamp != stamp || now() - found->cachedAt > cacheLifetime) return nullptr;
    return found;
}

FileMetrics ScanCategoryJob::cachedMetrics(const std::string& path) {
    const FileSystemQuickStamp stamp = FileInspection::quickStamp(path);
    const std::string key = PathRules::standardize(path);
    if (const ScanMetricsCacheEntry* entry = freshEntry(key, stamp)) {
        ++cacheHits;
        return entry->metrics;
    }
    FileMetrics measured = FileInspection::metrics(key, FileInspection::PackageContents::measured, std::nullopt, stop);
    newCacheEntries[key] = ScanMetricsCacheEntry{stamp, measured, now(), std::nullopt};
    return measured;
}

bool ScanCategoryJob::containsExcludedFileType(const std::string& path, const std::set<std::string>& extensions) const {
    if (extensions.empty()) return false;
    const std::string item = PathRules::standardize(path);
    auto status = statNoFollow(item);
    if (!status || status->type == FileType::symbolicLink) return false;
    auto excluded = [&](std::string_view name) {
        const std::string_view extension = PathRules::pathExtension(name);
        return !extension.empty() && extensions.count(lowercased(extension)) > 0;
    };
    if (status->type == FileType::regular) return excluded(item);
    if (status->type != FileType::directory) return false;
    // Hidden entries and package contents count too; unreadable parts are passed over.
    DirectoryEnumerator::Options options;
    options.readsStatusOfFoldersOnly = true;  // a kind and a name are all this needs
    DirectoryEnumerator walk(item, options, [](const std::string&, int) { return true; });
    while (const auto* entry = walk.next()) {
        throwIfStopped(stop);
        if (entry->type != FileType::regular) continue;
        if (excluded(entry->name)) return true;
    }
    throwIfStopped(stop);
    return false;
}

void ScanCategoryJob::appendReadIssue(const std::string& path, const ReadError& error,
                                      std::vector<ScanIssue>& issues) const {
    const bool permission = error.errorNumber == EACCES || error.errorNumber == EPERM;
    ScanIssue issue;
    issue.id = Uuid::random();
    issue.redactedPath = redactedPath(path);
    if (permission) {
        issue.kind = ScanIssue::Kind::permissionDenied;
        issue.title = kAccessLimitedTitle;
        issue.detail = kAccessLimitedDetail;
    } else {
        issue.kind = ScanIssue::Kind::unreadable;
        issue.title = kUnreadableTitle;
        issue.detail = error.description;
    }
    issues.push_back(std::move(issue));
}

void ScanCategoryJob::appendReadIssue(const std::string& path, const std::exception& error,
                                      std::vector<ScanIssue>& issues) const {
    appendReadIssue(path, ReadError::of(error), issues);
}

bool ScanCategoryJob::admitsCandidatePath(const std::string& path, std::vector<ScanIssue>& issues) const {
    if (isValidUTF8(path)) return true;
    // Such a name cannot be stored, shown or named back to the system
    // faithfully, so the item is reported instead of offered.
    appendReadIssue(path, ReadError::posix(EILSEQ), issues);
    return false;
}

std::string ScanCategoryJob::redactedPath(std::string_view path) const {
    const std::string item = PathRules::standardize(path);
    const std::string_view last = PathRules::lastComponent(item);
    std::string shown;
    if (!scope.isVolume()) {
        if (item == homeURL)
            shown = "~";
        else if (PathRules::isDescendant(item, homeURL))
            shown = "~" + (homeURL == "/" ? item : item.substr(homeURL.size()));
        else
            shown = std::string(last);
    } else {
        const std::string label = volumeName.value_or(std::string(kExternalVolume));
        if (item == homeURL)
            shown = label + ":/";
        else if (PathRules::isDescendant(item, homeURL))
            shown = label + ":" + (homeURL == "/" ? item : item.substr(homeURL.size()));
        else
            shown = label + ":/" + std::string(last);
    }
    return repairedUTF8(shown);
}

bool ScanCategoryJob::isAppleManagedData(std::string_view path) {
    const std::string name = lowercased(PathRules::lastComponent(path));
    for (auto prefix : kManagedPrefixes)
        if (name.starts_with(prefix)) return true;
    return std::find(kManagedNames.begin(), kManagedNames.end(), name) != kManagedNames.end();
}

bool ScanCategoryJob::isApplicationExcluded(std::string_view path, const std::set<std::string>& applicationIDs) {
    if (applicationIDs.empty()) return false;
    std::set<std::string> lowered;
    for (const auto& id : applicationIDs) lowered.insert(lowercased(id));
    return applicationID(PathRules::lastComponent(path), lowered);
}

bool ScanCategoryJob::applicationID(std::string_view id, const std::set<std::string>& belongsTo) {
    std::vector<std::string> forms{lowercased(id)};
    if (const auto dot = id.find('.'); dot != std::string_view::npos && isTeamPrefix(id.substr(0, dot)))
        forms.push_back(lowercased(id.substr(dot + 1)));
    for (std::string form : forms) {
        if (belongsTo.count(form)) return true;
        for (auto dot = form.rfind('.'); dot != std::string::npos; dot = form.rfind('.')) {
            form.resize(dot);
            if (belongsTo.count(form)) return true;
        }
    }
    return false;
}

}  // namespace dravik

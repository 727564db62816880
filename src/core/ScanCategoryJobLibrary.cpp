// Caches, logs and container-engine storage in the person's Library.
#include <algorithm>
#include <array>

#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/ScanCategoryJob.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Kept in lower case because they are searched for in a lowered path; a marker with a capital
// letter would never match.
constexpr std::array<std::string_view, 4> kContainerRuntimeMarkers{"com.docker", "docker.raw", "docker desktop",
                                                                   "orbstack"};
constexpr std::string_view kContainerRuntimeReason =
    "This belongs to a container runtime. Its own cleanup tools understand which images, containers, volumes, and "
    "build cache are still referenced.";
constexpr std::string_view kContainerRuntimeImpact =
    "Do not remove the backing files as a generic cache. Inspect usage with Docker first; deleting raw runtime "
    "storage can discard environments and force large downloads.";

// Relative to the context's `homeURL`. Both are tried, so one scan can return two candidates.
constexpr std::array<std::string_view, 2> kDockerImages{
    "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw",
    "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2"};
constexpr std::string_view kDockerApplicationID = "com.docker.docker";
constexpr std::int64_t kDockerMinimumBytes = 1'048'576;
constexpr std::string_view kDockerReason = "This is Docker Desktop's managed virtual-disk storage, not a normal application cache.";
constexpr std::string_view kDockerImpact =
    "Deleting it directly can remove images, containers, volumes, and build cache. Inspect Docker usage and use "
    "Docker's own targeted cleanup controls instead.";

// Looks for a marker anywhere in the path, so a matching parent folder counts as well as the
// item's own name.
bool belongsToContainerRuntime(const std::string& path) {
    const std::string lowered = lowercased(path);
    return std::any_of(kContainerRuntimeMarkers.begin(), kContainerRuntimeMarkers.end(),
                       [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

}  // namespace

// Offers the direct entries of `root` that are large and old enough. The tests run in order of
// cost: path rules first, then measuring, then the search for excluded file types, which may walk
// a whole tree. An entry that fails a test is skipped, and unreadable ones leave an issue while
// the loop goes on.
std::vector<ScanCandidate> ScanCategoryJob::scanTopLevel(const std::string& root, ScanCategory category,
                                                         std::int64_t minimumBytes, int olderThanDays,
                                                         SafetyLevel safety, std::string_view reason,
                                                         std::string_view impact, std::vector<ScanIssue>& issues) {
    // Worked out once, so every entry is judged against the same moment however long the measuring
    // takes.
    const Date limit = cutoff(olderThanDays);
    std::vector<ScanCandidate> candidates;
    // A missing or linked root is ordinary and ends here without an issue; listing it could report
    // one.
    if (!scanjob::isFolder(root)) return candidates;
    for (const auto& entry : scanjob::visibleEntries(*this, root, issues)) {
        throwIfStopped(stop);
        const std::string path = PathRules::appending(root, entry.name);
        if (SafePathPolicy::intersectsExclusion(path, exclusions)) continue;
        if (!excludedApplicationIDs.empty() && isApplicationExcluded(path, excludedApplicationIDs)) continue;
        if ((category == ScanCategory::caches || category == ScanCategory::logs) && isAppleManagedData(path)) continue;
        const auto measured = scanjob::measured(*this, path, issues);
        if (!measured) continue;
        const FileMetrics& metrics = *measured;
        // The size bound is inclusive and the date bound strict. With 5'242'880 bytes and 14 days,
        // a folder of exactly that size last changed 20 days ago stays, while one with a change 10
        // days ago is skipped. An entry without a date is skipped because its age cannot be shown.
        if (metrics.allocatedSize < minimumBytes || !metrics.newestModificationDate ||
            !(*metrics.newestModificationDate < limit))
            continue;
        if (containsExcludedFileType(path, excludedFileExtensions)) continue;
        // Comes last because it records an issue: an unreadable name is reported only for an item
        // that would otherwise have been offered.
        if (!admitsCandidatePath(path, issues)) continue;

        // Only the caches category makes this distinction. A runtime's folder is still listed, but
        // with the review level and the runtime texts in place of the caller's; the recovery
        // method stays trash.
        const bool runtime = category == ScanCategory::caches && belongsToContainerRuntime(PathRules::standardize(path));
        std::vector<CandidateEvidence> evidence{
            {"Last changed", relativeTessikDate(*metrics.newestModificationDate, now())},
            scanjob::sizeEvidence(metrics.allocatedSize), scanjob::recoveryEvidence(RecoveryMethod::trash)};
        candidates.push_back(scanjob::measuredCandidate(
            *this, path, category, metrics, runtime ? SafetyLevel::review : safety, RecoveryMethod::trash,
            std::string(runtime ? kContainerRuntimeReason : reason), std::string(runtime ? kContainerRuntimeImpact : impact),
            std::move(evidence)));
    }
    // Sorting has to come before the cut, so that the entries dropped beyond the limit are the
    // smallest ones.
    scanjob::sortBySize(candidates);
    scanjob::keepFirst(candidates, maxTopLevelCandidates);
    return candidates;
}

// Checks the known disk images directly instead of listing a folder. There is no age test, since a
// disk image in use changes all the time, and the candidates carry `RecoveryMethod::none` with the
// review level. They come back in table order; `ScanCategoryJob::scan` sorts them in with the
// other caches.
std::vector<ScanCandidate> ScanCategoryJob::scanDockerStorage(std::vector<ScanIssue>& issues) {
    std::vector<ScanCandidate> candidates;
    // An excluded application ends the work before the disk is touched.
    if (excludedApplicationIDs.count(std::string(kDockerApplicationID))) return candidates;
    for (std::string_view relative : kDockerImages) {
        const std::string path = PathRules::appending(homeURL, relative);
        // An absent image is the normal case where the engine is not installed, so it is passed
        // over before measuring, without an issue.
        if (!pathExistsNoFollow(path) || SafePathPolicy::intersectsExclusion(path, exclusions)) continue;
        // The images are single files, so comparing the extension is enough. Excluding "raw" drops
        // Docker.raw but leaves Docker.qcow2.
        if (excludedFileExtensions.count(lowercased(PathRules::pathExtension(path)))) continue;
        const auto measured = scanjob::measured(*this, path, issues);
        if (!measured) continue;
        const FileMetrics& metrics = *measured;
        if (metrics.allocatedSize < kDockerMinimumBytes) continue;
        if (!admitsCandidatePath(path, issues)) continue;
        std::vector<CandidateEvidence> evidence{{"Managed by", "Docker Desktop"},
                                                {"Action", "Use Docker cleanup tools"},
                                                scanjob::sizeEvidence(metrics.allocatedSize),
                                                scanjob::recoveryEvidence(RecoveryMethod::none)};
        candidates.push_back(scanjob::measuredCandidate(*this, path, ScanCategory::caches, metrics, SafetyLevel::review,
                                                        RecoveryMethod::none, std::string(kDockerReason),
                                                        std::string(kDockerImpact), std::move(evidence)));
    }
    return candidates;
}

}  // namespace dravik

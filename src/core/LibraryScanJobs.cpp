// Caches, logs and container-engine storage in the person's Library.
#include "core/LibraryScanJobs.h"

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

// Must be lower case, because they are searched for in a lowered path.
constexpr std::array<std::string_view, 4> kContainerRuntimeMarkers{"com.docker", "docker.raw", "docker desktop",
                                                                   "orbstack"};
constexpr std::string_view kContainerRuntimeReason =
    "This belongs to a container runtime. Its own cleanup tools understand which images, containers, volumes, and "
    "build cache are still referenced.";
constexpr std::string_view kContainerRuntimeImpact =
    "Do not remove the backing files as a generic cache. Inspect usage with Docker first; deleting raw runtime "
    "storage can discard environments and force large downloads.";

// Relative to the home folder. Each one that exists becomes a candidate of its own.
constexpr std::array<std::string_view, 2> kDockerImages{
    "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw",
    "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2"};
constexpr std::string_view kDockerApplicationID = "com.docker.docker";
// 1 MiB (1024 × 1024); an image with exactly this much allocated still counts.
constexpr std::int64_t kDockerMinimumBytes = 1'048'576;
constexpr std::string_view kDockerReason = "This is Docker Desktop's managed virtual-disk storage, not a normal application cache.";
// Lower case as well: a folder "com.apple.Safari" is lowered to "com.apple.safari" and matches the
// first prefix.
constexpr std::array<std::string_view, 4> kManagedPrefixes{"com.apple.", "apple ", "siri", "sota"};
constexpr std::array<std::string_view, 5> kManagedNames{"cloudkit", "familycircle", "homekit", "logic",
                                                        "sharedimagecache"};

constexpr std::string_view kDockerImpact =
    "Deleting it directly can remove images, containers, volumes, and build cache. Inspect Docker usage and use "
    "Docker's own targeted cleanup controls instead.";

// Looks for a marker anywhere in the whole path, so a match in a parent folder's name counts too.
bool belongsToContainerRuntime(const std::string& path) {
    const std::string lowered = lowercased(path);
    return std::any_of(kContainerRuntimeMarkers.begin(), kContainerRuntimeMarkers.end(),
                       [&](std::string_view marker) { return lowered.find(marker) != std::string::npos; });
}

}  // namespace

// Turns each direct entry of root into at most one candidate. Exclusions that need only the path
// run before the measurement, which spares measuring entries that would be dropped anyway; size
// and age can only be tested after it.
std::vector<ScanCandidate> LibraryScanJobs::scanTopLevel(const std::string& root, ScanCategory category,
                                                         std::int64_t minimumBytes, int olderThanDays,
                                                         SafetyLevel safety, std::string_view reason,
                                                         std::string_view impact, std::vector<ScanIssue>& issues) {
    const Date limit = m_context.cutoff(olderThanDays);
    std::vector<ScanCandidate> candidates;
    // A root that is not a folder gives an empty list and adds no issue here.
    if (!scanjob::isFolder(root)) return candidates;
    for (const auto& entry : scanjob::visibleEntries(m_context, root, issues)) {
        throwIfStopped(m_context.stop);
        const std::string path = PathRules::appending(root, entry.name);
        if (SafePathPolicy::intersectsExclusion(path, m_context.exclusions)) continue;
        if (!m_context.excludedApplicationIDs.empty() && isApplicationExcluded(path, m_context.excludedApplicationIDs))
            continue;
        // Only caches and logs leave out system-managed names; other categories passed to this
        // method keep them.
        if ((category == ScanCategory::caches || category == ScanCategory::logs) && isAppleManagedData(path)) continue;
        const auto measured = scanjob::measured(m_context, m_measurements, path, issues);
        if (!measured) continue;
        const FileMetrics& metrics = *measured;
        // The entry must be large enough and old enough. A size equal to the minimum passes, a
        // date equal to the limit does not, and an entry without a date is dropped because its age
        // is unknown.
        if (metrics.allocatedSize < minimumBytes || !metrics.newestModificationDate ||
            !(*metrics.newestModificationDate < limit))
            continue;
        if (m_context.containsExcludedFileType(path, m_context.excludedFileExtensions)) continue;
        if (!m_context.admitsCandidatePath(path, issues)) continue;

        // Asked for caches only. A container runtime's entry is still listed, but rated for review
        // with its own reason and impact in place of the caller's; the recovery method stays
        // Trash.
        const bool runtime = category == ScanCategory::caches && belongsToContainerRuntime(PathRules::standardize(path));
        std::vector<CandidateEvidence> evidence{
            {"Last changed", relativeTessikDate(*metrics.newestModificationDate, m_context.now())},
            scanjob::sizeEvidence(metrics.allocatedSize), scanjob::recoveryEvidence(RecoveryMethod::trash)};
        candidates.push_back(scanjob::measuredCandidate(
            m_context, path, category, metrics, runtime ? SafetyLevel::review : safety, RecoveryMethod::trash,
            std::string(runtime ? kContainerRuntimeReason : reason), std::string(runtime ? kContainerRuntimeImpact : impact),
            std::move(evidence)));
    }
    // Sorting has to precede the cut, so that size and not listing order decides which entries
    // survive it.
    scanjob::sortBySize(candidates);
    scanjob::keepFirst(candidates, maxTopLevelCandidates);
    return candidates;
}

// Reports the disk images for information: RecoveryMethod::none goes into both the evidence and
// the candidate, and the text points to Docker's own cleanup. No age limit applies, unlike in
// scanTopLevel.
std::vector<ScanCandidate> LibraryScanJobs::scanDockerStorage(std::vector<ScanIssue>& issues) {
    std::vector<ScanCandidate> candidates;
    if (m_context.excludedApplicationIDs.count(std::string(kDockerApplicationID))) return candidates;
    for (std::string_view relative : kDockerImages) {
        const std::string path = PathRules::appending(m_context.homeURL, relative);
        // A missing image is the normal case without Docker, so it is passed over before measuring
        // and leaves no issue.
        if (!pathExistsNoFollow(path) || SafePathPolicy::intersectsExclusion(path, m_context.exclusions)) continue;
        // The set holds lower-case extensions without the dot, so the image's extension is lowered
        // first: "Docker.raw" is looked up as "raw".
        if (m_context.excludedFileExtensions.count(lowercased(PathRules::pathExtension(path)))) continue;
        const auto measured = scanjob::measured(m_context, m_measurements, path, issues);
        if (!measured) continue;
        const FileMetrics& metrics = *measured;
        // Goes by allocated size, since a sparse disk image can have a length far beyond the space
        // it takes.
        if (metrics.allocatedSize < kDockerMinimumBytes) continue;
        if (!m_context.admitsCandidatePath(path, issues)) continue;
        std::vector<CandidateEvidence> evidence{{"Managed by", "Docker Desktop"},
                                                {"Action", "Use Docker cleanup tools"},
                                                scanjob::sizeEvidence(metrics.allocatedSize),
                                                scanjob::recoveryEvidence(RecoveryMethod::none)};
        candidates.push_back(scanjob::measuredCandidate(m_context, path, ScanCategory::caches, metrics,
                                                        SafetyLevel::review, RecoveryMethod::none,
                                                        std::string(kDockerReason), std::string(kDockerImpact),
                                                        std::move(evidence)));
    }
    return candidates;
}

// Judges the last path component alone. Prefixes match the start of the name, while the listed
// names must match in full: "Logic" is managed, "Logic Pro" is not.
bool LibraryScanJobs::isAppleManagedData(std::string_view path) {
    const std::string name = lowercased(PathRules::lastComponent(path));
    for (auto prefix : kManagedPrefixes)
        if (name.starts_with(prefix)) return true;
    return std::find(kManagedNames.begin(), kManagedNames.end(), name) != kManagedNames.end();
}

// The IDs are lowered into a new set on each call, so their case in the settings does not matter.
// Only the last component is passed on, so an excluded ID in a parent folder's name has no effect.
bool LibraryScanJobs::isApplicationExcluded(std::string_view path, const std::set<std::string>& applicationIDs) {
    if (applicationIDs.empty()) return false;
    std::set<std::string> lowered;
    for (const auto& id : applicationIDs) lowered.insert(lowercased(id));
    return ScanCategoryJob::applicationID(PathRules::lastComponent(path), lowered);
}

}  // namespace dravik

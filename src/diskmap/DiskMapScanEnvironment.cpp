/*
 * Fills the scan driver's set of services with calls to the running system. One scanner, shared
 * across the process until the home folder changes, does the planning, scanning, access probing
 * and composing, while the given journal answers what changed since an event. The lambdas hold the
 * scanner by shared pointer but the journal by reference, so copies of an environment keep the
 * scanner alive and rely on the journal to outlive them.
 */
#include "diskmap/DiskMapScanEnvironment.h"

#include <mutex>

#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/PathRules.h"
#include "diskmap/DiskMapAccessProbe.h"
#include "diskmap/FSEventsChangeJournal.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

// Made again when HOME changed since: the scanner keeps the files of the
// home's folders, and a process that moves its home must not map the old one.
std::shared_ptr<const NativeDiskUsageScanner> liveScanner() {
    static std::mutex lock;
    static std::shared_ptr<const NativeDiskUsageScanner> scanner;  // guarded by lock
    static std::string home;                                        // guarded by lock; the scanner's
    std::lock_guard guard(lock);
    std::string current = Paths::home();
    // Environments built earlier keep the scanner they took; only those built after the home
    // changed get the new one.
    if (!scanner || current != home) {
        scanner = std::make_shared<const NativeDiskUsageScanner>(DiskScanSystem::live());
        home = std::move(current);
    }
    return scanner;
}

bool isSameOrBelow(const std::string& path, const std::string& folder) {
    // The root needs its own case: the test below wants a slash right after the folder's text, and
    // in "/home" the character after "/" is "h".
    if (folder == "/") return !path.empty() && path.front() == '/';
    // With the folder "/mnt/a", "/mnt/a/b" passes because position 6 holds a slash, while
    // "/mnt/ab" has a "b" there and fails.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

}  // namespace

DiskMapScanEnvironment::DiskMapScanEnvironment() : DiskMapScanEnvironment(liveScanner()) {}

DiskMapScanEnvironment::DiskMapScanEnvironment(std::shared_ptr<const NativeDiskUsageScanner> scanner,
                                               const ChangeJournal& journal)
    : composer(std::move(scanner)) {
    // Copied from the member because the parameter has been moved from. Replacing `composer` later
    // does not change the scanner these functions use.
    const auto planner = composer;
    volumeIdentity = [](const std::string& rootPath) { return StorageVolumeIdentity::current(rootPath); };
    volumeName = [](const std::string& rootPath) { return defaultVolumeName(rootPath); };
    accessLevel = [planner](const std::string& rootPath) {
        return DiskMapAccessProbe(planner->system()).current(rootPath);
    };
    makePlan = [planner](const std::string& rootPath, int maxDepth) { return planner->makePlan(rootPath, maxDepth); };
    // The watch comes first: with the id read before it, a change between the two calls could come
    // after the saved id and still go unrecorded.
    currentEventID = [&journal](const std::string& rootPath) {
        journal.watch(rootPath);
        return journal.currentEventID();
    };
    changedPaths = [&journal](std::uint64_t since, const std::string& rootPath) {
        return FSEventsChangeJournal(journal).changedPaths(since, rootPath, kJournalTimeoutSeconds);
    };
    folderIdentity = [](const std::string& path) { return defaultFolderIdentity(path); };
    scan = [planner](const NativeDiskUsageScanner::ScanPlan& plan, const std::string& name,
                     const std::map<std::string, DiskMapBranchProgress>& startingStates,
                     const std::vector<NativeDiskUsageScanner::Branch>& branchesToScan,
                     const DiskScanCancellation& cancellation, const NativeDiskUsageScanner::ScanProgress& progress) {
        return planner->scan(plan, name, startingStates, branchesToScan, cancellation, progress);
    };
    domainTotals = [](const std::vector<DiskMapNode>&) { return std::vector<StorageDomainTotal>(); };
    overviewKindTotals = [](const DiskMapNode&) { return std::map<OverviewStorageKind, std::int64_t>(); };
}

std::string DiskMapScanEnvironment::defaultVolumeName(const std::string& path, const VolumeInfoProvider& provider) {
    const std::string standardized = PathRules::standardize(path);
    std::optional<std::string> label;
    // The volume that holds the path: the innermost mount at or above it
    // (a later mount hides an earlier one at the same place).
    if (const auto table = provider.mountTable()) {
        // For "/home/x" with mounts at "/" and "/home", the lengths 1 and 5 select "/home". Two
        // holders of equal length are the same mount point.
        const MountEntry* holder = nullptr;
        for (const auto& entry : *table)
            if (isSameOrBelow(standardized, entry.mountPoint) &&
                (!holder || entry.mountPoint.size() >= holder->mountPoint.size()))
                holder = &entry;
        if (holder)
            if (const auto values = provider.resourceValues(holder->mountPoint)) label = values->name;
    }
    return StorageVolumeCatalog::volumeName(label, standardized == "/", 0, {}, standardized);
}

std::optional<DiskMapFolderIdentity> DiskMapScanEnvironment::defaultFolderIdentity(const std::string& path) {
    const auto status = statNoFollow(path);
    if (!status) return std::nullopt;
    return DiskMapFolderIdentity::of(*status);
}

}  // namespace dravik

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "diskmap/DiskChangeSet.h"
#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/DiskMapFolderIdentity.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskScanCancellation.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "diskmap/OverviewStorageKind.h"
#include "diskmap/StorageDomain.h"
#include "platform/ChangeJournal.h"
#include "platform/Clock.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// The replaceable services of the whole-disk scan driver. Built with no
// arguments it holds the running system's; any member may be replaced so
// that the driver runs against other services. Every function may be
// called from any thread.
struct DiskMapScanEnvironment {
    using Scan = std::function<NativeDiskUsageScanner::ScanResult(
        const NativeDiskUsageScanner::ScanPlan& plan, const std::string& volumeName,
        const std::map<std::string, DiskMapBranchProgress>& startingStates,
        const std::vector<NativeDiskUsageScanner::Branch>& branchesToScan, const DiskScanCancellation& cancellation,
        const NativeDiskUsageScanner::ScanProgress& progress)>;

    // The folder of the cache, checkpoint and generation stores; the
    // application-support folder when absent.
    std::optional<std::string> cacheDirectory;
    std::function<std::string(const std::string& rootPath)> volumeIdentity;
    std::function<std::string(const std::string& rootPath)> volumeName;
    std::function<DiskMapAccessLevel(const std::string& rootPath)> accessLevel;
    std::function<NativeDiskUsageScanner::ScanPlan(const std::string& rootPath, int maxDepth)> makePlan;
    // The id to save with a map of `rootPath`; the default also has the
    // journal record that root's changes from now on.
    std::function<std::uint64_t(const std::string& rootPath)> currentEventID;
    // Blocks for at most the journal's time-out (20 s by default).
    std::function<std::optional<DiskChangeSet>(std::uint64_t since, const std::string& rootPath)> changedPaths;
    std::function<std::optional<DiskMapFolderIdentity>(const std::string& path)> folderIdentity;
    Scan scan;

    // The composition rules by which saved maps are rebuilt for showing.
    std::shared_ptr<const NativeDiskUsageScanner> composer;
    // Dates of the scan and the spacing of its checkpoints; the system clock when null.
    Clock* clock = nullptr;
    // The Story's domain totals of the map's top-level nodes and the
    // Overview's per-area totals of the finished map: empty unless the
    // storage rules are installed.
    std::function<std::vector<StorageDomainTotal>(const std::vector<DiskMapNode>& nodes)> domainTotals;
    std::function<std::map<OverviewStorageKind, std::int64_t>(const DiskMapNode& root)> overviewKindTotals;

    // The running system: its volume identities and names, the access
    // probe, planning and scanning of a live scanner, its change journal.
    DiskMapScanEnvironment();
    // The same with planning, scanning, probing and composing by `scanner`
    // and the history of `journal` (which outlives the environment).
    explicit DiskMapScanEnvironment(std::shared_ptr<const NativeDiskUsageScanner> scanner,
                                    const ChangeJournal& journal = ChangeJournal::system());

    // The journal's time-out of the default `changedPaths`.
    static constexpr double kJournalTimeoutSeconds = 20;

    // The file-system label of the volume that holds `path`; else
    // "Computer" for "/" and the last path component for any other path.
    static std::string defaultVolumeName(const std::string& path,
                                         const VolumeInfoProvider& provider = VolumeInfoProvider::system());
    // The folder's inode and status-change time, read without following a
    // final link; nothing when its status cannot be read.
    static std::optional<DiskMapFolderIdentity> defaultFolderIdentity(const std::string& path);
};

}  // namespace dravik

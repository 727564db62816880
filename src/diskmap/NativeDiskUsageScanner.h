#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/JsonFwd.h"
#include "diskmap/DiskChangeSet.h"
#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskScanCancellation.h"
#include "diskmap/DiskScanSystem.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "diskmap/NativeUsageAccumulator.h"

namespace dravik {

struct DiskMapCachedBranch;

// Cuts a volume into branches that are measured, reported, saved and
// rescanned one by one, holds the rules every scan worker applies to each
// folder it meets, measures the branches and composes them into the map of
// the volume. Planning and scanning read the disk on the calling thread
// (the scan with its own workers); the other functions are pure and may be
// called from any thread at once.
class NativeDiskUsageScanner {
public:
    struct Branch {
        std::string name;  // root folder name, home piece ("Downloads/Projects"), "Trash", ...
        std::string path;
        std::optional<std::string> groupName;  // the cut folder's name, absent under the root
        std::optional<std::string> groupPath;
        int detailDepth = 1;  // folder levels below the branch that keep nodes of their own

        bool operator==(const Branch&) const = default;
    };

    struct ScanPlan {
        std::string rootPath;
        int maxDepth = 0;
        std::vector<Branch> branches;  // in scan order
        std::int64_t rootFileSize = 0;
        std::vector<DiskMapNode> systemUsageNodes;
        bool planningWasComplete = false;
        std::optional<std::uint64_t> rootDeviceID;  // the whole dev_t
        std::map<std::string, std::int64_t> userFolderFileSizes;
        // The largest of those files, by folder: leaves of the folder's node.
        std::map<std::string, FileLeaves> userFolderFiles;
    };

    struct ScanResult {
        DiskMapNode root;  // the composed map of the volume
        // Every branch that has a state: the starting states with the
        // fresh ones laid over them.
        std::map<std::string, DiskMapBranchProgress> branchStates;
        bool isComplete = false;    // final, finished and without any read failure
        int readFailureCount = 0;   // over all branches, plus 1 for incomplete planning
        bool isFinished = false;    // every planned branch read to its end, planning complete, not cancelled
    };
    using ScanProgress = std::function<void(const ScanResult&)>;

    // Lower-case names of metadata folders that are never measured.
    static const std::vector<std::string>& metadataDirectoryNames();
    // Home-library folders that are cut one level further.
    static const std::vector<std::string>& cutLibraryFolders();

    // The services `system` points to must outlive the scanner.
    explicit NativeDiskUsageScanner(DiskScanSystem system);

    ScanPlan makePlan(const std::string& rootPath, int maxDepth) const;
    bool shouldSkip(std::string_view path, std::string_view rootPath) const;
    // Whether the files of a folder at `path` (standardized) keep nodes of
    // their own: in the person's home, wherever it lies.
    bool mapsFilesIn(std::string_view path) const;
    // Strict order: true when `a` is scanned before `b`.
    bool branchPriority(const Branch& a, const Branch& b) const;
    static std::string childPath(std::string_view parent, std::string_view name);
    // The volume's own Trash folder of the scanning user; nothing on the startup volume.
    std::optional<std::string> volumeTrashPath(std::string_view rootPath) const;
    static bool isAlreadyStandardized(std::string_view path);

    void appendUserBranches(const Branch& parent, NativeBulkDirectoryReader& reader, int maxDepth,
                            std::optional<std::uint64_t> rootDeviceID, std::vector<Branch>& to,
                            ScanPlan& plan) const;
    void appendPrivateBranches(const Branch& parent, int maxDepth, std::vector<Branch>& to) const;

    // Measures `branchesToScan` of the plan in parallel at the pace bound
    // on this thread (DiskScanPace::current()), blocking until they are
    // done or cancelled, and lays the fresh states over `startingStates`.
    // `progress` gets a composed partial result on the scan's progress
    // thread, first about 650 ms after the start, then every 1.6 s, never
    // after cancellation and never once this has returned.
    ScanResult scan(const ScanPlan& plan, const std::string& volumeName,
                    const std::map<std::string, DiskMapBranchProgress>& startingStates,
                    const std::vector<Branch>& branchesToScan, const DiskScanCancellation& cancellation,
                    const ScanProgress& progress) const;
    // The map of the volume from each branch's tree (keyed by branch path):
    // branches in their groups, the Trash, the files lying directly in user
    // folders and in the root, and the plan's system usage nodes.
    DiskMapNode compose(const ScanPlan& plan, const std::map<std::string, DiskMapNode>& branchNodes,
                        const std::string& volumeName) const;
    // The same from trees the caller keeps (each copied once into the map).
    DiskMapNode composeTrees(const ScanPlan& plan, const std::map<std::string, const DiskMapNode*>& branchNodes,
                             const std::string& volumeName) const;
    // The root over `children`: those of size 0 or less dropped, the rest
    // in sibling order (a stable sort), their sum as its size.
    static DiskMapNode makeRoot(const std::string& name, const std::string& path, std::vector<DiskMapNode> children);

    // Where a branch's folders are read from: the branch path, except for
    // the startup volume's top folders that the data volume holds.
    std::string branchReadPath(const std::string& branchPath, std::string_view rootPath) const;
    bool isStartupRoot(std::string_view standardizedRoot) const;

    // Reuse of saved maps.
    // The branches of `plan` to read again, in plan order: those without a
    // reusable saved state (not in `cachedPaths`), the nearest branch at or
    // above each changed folder, and every branch at, above or below a
    // changed subtree (all of them when "/" changed).
    static std::vector<Branch> affectedBranches(const ScanPlan& plan, const DiskChangeSet& changedPaths,
                                                const std::set<std::string>& cachedPaths);
    // A changed path as the plan names it: on the root "/", a path on the
    // data volume ("/System/Volumes/Data/...") loses that prefix.
    static std::string logical(std::string_view path, std::string_view rootPath);
    // The plan's branches that have a node in `nodes` (by branch path), in
    // plan order, each with its node.
    static std::vector<DiskMapCachedBranch> cachedBranches(const ScanPlan& plan,
                                                           const std::map<std::string, DiskMapNode>& nodes);
    // A saved root with its nested hierarchy rebuilt from its branches by
    // composing them again; when the branches are unusable (none, a path
    // twice, a node at another path) or do not add up to the saved root's
    // size exactly, the saved root with only its children's levels restored.
    DiskMapNode restoringSavedHierarchy(const DiskMapNode& root, const std::vector<DiskMapCachedBranch>& branches) const;

    const DiskScanSystem& system() const { return m_system; }

private:
    ScanResult result(const ScanPlan& plan, const std::string& volumeName,
                      std::map<std::string, DiskMapBranchProgress> states) const;
    std::size_t rank(const std::string& key) const;
    // A real folder (never a link) that is no mount point.
    static bool isPlainFolder(const std::string& path);

    DiskScanSystem m_system;
    std::string m_startupRoot;                // standardised
    std::vector<std::string> m_priorityRows;  // with the layout's users folder name
};

void to_json(Json& j, const NativeDiskUsageScanner::Branch& v);
void from_json(const Json& j, NativeDiskUsageScanner::Branch& v);
void encodeStream(json::StreamWriter& out, const NativeDiskUsageScanner::Branch& v);
void decodeStream(json::StreamReader& in, NativeDiskUsageScanner::Branch& v);

}  // namespace dravik

template <>
struct std::hash<dravik::NativeDiskUsageScanner::Branch> {
    std::size_t operator()(const dravik::NativeDiskUsageScanner::Branch& b) const noexcept;
};

// NativeDiskUsageScanner: measuring a plan's branches and composing the map.
#include <algorithm>
#include <limits>

#include "core/Saturating.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "diskmap/ParallelBranchScanner.h"

namespace dravik {
namespace {

// A path without a slash comes back whole, and one ending in a slash gives an empty name.
// "/Users/Shared" gives "Shared".
std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

NativeDiskUsageScanner::ScanResult NativeDiskUsageScanner::scan(
    const ScanPlan& plan, const std::string& volumeName,
    const std::map<std::string, DiskMapBranchProgress>& startingStates, const std::vector<Branch>& branchesToScan,
    const DiskScanCancellation& cancellation, const ScanProgress& progress) const {
    // The pace is bound to the calling thread, so it is read here and handed to the branch scanner
    // as a value.
    const DiskScanPace pace = DiskScanPace::current();
    // Fresh states win over starting states for the same path, and starting states without a fresh
    // one are kept. With A and B at the start and a fresh B, the outcome is the old A and the new
    // B. The starting map is copied on each call, so it stays intact for the next report.
    auto merged = [&](std::map<std::string, DiskMapBranchProgress> fresh) {
        if (startingStates.empty()) return fresh;
        std::map<std::string, DiskMapBranchProgress> states = startingStates;
        for (auto& [path, state] : fresh) states.insert_or_assign(path, std::move(state));
        return states;
    };
    ParallelBranchScanner::Progress report;
    // Without a callback the report stays empty, so no partial map is composed. The lambda holds
    // references to this call's arguments and locals, so it must not run once scan() has returned.
    if (progress)
        report = [&](const std::map<std::string, DiskMapBranchProgress>& fresh) {
            ScanResult partial = result(plan, volumeName, merged(fresh));
            partial.isComplete = false;
            partial.isFinished = false;
            progress(partial);
        };
    auto branchResult = ParallelBranchScanner(*this).scan(branchesToScan, plan.rootPath, plan.rootDeviceID,
                                                          cancellation, pace, report);
    // Read once after the workers are done. A cancellation that arrives just before this point
    // marks the result unfinished even if each branch was read to its end.
    const bool cancelled = cancellation.isCancelled();
    ScanResult final = result(plan, volumeName, merged(std::move(branchResult.states)));
    // This checks the whole plan, not just the branches scanned now. When only B of A, B and C is
    // rescanned, A and C must come from the starting states with their attempt finished, or the
    // result counts as unfinished.
    const bool everyBranchFinished = std::all_of(plan.branches.begin(), plan.branches.end(), [&](const Branch& b) {
        auto it = final.branchStates.find(b.path);
        return it != final.branchStates.end() && it->second.attemptFinished;
    });
    final.isFinished = !cancelled && plan.planningWasComplete && everyBranchFinished;
    final.isComplete = final.isFinished && final.readFailureCount == 0;
    return final;
}

NativeDiskUsageScanner::ScanResult NativeDiskUsageScanner::result(
    const ScanPlan& plan, const std::string& volumeName, std::map<std::string, DiskMapBranchProgress> states) const {
    ScanResult out;
    std::int64_t failures = plan.planningWasComplete ? 0 : 1;
    // Borrowed pointers into the states, which spare a copy of each tree. They are used up by
    // composeTrees before the states are moved into the result.
    std::map<std::string, const DiskMapNode*> nodes;
    for (const auto& [path, state] : states) {
        // A negative count adds nothing. Incomplete planning with branch counts of 2 and -1 gives
        // 1 + 2 + 0 = 3. The sum is kept in 64 bits and capped to the int range afterwards.
        failures = saturatingAdd(failures, std::max(state.readFailureCount, 0));
        nodes.emplace(path, &state.node);
    }
    out.readFailureCount = static_cast<int>(std::min<std::int64_t>(failures, std::numeric_limits<int>::max()));
    out.root = composeTrees(plan, nodes, volumeName);
    out.branchStates = std::move(states);
    return out;
}

DiskMapNode NativeDiskUsageScanner::compose(const ScanPlan& plan, const std::map<std::string, DiskMapNode>& branchNodes,
                                            const std::string& volumeName) const {
    std::map<std::string, const DiskMapNode*> trees;
    for (const auto& [path, node] : branchNodes) trees.emplace(path, &node);
    return composeTrees(plan, trees, volumeName);
}

// Walks the plan's branches, not the given trees, so a tree whose path is not in the plan is left
// out of the map. The pointers are dereferenced unchecked and must not be null.
DiskMapNode NativeDiskUsageScanner::composeTrees(const ScanPlan& plan,
                                                 const std::map<std::string, const DiskMapNode*>& branchNodes,
                                                 const std::string& volumeName) const {
    struct Group {
        std::string name;
        std::vector<DiskMapNode> nodes;
    };
    std::vector<DiskMapNode> top;
    std::map<std::string, Group> groups;  // by group path
    const auto trashPath = volumeTrashPath(plan.rootPath);

    for (const auto& branch : plan.branches) {
        const auto it = branchNodes.find(branch.path);
        if (it == branchNodes.end() || it->second->size <= 0) continue;
        // Tested before the group, so the Trash stays at the top level even if its branch names
        // one. Only the id and the name change; the path still points to the real folder.
        if (trashPath && branch.path == *trashPath) {
            DiskMapNode trash = *it->second;
            trash.id = "trash://" + branch.path;
            trash.name = "Trash";
            top.push_back(std::move(trash));
        } else if (branch.groupPath && branch.groupName) {
            // The first branch with a measured size opens the group and names it. Later branches
            // with the same group path join it, whatever group name they carry.
            auto [group, created] = groups.try_emplace(*branch.groupPath);
            if (created) group->second.name = *branch.groupName;
            group->second.nodes.push_back(*it->second);
        } else {
            top.push_back(*it->second);
        }
    }

    const std::string usersName =
        m_system.layout.usersFolderName.empty() ? std::string("Users") : m_system.layout.usersFolderName;
    const std::string usersFolder = childPath(plan.rootPath, usersName);
    // The folder's size is the recorded total, not the sum of its leaves, because the plan keeps
    // just the largest files as leaves. With a total of 10 and leaves of 4 and 3, the remaining 3
    // count in the size but have no node.
    for (const auto& [path, bytes] : plan.userFolderFileSizes) {
        if (bytes <= 0) continue;
        DiskMapNode files;
        files.id = "usage://" + path;
        files.name = lastComponent(path);
        files.path = path;
        files.size = bytes;
        if (const auto leaves = plan.userFolderFiles.find(path); leaves != plan.userFolderFiles.end()) {
            for (const auto& [name, leafBytes] : leaves->second) {
                DiskMapNode leaf;
                leaf.path = childPath(path, name);
                leaf.id = "usage://" + leaf.path;
                leaf.name = name;
                leaf.size = leafBytes;
                files.children.push_back(std::move(leaf));
            }
            std::stable_sort(files.children.begin(), files.children.end(), diskMapSiblingOrder);
        }
        // Joins the group the branches opened if their group path is this same string; otherwise a
        // new group is made here and needs its name.
        auto [group, created] = groups.try_emplace(usersFolder);
        if (created) group->second.name = usersName;
        group->second.nodes.push_back(std::move(files));
    }

    for (auto& [path, group] : groups) {
        std::stable_sort(group.nodes.begin(), group.nodes.end(), diskMapSiblingOrder);
        DiskMapNode node;
        node.id = "usage://" + path;
        node.name = group.name;
        node.path = path;
        // The sum has to be taken before the members are moved into the node below, since that
        // empties the list.
        for (const auto& member : group.nodes) node.size = saturatingAdd(node.size, member.size);
        node.children = std::move(group.nodes);
        top.push_back(std::move(node));
    }

    if (plan.rootFileSize > 0) {
        DiskMapNode files;
        files.id = "usage:///Root files";
        files.name = "Root files";
        files.path = "/Root files";
        files.size = plan.rootFileSize;
        top.push_back(std::move(files));
    }
    // These are copied because the plan is const and is composed again for each progress report.
    // Their position does not matter, as makeRoot sorts the whole top level.
    top.insert(top.end(), plan.systemUsageNodes.begin(), plan.systemUsageNodes.end());
    return DiskMapHierarchy::restoreChildren(makeRoot(volumeName, plan.rootPath, std::move(top)));
}

DiskMapNode NativeDiskUsageScanner::makeRoot(const std::string& name, const std::string& path,
                                             std::vector<DiskMapNode> children) {
    // Dropping these before the sum keeps a negative size from lowering the total: 5, 0, -2 and 8
    // leave two children and a root of 13. Without children the root has size 0.
    std::erase_if(children, [](const DiskMapNode& child) { return child.size < 1; });
    std::stable_sort(children.begin(), children.end(), diskMapSiblingOrder);
    DiskMapNode root;
    root.id = "usage://root";
    root.name = name;
    root.path = path;
    for (const auto& child : children) root.size = saturatingAdd(root.size, child.size);
    root.children = std::move(children);
    return root;
}

}  // namespace dravik

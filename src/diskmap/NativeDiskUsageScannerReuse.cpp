// NativeDiskUsageScanner: what a new scan may take over from a saved map.
#include <unordered_set>

#include "diskmap/DiskMapCachedBranch.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {
namespace {

constexpr std::string_view kDataVolume = "/System/Volumes/Data";

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// `path` with its last component removed, by path-string rules: "/a/b" →
// "/a", "/a" → "/", "a" → "".
std::string_view parentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    // Keeps the slash, so "/" is its own parent: a loop that climbs with this has to stop at "/"
    // by itself.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// One of the two paths lies at or below the other, or either is "/".
bool related(std::string_view branch, std::string_view subtree) {
    if (branch == subtree || branch == "/" || subtree == "/") return true;
    auto below = [](std::string_view p, std::string_view folder) {
        // The slash after the prefix is what keeps "/a/bc" from counting as below "/a/b".
        return p.size() > folder.size() && startsWith(p, folder) && p[folder.size()] == '/';
    };
    return below(branch, subtree) || below(subtree, branch);
}

}  // namespace

// Brings a changed path to the form it is matched in: for root "/", "/System/Volumes/Data/Users"
// becomes "/Users", while "/System/Volumes/Database" stays, as no slash follows the prefix. Under
// another root the path comes back unchanged.
std::string NativeDiskUsageScanner::logical(std::string_view path, std::string_view rootPath) {
    if (rootPath != "/") return std::string(path);
    if (path == kDataVolume) return "/";
    if (path.size() > kDataVolume.size() && startsWith(path, kDataVolume) && path[kDataVolume.size()] == '/')
        return std::string(path.substr(kDataVolume.size()));
    return std::string(path);
}

std::vector<NativeDiskUsageScanner::Branch> NativeDiskUsageScanner::affectedBranches(
    const ScanPlan& plan, const DiskChangeSet& changedPaths, const std::set<std::string>& cachedPaths) {
    // Views into the plan's own strings, valid while `plan` is left unchanged.
    std::unordered_set<std::string_view> branchPaths;
    for (const auto& b : plan.branches) branchPaths.insert(b.path);

    std::unordered_set<std::string> hit;
    for (const auto& folder : changedPaths.folders) {
        const std::string path = logical(folder, plan.rootPath);
        std::string_view p = path;
        // Climbs to the nearest branch only: with branches "/Users" and "/Users/a", a change in
        // "/Users/a/x" hits "/Users/a" and not "/Users".
        for (;;) {
            if (branchPaths.count(p)) {
                hit.emplace(p);
                break;
            }
            // Comes after the lookup, so that a branch at "/" can still be hit; without it "/" and
            // "" would climb to themselves for ever.
            if (p == "/" || p.empty()) break;
            p = parentOf(p);
        }
    }
    std::vector<std::string> subtrees;
    for (const auto& s : changedPaths.subtrees) subtrees.push_back(logical(s, plan.rootPath));

    std::vector<Branch> affected;
    for (const auto& b : plan.branches) {
        bool rescan = !cachedPaths.count(b.path) || hit.count(b.path);
        // A changed subtree reaches branches above and below it, where a changed folder counts for
        // one at most; a subtree "/" rescans the whole plan.
        for (std::size_t i = 0; !rescan && i < subtrees.size(); ++i) rescan = related(b.path, subtrees[i]);
        if (rescan) affected.push_back(b);
    }
    return affected;
}

std::vector<DiskMapCachedBranch> NativeDiskUsageScanner::cachedBranches(
    const ScanPlan& plan, const std::map<std::string, DiskMapNode>& nodes) {
    std::vector<DiskMapCachedBranch> out;
    for (const auto& b : plan.branches)
        if (auto it = nodes.find(b.path); it != nodes.end()) out.push_back(DiskMapCachedBranch{b, it->second});
    return out;
}

// Rebuilds a plan from the saved branches and composes it anew; a set that contradicts itself or
// the saved total is given up whole for what the root alone can restore.
DiskMapNode NativeDiskUsageScanner::restoringSavedHierarchy(const DiskMapNode& root,
                                                            const std::vector<DiskMapCachedBranch>& branches) const {
    auto fallback = [&] { return DiskMapHierarchy::restoreChildren(root); };
    if (branches.empty()) return fallback();
    ScanPlan plan;
    plan.rootPath = root.path;
    plan.maxDepth = 4;
    plan.planningWasComplete = true;
    std::map<std::string, DiskMapNode> nodes;
    for (const auto& saved : branches) {
        if (saved.branch.path != saved.node.path) return fallback();
        // Of two branches with one path the map would keep a single node while the plan listed
        // both.
        if (!nodes.emplace(saved.branch.path, saved.node).second) return fallback();
        plan.branches.push_back(saved.branch);
    }
    for (const auto& child : root.children)
        if (child.id == "usage:///Root files") {
            plan.rootFileSize = child.size;
            break;
        }
    for (const auto& child : root.children)
        if (startsWith(child.id, "disk://hidden/")) plan.systemUsageNodes.push_back(child);

    DiskMapNode composed = compose(plan, nodes, root.name);
    // If the saved root has 100 bytes and the parts compose to 98, the branches do not account for
    // this map and none is used.
    if (composed.size != root.size) return fallback();
    DiskMapNode restored;
    restored.id = root.id;
    restored.name = root.name;
    restored.path = root.path;
    restored.size = root.size;
    restored.candidate = root.candidate;
    restored.children = std::move(composed.children);
    return restored;
}

}  // namespace dravik

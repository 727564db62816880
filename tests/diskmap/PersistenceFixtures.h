/*
 * Builds plans, branch states and saved records of a disk map for tests of persistence. A plan
 * made from a list of paths is passed on to the record builders, which combine it with a size per
 * path and put a matching root over the resulting nodes. All values are fixed or given by the
 * caller, so two records built alike differ only where a test wants them to.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "MapFixtures.h"
#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCheckpointRecord.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace dravik::test {

// The name is the last component of the path, so /v/A gives A. A path without a slash is its own
// name, because the failed search plus one wraps round to 0.
inline NativeDiskUsageScanner::Branch planned(const std::string& path, int depth = 3) {
    return NativeDiskUsageScanner::Branch{path.substr(path.find_last_of('/') + 1), path, std::nullopt, std::nullopt,
                                          depth};
}

// A plan of `root` with one branch per path, in that order.
inline NativeDiskUsageScanner::ScanPlan planOf(const std::string& root, std::initializer_list<std::string> paths,
                                               int maxDepth = 4) {
    // The depth given applies to the plan alone: its branches keep the default depth of 3 whatever
    // it is.
    NativeDiskUsageScanner::ScanPlan plan;
    plan.rootPath = root;
    plan.maxDepth = maxDepth;
    plan.planningWasComplete = true;
    for (const auto& p : paths) plan.branches.push_back(planned(p));
    return plan;
}

inline DiskMapBranchProgress progressOf(const std::string& path, std::int64_t size, bool finished = true) {
    DiskMapBranchProgress p;
    p.node = folder(path, size);
    p.attemptFinished = finished;
    return p;
}

// The root the composition would make of these branches: a flat root over them.
inline DiskMapNode rootOver(const std::string& root, const std::vector<DiskMapNode>& children) {
    return NativeDiskUsageScanner::makeRoot("Volume", root, children);
}

// A checkpoint of `plan` with a finished state of `size` bytes for each
// branch in `sizes`, a root over them, and the dates given.
inline DiskMapCheckpointRecord checkpointOf(const std::string& volumeID, const NativeDiskUsageScanner::ScanPlan& plan,
                                            const std::map<std::string, std::int64_t>& sizes, Date generation,
                                            std::uint64_t sequence = 1) {
    DiskMapCheckpointRecord r;
    r.volumeID = volumeID;
    r.createdAt = generation + 30;
    r.generationStartedAt = generation;
    r.sequence = sequence;
    r.eventID = 41;
    r.accessLevel = DiskMapAccessLevel::full;
    r.scannerRevision = 13;
    r.maxDepth = plan.maxDepth;
    r.planningWasComplete = plan.planningWasComplete;
    r.plannedBranches = plan.branches;
    std::vector<DiskMapNode> nodes;
    // Follows the order of the plan, not of the map. A branch without a size stays among the
    // planned ones but gets no state, which gives a half-done checkpoint; a size for a path
    // outside the plan is ignored.
    for (const auto& b : plan.branches)
        if (auto it = sizes.find(b.path); it != sizes.end()) {
            r.branches.push_back(DiskMapCheckpointBranch{b, progressOf(b.path, it->second)});
            nodes.push_back(r.branches.back().progress.node);
        }
    r.root = rootOver(plan.rootPath, nodes);
    return r;
}

// A cache record of `plan` with a finished node of `size` bytes per branch.
inline DiskMapCacheRecord cacheOf(const std::string& volumeID, const NativeDiskUsageScanner::ScanPlan& plan,
                                  const std::map<std::string, std::int64_t>& sizes, Date createdAt) {
    DiskMapCacheRecord r;
    r.volumeID = volumeID;
    r.createdAt = createdAt;
    r.eventID = 41;
    r.accessLevel = DiskMapAccessLevel::full;
    r.scannerRevision = 13;
    std::vector<DiskMapNode> nodes;
    // Branches without a size are left out of both the list and the root, so the size of the root
    // always matches the branches stored.
    for (const auto& b : plan.branches)
        if (auto it = sizes.find(b.path); it != sizes.end()) {
            r.branches.push_back(DiskMapCachedBranch{b, folder(b.path, it->second)});
            nodes.push_back(r.branches.back().node);
        }
    r.root = rootOver(plan.rootPath, nodes);
    r.maxDepth = plan.maxDepth;
    // Here the given date is the end of the scan and the start is set 60 before it, whereas a
    // checkpoint is given its start and is created 30 later.
    r.startedAt = createdAt - 60;
    return r;
}

inline std::string fileText(const std::string& path) {
    // An unreadable file gives a marker text, so it cannot be confused with an empty one. Files
    // are read up to a limit of 1 GiB.
    return readRegularFile(path, std::size_t{1} << 30).value_or("<missing>");
}

}  // namespace dravik::test

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "diskmap/DiskMapNode.h"

namespace dravik {

// One folder of a branch's size tree while the branch is read. The branch
// root's lock guards the root's whole tree: workers add a folder's total
// under it, the progress report freezes the tree under it. Nodes below the
// root own no lock of their own in use.
class NativeUsageAccumulator {
public:
    NativeUsageAccumulator(std::string name, std::string path);
    NativeUsageAccumulator(const NativeUsageAccumulator&) = delete;
    NativeUsageAccumulator& operator=(const NativeUsageAccumulator&) = delete;

    const std::string name;
    const std::string path;  // the branch path for the root; parent's path + "/" + name below
    std::mutex lock;         // used on the branch root only
    std::int64_t size = 0;
    std::unordered_map<std::string, std::unique_ptr<NativeUsageAccumulator>> children;

    // Adds `bytes` of one folder to the root and to every folder on the
    // way to it, down to `maxDepth` levels (deeper folders count in their
    // ancestor at that level). Call on the branch root; takes its lock.
    void add(const std::vector<std::string>& directoryComponents, std::int64_t bytes, int maxDepth);

    // The tree as map nodes: at each level the `maxChildren` largest
    // children (equal sizes in the file manager's name order), then one
    // "Other folders" node with the rest when that is above 0. Takes no
    // lock: the caller holds the branch root's.
    DiskMapNode freezeUnlocked(std::size_t maxChildren) const;
    // The same under the root's lock.
    DiskMapNode freeze(std::size_t maxChildren);
};

}  // namespace dravik

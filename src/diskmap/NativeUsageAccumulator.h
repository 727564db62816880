#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diskmap/DiskMapNode.h"

namespace dravik {

// The children a level of a branch's size tree keeps (then "Other folders").
inline constexpr std::size_t kMapChildrenPerLevel = 14;

// Files of one folder as leaves of the map: (name, bytes).
using FileLeaves = std::vector<std::pair<std::string, std::int64_t>>;

// The `limit` largest files of a folder offered one by one: a folder of many
// files costs no name beyond the limit, since a level of the map keeps no
// more children than that. Of equal sizes the first offered stay.
class LargestFileLeaves {
public:
    explicit LargestFileLeaves(std::size_t limit) : m_limit(limit) {}
    void offer(std::string_view name, std::int64_t bytes);
    const FileLeaves& leaves() const { return m_leaves; }
    void clear() { m_leaves.clear(); }

private:
    std::size_t m_limit;
    FileLeaves m_leaves;
    std::size_t m_smallest = 0;  // index of the smallest kept, once full
};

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
    // Files of one folder that keep nodes of their own (name, bytes), as
    // leaves of the folder's node; their bytes are already in the folder's
    // total. Only when the folder's own node lies above `maxDepth`.
    void addFiles(const std::vector<std::string>& directoryComponents, const FileLeaves& files, int maxDepth);

    // The tree as map nodes: at each level the `maxChildren` largest
    // children (equal sizes in the file manager's name order), then one
    // "Other folders" node with the rest when that is above 0. Takes no
    // lock: the caller holds the branch root's.
    DiskMapNode freezeUnlocked(std::size_t maxChildren) const;
    // The same under the root's lock.
    DiskMapNode freeze(std::size_t maxChildren);
};

}  // namespace dravik

/*
 * Sums folder totals into a tree for one branch and turns that tree into map nodes trimmed to the
 * largest children. A folder's total goes in first through add(), which creates the nodes on the
 * way; addFiles() then hangs files below the node it finds, and gives up where there is none.
 * LargestFileLeaves picks such files beforehand and takes no lock. Freezing only reads the tree,
 * so it can be repeated while sizes still grow.
 */
#include "diskmap/NativeUsageAccumulator.h"

#include <algorithm>

#include "core/FinderOrder.h"
#include "core/Saturating.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

void LargestFileLeaves::offer(std::string_view name, std::int64_t bytes) {
    // Empty files take no place, and a limit of 0 must leave here, as the replacement below would
    // index an empty list.
    if (bytes < 1 || m_limit == 0) return;
    if (m_leaves.size() < m_limit) {
        m_leaves.emplace_back(std::string(name), bytes);
    } else {
        if (bytes <= m_leaves[m_smallest].second) return;
        m_leaves[m_smallest] = {std::string(name), bytes};
    }
    // Refreshed only when full, so the index left over after clear() is not read before the list
    // fills again. With limit 2, offers of 5, 9 and 7 leave 7 and 9.
    if (m_leaves.size() == m_limit)
        m_smallest = static_cast<std::size_t>(
            std::min_element(m_leaves.begin(), m_leaves.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }) -
            m_leaves.begin());
}

NativeUsageAccumulator::NativeUsageAccumulator(std::string name, std::string path)
    : name(std::move(name)), path(std::move(path)) {}

void NativeUsageAccumulator::add(const std::vector<std::string>& directoryComponents, std::int64_t bytes,
                                 int maxDepth) {
    std::lock_guard guard(lock);
    size = saturatingAdd(size, bytes);
    NativeUsageAccumulator* current = this;
    // A negative depth counts as 0; cast directly it would become a huge level count. With depth
    // 2, 10 bytes in a/b/c grow the root, a and b by 10 each.
    const std::size_t levels =
        std::min(directoryComponents.size(), static_cast<std::size_t>(std::max(maxDepth, 0)));
    for (std::size_t i = 0; i < levels; ++i) {
        const std::string& component = directoryComponents[i];
        auto it = current->children.find(component);
        if (it == current->children.end()) {
            auto child = std::make_unique<NativeUsageAccumulator>(
                component, NativeDiskUsageScanner::childPath(current->path, component));
            it = current->children.emplace(component, std::move(child)).first;
        }
        current = it->second.get();
        current->size = saturatingAdd(current->size, bytes);
    }
}

void NativeUsageAccumulator::addFiles(const std::vector<std::string>& directoryComponents, const FileLeaves& files,
                                      int maxDepth) {
    // Leaves sit one level below their folder, so at depth 2 the folder "a" gets them and "a/b"
    // does not.
    if (files.empty() || directoryComponents.size() >= static_cast<std::size_t>(std::max(maxDepth, 0))) return;
    std::lock_guard guard(lock);
    NativeUsageAccumulator* current = this;
    for (const std::string& component : directoryComponents) {
        auto it = current->children.find(component);
        if (it == current->children.end()) return;  // the folder's bytes were never added
        current = it->second.get();
    }
    for (const auto& [name, bytes] : files) {
        auto& leaf = current->children[name];
        if (!leaf) leaf = std::make_unique<NativeUsageAccumulator>(name, NativeDiskUsageScanner::childPath(current->path, name));
        // Set rather than added, and no ancestor grows: the folder's total already holds these
        // bytes.
        leaf->size = bytes;
    }
}

DiskMapNode NativeUsageAccumulator::freezeUnlocked(std::size_t maxChildren) const {
    DiskMapNode node;
    node.id = "usage://" + path;
    node.name = name;
    node.path = path;
    // Can exceed the sum of the children, since bytes of files without a leaf count here alone.
    node.size = size;
    // Ordered as diskMapSiblingOrder orders the nodes (size, then name), so
    // that only the children kept are frozen: a folder of thousands of
    // subfolders costs no node for each at every progress report.
    std::vector<const NativeUsageAccumulator*> order;
    order.reserve(children.size());
    for (const auto& entry : children) order.push_back(entry.second.get());
    std::sort(order.begin(), order.end(), [](const NativeUsageAccumulator* a, const NativeUsageAccumulator* b) {
        if (a->size != b->size) return a->size > b->size;
        return localizedStandardCompare(a->name, b->name) < 0;
    });
    const std::size_t kept = std::min(order.size(), maxChildren);
    std::vector<DiskMapNode> frozen;
    frozen.reserve(kept + 1);
    // Recurses without locking: the root's lock, already held, covers the whole tree.
    for (std::size_t i = 0; i < kept; ++i) frozen.push_back(order[i]->freezeUnlocked(maxChildren));
    if (order.size() > maxChildren) {
        std::int64_t rest = 0;
        for (std::size_t i = maxChildren; i < order.size(); ++i) rest = saturatingAdd(rest, order[i]->size);
        if (rest > 0) {
            DiskMapNode other;
            other.id = "usage://" + path + "/.other";
            other.name = "Other folders";
            other.path = path == "/" ? std::string("/Other folders") : path + "/Other folders";
            other.size = rest;
            frozen.push_back(std::move(other));
        }
    }
    node.children = std::move(frozen);
    return node;
}

DiskMapNode NativeUsageAccumulator::freeze(std::size_t maxChildren) {
    std::lock_guard guard(lock);
    return freezeUnlocked(maxChildren);
}

}  // namespace dravik

/*
 * Copies a tree grown from paths into a value tree, depth first, so that a child's size is known
 * before its parent adds it up.
 */
#include "diskmap/MutableDiskMapNode.h"

#include <algorithm>

#include "core/Saturating.h"

namespace dravik {

DiskMapNode MutableDiskMapNode::freeze() const {
    DiskMapNode node;
    node.id = path;
    node.name = name;
    node.path = path;
    node.candidate = candidate;
    node.children.reserve(children.size());
    std::int64_t sum = 0;
    for (const auto& [key, child] : children) {
        // An empty slot adds neither a child nor bytes.
        if (!child) continue;
        node.children.push_back(child->freeze());
        sum = saturatingAdd(sum, node.children.back().size);
    }
    std::sort(node.children.begin(), node.children.end(), diskMapSiblingOrder);
    node.size = candidate ? candidate->size : sum;
    return node;
}

}  // namespace dravik

#pragma once

#include <map>
#include <memory>
#include <string>

#include "diskmap/DiskMapNode.h"

namespace dravik {

// A node of a tree that is still being grown from paths. Used by one
// thread while it builds; freeze() hands over the value tree.
class MutableDiskMapNode {
public:
    MutableDiskMapNode(std::string name, std::string path) : name(std::move(name)), path(std::move(path)) {}

    const std::string name;
    const std::string path;
    std::shared_ptr<const ScanCandidate> candidate;
    // Keyed by the child's name.
    std::map<std::string, std::unique_ptr<MutableDiskMapNode>> children;

    // The value tree: id = path; size = the candidate's size when there is
    // a candidate, else the children's sum; children in sibling order.
    DiskMapNode freeze() const;
};

}  // namespace dravik

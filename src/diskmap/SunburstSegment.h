#pragma once

#include <string>

#include "diskmap/DiskMapNode.h"

namespace dravik {

// One sector of a sunburst ring. Identified by its node's id.
struct SunburstSegment {
    // Non-owning: points into the tree of the layout that made it, which
    // every copy of that layout keeps alive.
    const DiskMapNode* node = nullptr;
    int depth = 0;  // 0: the children of the layout's root
    double startRadians = 0;
    double endRadians = 0;
    // The segment's ring-0 ancestor (itself on ring 0): its position among
    // the drawn children of the root, and its extent. The palette colours
    // by them.
    int branchIndex = 0;
    double branchStartRadians = 0;
    double branchEndRadians = 0;

    const std::string& id() const { return node->id; }
};

}  // namespace dravik

#pragma once

#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

// One branch of a saved map with the finished tree of its subtree: the unit
// from which a saved map's nested hierarchy is rebuilt.
struct DiskMapCachedBranch {
    NativeDiskUsageScanner::Branch branch;
    DiskMapNode node;

    bool operator==(const DiskMapCachedBranch&) const = default;
};

void encodeStream(json::StreamWriter& out, const DiskMapCachedBranch& v);
void decodeStream(json::StreamReader& in, DiskMapCachedBranch& v);

}  // namespace dravik

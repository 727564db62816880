/*
 * Writes a cached branch to streamed JSON and reads it back through one field table, so both
 * directions agree on the keys branch and node.
 */
#include "diskmap/DiskMapCachedBranch.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kDiskMapCachedBranchFields = json::fields(
    json::key("branch", &DiskMapCachedBranch::branch),
    json::key("node", &DiskMapCachedBranch::node));

void encodeStream(json::StreamWriter& out, const DiskMapCachedBranch& v) {
    kDiskMapCachedBranchFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, DiskMapCachedBranch& v) { kDiskMapCachedBranchFields.readStream(in, v); }

}  // namespace dravik

/*
 * Writes a planned branch with its progress to streamed JSON and reads it back; both directions go
 * through one field table, so the keys stay in step.
 */
#include "diskmap/DiskMapCheckpointBranch.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kDiskMapCheckpointBranchFields = json::fields(
    json::key("branch", &DiskMapCheckpointBranch::branch),
    json::key("progress", &DiskMapCheckpointBranch::progress));

void encodeStream(json::StreamWriter& out, const DiskMapCheckpointBranch& v) {
    kDiskMapCheckpointBranchFields.writeStream(out, v);
}
void decodeStream(json::StreamReader& in, DiskMapCheckpointBranch& v) {
    kDiskMapCheckpointBranchFields.readStream(in, v);
}

}  // namespace dravik

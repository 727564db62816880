#pragma once

#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapBranchProgress.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

// One planned branch of a checkpoint with its progress.
struct DiskMapCheckpointBranch {
    NativeDiskUsageScanner::Branch branch;
    DiskMapBranchProgress progress;

    bool operator==(const DiskMapCheckpointBranch&) const = default;
};

void encodeStream(json::StreamWriter& out, const DiskMapCheckpointBranch& v);
void decodeStream(json::StreamReader& in, DiskMapCheckpointBranch& v);

}  // namespace dravik

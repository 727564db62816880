#pragma once

#include <cstdint>
#include <optional>

#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapFolderIdentity.h"
#include "diskmap/DiskMapNode.h"

namespace dravik {

// The state of one branch of a scan, as the parallel scan reports it and
// the checkpoint file keeps it.
struct DiskMapBranchProgress {
    DiskMapNode node;
    bool attemptFinished = false;
    int readFailureCount = 0;
    bool containsSharedFiles = false;
    std::optional<std::int64_t> externallySharedBytes;
    std::optional<DiskMapFolderIdentity> rootIdentity;
    std::optional<int> vanishedReadCount;  // never more than readFailureCount

    bool operator==(const DiskMapBranchProgress&) const = default;
};

void to_json(Json& j, const DiskMapBranchProgress& v);
void from_json(const Json& j, DiskMapBranchProgress& v);
void encodeStream(json::StreamWriter& out, const DiskMapBranchProgress& v);
void decodeStream(json::StreamReader& in, DiskMapBranchProgress& v);

}  // namespace dravik

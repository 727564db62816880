#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapCachedBranch.h"
#include "diskmap/DiskMapNode.h"
#include "platform/Date.h"

namespace dravik {

// The finished map of one volume as its cache file keeps it ("disk-map-v7-…"),
// written once per complete scan without read failures, read back to show
// the map at once and by the agent server.
struct DiskMapCacheRecord {
    static constexpr int kVersion = 7;

    int version = kVersion;
    std::string volumeID;
    Date createdAt;  // when the map was finished
    std::uint64_t eventID = 0;  // current when the scan that made the map began
    std::optional<DiskMapAccessLevel> accessLevel;
    std::optional<int> scannerRevision;
    std::vector<DiskMapCachedBranch> branches;  // in plan order
    DiskMapNode root;
    std::optional<int> maxDepth;  // absent means 4
    std::optional<Date> startedAt;  // start of the scan generation that made it

    bool operator==(const DiskMapCacheRecord&) const = default;
};

// Keys in field order, compact; dates as whole-second ISO-8601 texts.
void encodeStream(json::StreamWriter& out, const DiskMapCacheRecord& v);
void decodeStream(json::StreamReader& in, DiskMapCacheRecord& v);

}  // namespace dravik

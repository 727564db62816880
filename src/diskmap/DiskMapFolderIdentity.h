#pragma once

#include <cstdint>

#include "core/json/JsonFwd.h"
#include "platform/FileSystem.h"

namespace dravik {

// A branch root folder as it was read: its inode and its status-change time
// (which moves whenever an entry is added, removed or renamed in it).
struct DiskMapFolderIdentity {
    std::uint64_t fileID = 0;
    std::int64_t changedAt = 0;  // nanoseconds since 1970-01-01 UTC

    bool operator==(const DiskMapFolderIdentity&) const = default;

    // The identity of a folder from its status (saturating: a clock set
    // far off must not overflow the nanoseconds).
    static DiskMapFolderIdentity of(const FileStatus& status);
};

void to_json(Json& j, const DiskMapFolderIdentity& v);
void from_json(const Json& j, DiskMapFolderIdentity& v);
void encodeStream(json::StreamWriter& out, const DiskMapFolderIdentity& v);
void decodeStream(json::StreamReader& in, DiskMapFolderIdentity& v);

}  // namespace dravik

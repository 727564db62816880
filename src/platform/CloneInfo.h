#pragma once

#include <cstdint>

#include "platform/FileSystem.h"

namespace dravik {

// The clone identity of a file's data: files that share one clone id share
// their blocks. Linux file systems give no such id through statx (reflinked
// extents are not reported per file), so every file counts as unshared and
// its blocks are charged to it whole.
struct CloneInfo {
    std::uint64_t cloneID = 0;
    std::uint32_t referenceCount = 0;

    static CloneInfo of(const FileStatus&) { return {}; }
};

}  // namespace dravik

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// statvfs of the file system that holds `path`.
struct VolumeSpace {
    std::uint64_t blocks = 0;           // f_blocks
    std::uint64_t availableBlocks = 0;  // f_bavail: for unprivileged processes
    std::uint64_t freeBlocks = 0;       // f_bfree
    std::uint64_t blockSize = 0;        // f_frsize
    std::uint64_t fileSystemID = 0;     // f_fsid
    bool readOnly = false;
};

std::optional<VolumeSpace> readVolumeSpace(const std::string& path);

}  // namespace dravik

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

    // Capacity and the bytes an unprivileged process may still write, as
    // signed byte counts saturated at the largest value.
    std::int64_t totalBytes() const { return bytes(blocks); }
    std::int64_t availableBytes() const { return bytes(availableBlocks); }
    // Free, also what is kept back for the administrator.
    std::int64_t freeBytes() const { return bytes(freeBlocks); }

private:
    std::int64_t bytes(std::uint64_t count) const {
        constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
        if (count == 0 || blockSize == 0) return 0;
        if (count > kMax / blockSize) return INT64_MAX;
        return static_cast<std::int64_t>(count * blockSize);
    }
};

std::optional<VolumeSpace> readVolumeSpace(const std::string& path);

}  // namespace dravik

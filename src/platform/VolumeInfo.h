#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// Volume-level facts that a folder walk cannot see.
class VolumeInfo {
public:
    virtual ~VolumeInfo() = default;
    // True when `path` is where a file system is mounted.
    virtual bool isVolumeRoot(const std::string& path) const = 0;
    // Bytes in use on the file system that holds `path`; nothing when it
    // cannot be read.
    virtual std::optional<std::int64_t> usedBytes(const std::string& path) const = 0;
    // The type name of the file system that holds `path` ("ext4", "btrfs",
    // "tmpfs", …; "0x…" for a type without a known name); nothing when it
    // cannot be read. Sources that do not know answer nothing.
    virtual std::optional<std::string> fileSystemTypeName(const std::string& /*path*/) const { return std::nullopt; }

    // statx mount-root attribute, statvfs and statfs.
    static const VolumeInfo& system();
};

}  // namespace dravik

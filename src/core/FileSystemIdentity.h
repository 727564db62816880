#pragma once

#include <compare>
#include <cstdint>
#include <functional>

#include "core/json/JsonFwd.h"

namespace dravik {

// The identity of one file-system object: st_dev as the kernel reports it
// and the inode, taken when it is measured and compared again before
// anything moves, is restored or is removed.
struct FileSystemIdentity {
    std::uint64_t deviceID = 0;
    std::uint64_t fileID = 0;

    auto operator<=>(const FileSystemIdentity&) const = default;
    bool operator==(const FileSystemIdentity&) const = default;
};

void to_json(Json& j, const FileSystemIdentity& v);
void from_json(const Json& j, FileSystemIdentity& v);

}  // namespace dravik

template <>
struct std::hash<dravik::FileSystemIdentity> {
    std::size_t operator()(const dravik::FileSystemIdentity& v) const noexcept {
        return std::hash<std::uint64_t>()(v.deviceID * 0x9E3779B97F4A7C15ULL ^ v.fileID);
    }
};

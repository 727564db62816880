#pragma once

#include <cstdint>
#include <functional>

#include "core/FileSystemIdentity.h"
#include "core/Hashing.h"

namespace dravik {

// A cheap change stamp of one path, read with one stat that follows no link.
// Equal only when every field is equal.
struct FileSystemQuickStamp {
    FileSystemIdentity identity;
    std::int64_t size = 0;
    std::int64_t modificationSeconds = 0;
    std::int64_t modificationNanoseconds = 0;
    std::int64_t statusChangeSeconds = 0;
    std::int64_t statusChangeNanoseconds = 0;
    std::uint16_t mode = 0;  // type and permission bits

    bool operator==(const FileSystemQuickStamp&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::FileSystemQuickStamp> {
    std::size_t operator()(const dravik::FileSystemQuickStamp& s) const noexcept {
        std::size_t seed = std::hash<dravik::FileSystemIdentity>()(s.identity);
        for (std::int64_t v : {s.size, s.modificationSeconds, s.modificationNanoseconds, s.statusChangeSeconds,
                               s.statusChangeNanoseconds, static_cast<std::int64_t>(s.mode)})
            dravik::hashCombine(seed, std::hash<std::int64_t>()(v));
        return seed;
    }
};

#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/Hashing.h"

namespace dravik {

// One process that holds a deleted file open.
struct HeldFileHolder {
    std::int32_t pid = 0;
    std::string name;  // the process name when it was found

    bool operator==(const HeldFileHolder&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::HeldFileHolder> {
    std::size_t operator()(const dravik::HeldFileHolder& v) const noexcept {
        std::size_t seed = std::hash<std::int32_t>()(v.pid);
        dravik::hashCombine(seed, std::hash<std::string>()(v.name));
        return seed;
    }
};

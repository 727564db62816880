#pragma once

#include <cstdint>

namespace dravik {

// The in-app notice that free space on the startup volume is under the
// floor, published while it stays there. Not stored.
struct FreeSpaceFloorNotice {
    std::int64_t floorBytes = 0;
    std::int64_t freeBytes = 0;

    bool operator==(const FreeSpaceFloorNotice&) const = default;
};

}  // namespace dravik

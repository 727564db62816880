#pragma once

#include <cstdint>

namespace dravik {

// 64 MiB: two readings of one volume whose totals differ by at most this
// much belong to the same volume size (a larger step means it was resized
// or replaced), and a change of used or free space of at most this much is
// no change. Shared by the Disk Runway and the Story.
inline constexpr std::int64_t kStoryToleranceBytes = 67'108'864;

// Whether two volume totals are one volume size: both positive and at most
// the tolerance apart.
constexpr bool sameStoryVolumeSize(std::int64_t a, std::int64_t b) {
    // Both positive, so the difference cannot overflow.
    return a > 0 && b > 0 && (a > b ? a - b : b - a) <= kStoryToleranceBytes;
}

}  // namespace dravik

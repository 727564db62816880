#pragma once

#include <cstdint>

namespace dravik {

// 64 MiB: two readings of one volume whose totals differ by at most this
// much belong to the same volume size (a larger step means it was resized
// or replaced), and a change of used or free space of at most this much is
// no change. Shared by the Disk Runway and the Story.
inline constexpr std::int64_t kStoryToleranceBytes = 67'108'864;

}  // namespace dravik

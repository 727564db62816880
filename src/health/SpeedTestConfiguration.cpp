#include "health/SpeedTestConfiguration.h"

#include <algorithm>

namespace dravik {

namespace {
constexpr std::int64_t kMiB = 1'048'576;
}

std::optional<SpeedTestConfiguration> SpeedTestConfiguration::standard(std::int64_t available) {
    // Overflow-free for any available value: a negative one is simply too small.
    if (available < 768 * kMiB) return std::nullopt;
    const std::int64_t spare = available - 512 * kMiB;
    return SpeedTestConfiguration{
        .fileSize = std::min(spare / kMiB * kMiB, 1024 * kMiB),
        .sequentialBlock = 8 * kMiB,
        .randomBlock = 4096,
        .sequentialDuration = 4.0,
        .randomDuration = 3.0,
        .minimumWrite = 256 * kMiB,
        .longestWrite = 20.0,
        .minimumFree = 504 * kMiB,
    };
}

}  // namespace dravik

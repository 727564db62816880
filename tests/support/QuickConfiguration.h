#pragma once

#include <cstdint>

#include "health/SpeedTestConfiguration.h"

namespace dravik::test {

// A few milliseconds of real transfers on a 4 MiB file.
inline SpeedTestConfiguration quickConfiguration() {
    constexpr std::int64_t kMiB = 1'048'576;
    return {.fileSize = 4 * kMiB,
            .sequentialBlock = kMiB,
            .randomBlock = 4096,
            .sequentialDuration = 0.05,
            .randomDuration = 0.05,
            .minimumWrite = 4 * kMiB,
            .longestWrite = 1,
            .minimumFree = 0};
}

}  // namespace dravik::test

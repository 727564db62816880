#pragma once

#include <cstdint>
#include <optional>

namespace dravik {

// How one speed test runs. Sizes in bytes, durations in seconds. The caller
// keeps randomBlock > 0, sequentialBlock >= randomBlock and fileSize > 0.
struct SpeedTestConfiguration {
    std::int64_t fileSize = 0;         // the file grows to this; the sequential write wraps here
    std::int64_t sequentialBlock = 0;  // bytes per sequential transfer; the buffer's size
    std::int64_t randomBlock = 0;      // bytes per random transfer; the random offsets' alignment
    double sequentialDuration = 0;     // least time of the sequential write, exact time of the read
    double randomDuration = 0;         // time of each random phase
    std::int64_t minimumWrite = 0;     // bytes the sequential write reaches before it may end on time
    double longestWrite = 0;           // the sequential write ends after this whatever it reached
    std::int64_t minimumFree = 0;      // bytes that stay free while the test writes

    bool operator==(const SpeedTestConfiguration&) const = default;

    // The configuration for a volume with `available` bytes: a file of what
    // lies beyond 512 MiB (whole MiB, at most 1 GiB); none when that is
    // below 256 MiB.
    static std::optional<SpeedTestConfiguration> standard(std::int64_t available);
};

}  // namespace dravik

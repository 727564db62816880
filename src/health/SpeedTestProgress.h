#pragma once

#include <array>
#include <map>
#include <optional>

namespace dravik {

// The four phases of a speed test, in the order they run.
enum class SpeedTestStep { sequentialWrite = 0, sequentialRead = 1, randomRead = 2, randomWrite = 3 };

inline constexpr std::array kSpeedTestSteps{SpeedTestStep::sequentialWrite, SpeedTestStep::sequentialRead,
                                            SpeedTestStep::randomRead, SpeedTestStep::randomWrite};

// The step of a raw value; none outside 0…3.
inline std::optional<SpeedTestStep> speedTestStep(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<SpeedTestStep>(raw);
}

// Where a running speed test stands.
struct SpeedTestProgress {
    std::map<SpeedTestStep, double> measured;  // final bytes per second of each finished step
    SpeedTestStep step = SpeedTestStep::sequentialWrite;  // running now, or just finished
    double fraction = 0;        // progress of `step`, 0 to 1
    double bytesPerSecond = 0;  // bytes moved in `step` over its elapsed seconds

    bool operator==(const SpeedTestProgress&) const = default;
};

}  // namespace dravik

#pragma once

#include <cstdint>

#include "storage/DiskRunway.h"

namespace dravik {

// What the Disk Runway's widgets need of the application model: the
// forecast of the selected volume and the hand-off to Make Room. Main
// thread only.
class DiskRunwayPort {
public:
    virtual ~DiskRunwayPort() = default;
    virtual DiskRunway diskRunway() const = 0;
    // Opens Make Room asking for `goalBytes`, held within 1,000,000,000 to
    // 250,000,000,000 bytes.
    virtual void makeRoom(std::int64_t goalBytes) = 0;

    static constexpr std::int64_t kSmallestGoal = 1'000'000'000;
    static constexpr std::int64_t kLargestGoal = 250'000'000'000;
    static constexpr std::int64_t clampedGoal(std::int64_t goalBytes) {
        return goalBytes < kSmallestGoal ? kSmallestGoal : goalBytes > kLargestGoal ? kLargestGoal : goalBytes;
    }
};

}  // namespace dravik

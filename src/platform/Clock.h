#pragma once

#include <cstdint>
#include <stop_token>

#include "platform/Date.h"

namespace dravik {

// Wall time and the continuous clock (which keeps counting while the machine
// sleeps). Waits that must survive wall-clock changes sleep on the continuous
// clock. Implementations are safe to use from any thread.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Date now() const = 0;
    virtual std::uint64_t continuousNanoseconds() const = 0;
    // Blocks until the continuous clock reaches `deadline`; false when `stop`
    // was requested first.
    virtual bool sleepUntil(std::uint64_t deadline, std::stop_token stop) = 0;

    bool sleepFor(double seconds, std::stop_token stop);

    // The real clock: CLOCK_REALTIME and CLOCK_BOOTTIME.
    static Clock& system();
};

}  // namespace dravik

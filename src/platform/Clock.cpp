/*
 * Turns a relative wait into a continuous-clock deadline for sleepUntil; a zero, negative or NaN
 * wait gives the current reading.
 */
#include "platform/Clock.h"

#include <cmath>
#include <limits>

namespace dravik {

bool Clock::sleepFor(double seconds, std::stop_token stop) {
    std::uint64_t start = continuousNanoseconds();
    double ns = seconds * 1e9;
    std::uint64_t delta = 0;
    // Capping here keeps start + delta from wrapping round to an early deadline.
    if (ns >= static_cast<double>(std::numeric_limits<std::uint64_t>::max() - start)) {
        delta = std::numeric_limits<std::uint64_t>::max() - start;
    } else if (ns > 0) {
        delta = static_cast<std::uint64_t>(ns);
    }
    return sleepUntil(start + delta, std::move(stop));
}

}  // namespace dravik

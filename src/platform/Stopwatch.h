#pragma once

#include <cstdint>

namespace dravik {

// A clock for timing work: nanoseconds from an arbitrary start, never going
// back and standing still while the machine sleeps, so a suspend in the
// middle of a measurement does not count. Safe from any thread.
class Stopwatch {
public:
    virtual ~Stopwatch() = default;
    virtual std::uint64_t nanoseconds() = 0;

    // CLOCK_MONOTONIC.
    static Stopwatch& system();
};

}  // namespace dravik

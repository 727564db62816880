/*
 * Reads the monotonic clock as one nanosecond count: 2 s and 5 ns give 2,000,000,005. Setting the
 * wall clock doesn't make it jump.
 */
#include <time.h>

#include "platform/Stopwatch.h"

namespace dravik {
namespace {

class MonotonicStopwatch final : public Stopwatch {
public:
    std::uint64_t nanoseconds() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

}  // namespace

Stopwatch& Stopwatch::system() {
    static MonotonicStopwatch stopwatch;
    return stopwatch;
}

}  // namespace dravik

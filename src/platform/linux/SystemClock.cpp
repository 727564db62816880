#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace dravik {
namespace {

std::uint64_t bootTimeNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

class SystemClock final : public Clock {
public:
    Date now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return Date::fromUnix(ts.tv_sec, ts.tv_nsec);
    }

    std::uint64_t continuousNanoseconds() const override { return bootTimeNanoseconds(); }

    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override {
        // The condition variable waits on CLOCK_MONOTONIC, which stands still
        // during suspend; waking at least once a second re-reads the boot-time
        // clock so a wait that spans a sleep ends on time.
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        for (;;) {
            if (stop.stop_requested()) return false;
            std::uint64_t current = bootTimeNanoseconds();
            if (current >= deadline) return true;
            auto slice = std::chrono::nanoseconds(std::min<std::uint64_t>(deadline - current, 1000000000ULL));
            cv.wait_for(lock, stop, slice, [] { return false; });
        }
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace dravik

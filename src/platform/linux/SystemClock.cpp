#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

std::uint64_t bootTimeNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

// Without a boot-time timer: a condition variable waits on CLOCK_MONOTONIC,
// which stands still during suspend, so it wakes once a second to re-read
// the boot-time clock and end a wait that spans a sleep on time.
bool sleepInSlices(std::uint64_t deadline, const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    for (;;) {
        if (stop.stop_requested()) return false;
        const std::uint64_t current = bootTimeNanoseconds();
        if (current >= deadline) return true;
        auto slice = std::chrono::nanoseconds(std::min<std::uint64_t>(deadline - current, 1000000000ULL));
        cv.wait_for(lock, stop, slice, [] { return false; });
    }
}

class SystemClock final : public Clock {
public:
    Date now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return Date::fromUnix(ts.tv_sec, ts.tv_nsec);
    }

    std::uint64_t continuousNanoseconds() const override { return bootTimeNanoseconds(); }

    // One wake-up at the deadline, or at the stop: a boot-time timer counts
    // the time the machine sleeps, and an eventfd carries the stop.
    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override {
        if (stop.stop_requested()) return false;
        if (bootTimeNanoseconds() >= deadline) return true;
        Fd timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK));
        Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000ULL);
        at.it_value.tv_nsec = static_cast<long>(deadline % 1000000000ULL);
        if (!timer || !wake || ::timerfd_settime(timer.get(), TFD_TIMER_ABSTIME, &at, nullptr) != 0)
            return sleepInSlices(deadline, stop);
        const std::stop_callback onStop(stop, [fd = wake.get()] {
            const std::uint64_t one = 1;
            while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
            }
        });
        for (;;) {
            pollfd fds[2] = {{timer.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return sleepInSlices(deadline, stop);
            // A clock may reach the deadline and the stop at once: the stop wins.
            if (stop.stop_requested()) return false;
            if (bootTimeNanoseconds() >= deadline) return true;
        }
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace dravik

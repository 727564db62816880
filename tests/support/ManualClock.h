#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace dravik::test {

// A clock that moves only when a test advances it. Both the wall clock and
// the continuous clock move together unless the test sets the wall clock.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date::since1970(1'800'000'000.0), std::uint64_t continuousStart = 1'000'000'000'000ULL);

    Date now() const override;
    std::uint64_t continuousNanoseconds() const override;
    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override;

    // Both return once every thread asleep on the clock has looked at the
    // new time: it has woken, or gone back to sleep for good reason.
    void advance(double seconds);
    void setNow(Date wall);  // wall clock only (a clock change)
    // Blocks until at least `count` threads are asleep in sleepUntil().
    void waitForSleepers(int count);
    int sleepers() const;

private:
    template <typename Change>
    void change(Change&& apply);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Date m_wall;
    std::uint64_t m_continuous;
    int m_sleepers = 0;
    std::uint64_t m_changes = 0;  // how often the time was changed
    int m_yetToLook = 0;          // sleepers that have not seen the last change
};

}  // namespace dravik::test

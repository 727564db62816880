/*
 * Holds a wall time and a continuous counter that move only when a test changes them. A change
 * wakes the sleepers and returns only after each one has checked its deadline against the new
 * time, so a test can act on the result at once. All state is shared under one mutex and one
 * condition variable.
 */
#include "ManualClock.h"

namespace dravik::test {

ManualClock::ManualClock(Date start, std::uint64_t continuousStart) : m_wall(start), m_continuous(continuousStart) {}

Date ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_wall;
}

std::uint64_t ManualClock::continuousNanoseconds() const {
    std::lock_guard lock(m_mutex);
    return m_continuous;
}

bool ManualClock::sleepUntil(std::uint64_t deadline, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    ++m_sleepers;
    m_changed.notify_all();
    std::uint64_t seen = m_changes;
    auto look = [&] {
        // Spurious wakeups and other notifications must not count, or change() would return early.
        if (seen == m_changes) return;
        seen = m_changes;
        --m_yetToLook;
        m_changed.notify_all();
    };
    bool reached = m_changed.wait(lock, stop, [&] {
        look();
        return m_continuous >= deadline;
    });
    look();
    --m_sleepers;
    m_changed.notify_all();
    return reached;
}

template <typename Change>
void ManualClock::change(Change&& apply) {
    std::unique_lock lock(m_mutex);
    apply();
    ++m_changes;
    m_yetToLook = m_sleepers;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_yetToLook == 0; });
}

void ManualClock::advance(double seconds) {
    change([&] {
        m_wall = m_wall + seconds;
        // advance(1.5) adds 1500000000; a negative step moves only the wall time back.
        if (seconds > 0) m_continuous += static_cast<std::uint64_t>(seconds * 1e9);
    });
}

void ManualClock::setNow(Date wall) {
    change([&] { m_wall = wall; });
}

void ManualClock::waitForSleepers(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_sleepers >= count; });
}

int ManualClock::sleepers() const {
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

}  // namespace dravik::test

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/IdleConditions.h"

namespace dravik::test {

// Idle or not as the test sets it; counts the checks, from any thread.
class FakeIdleConditions final : public IdleConditions {
public:
    explicit FakeIdleConditions(bool idle = false) : m_idle(idle) {}

    bool isIdle() override {
        std::lock_guard lock(m_mutex);
        ++m_checks;
        m_checked.notify_all();
        return m_idle;
    }

    void setIdle(bool idle) {
        std::lock_guard lock(m_mutex);
        m_idle = idle;
    }
    int checks() const {
        std::lock_guard lock(m_mutex);
        return m_checks;
    }
    // Blocks until at least `count` checks were made; false when they did
    // not come within `limit`, a bound for a broken test, not a timing.
    bool waitForChecks(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(m_mutex);
        return m_checked.wait_for(lock, limit, [&] { return m_checks >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_checked;
    bool m_idle;
    int m_checks = 0;
};

}  // namespace dravik::test

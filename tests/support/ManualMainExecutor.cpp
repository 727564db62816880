/*
 * Queues jobs under a mutex and runs them on whichever thread calls a run method. runOne() and
 * runNewest() take from opposite ends of the queue through runEnd(), while runUntilIdle()
 * alternates draining with short waits on the condition that post() signals.
 */
#include "ManualMainExecutor.h"

namespace dravik::test {

void ManualMainExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_all();
}

bool ManualMainExecutor::waitForJob(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_posted.wait_for(lock, limit, [&] { return !m_jobs.empty(); });
}

bool ManualMainExecutor::runOne() { return runEnd(false); }

bool ManualMainExecutor::runNewest() { return runEnd(true); }

bool ManualMainExecutor::runEnd(bool newest) {
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty()) return false;
        job = std::move(newest ? m_jobs.back() : m_jobs.front());
        if (newest)
            m_jobs.pop_back();
        else
            m_jobs.pop_front();
    }
    // The lock is released by now, so the job can post() more work without deadlocking.
    job();
    return true;
}

int ManualMainExecutor::runPending() {
    int ran = 0;
    while (runOne()) ++ran;
    return ran;
}

std::size_t ManualMainExecutor::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

}  // namespace dravik::test

namespace dravik::test {

bool ManualMainExecutor::runUntilIdle(const std::function<bool()>& busy, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        runPending();
        // With busy() asked first, a thread that posts its result before it stops being busy
        // cannot slip a job in unnoticed between the two checks.
        if (!busy() && pendingCount() == 0) return true;
        // The 20 ms cap makes the loop ask busy() again even when the work ends without posting.
        waitForJob(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace dravik::test

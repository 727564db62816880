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

bool ManualMainExecutor::runOne() {
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty()) return false;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    job();
    return true;
}

bool ManualMainExecutor::runNewest() {
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty()) return false;
        job = std::move(m_jobs.back());
        m_jobs.pop_back();
    }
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
        if (!busy() && pendingCount() == 0) return true;
        waitForJob(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace dravik::test

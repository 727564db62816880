#include "ManualMainExecutor.h"

namespace dravik::test {

void ManualMainExecutor::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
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

/*
 * Runs posted jobs on a fixed set of threads, taken from the front of one queue. The mutex guards
 * the queue and the stop flag and is released before a job runs, so a job may itself post more or
 * help through runOneQueued().
 */
#include "platform/WorkerPool.h"

#include "platform/SystemInfo.h"

namespace dravik {

WorkerPool::WorkerPool(std::size_t threads) {
    if (threads == 0) threads = 1;
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so a worker about to sleep cannot miss it.
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::max<std::size_t>(2, availableProcessorCount()));
    return pool;
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool WorkerPool::runOneQueued() {
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return false;
        job = std::move(m_queue.front());
        m_queue.pop_front();
    }
    job();
    return true;
}

void WorkerPool::workerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;  // stopping and drained
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A job given straight to post() must not throw here, as that would end the process;
        // submit() stores the exception in the future.
        job();
    }
}

}  // namespace dravik

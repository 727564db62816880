#include "platform/SerialExecutor.h"

#include <utility>

namespace dravik {

// Shared between the executor and the pool job that drains it, so that a
// queued drain outlives the executor.
struct SerialExecutor::Queue {
    explicit Queue(WorkerPool& p) : pool(p) {}
    WorkerPool& pool;
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;  // guarded by mutex
    bool scheduled = false;                  // a drain is queued or running; guarded by mutex
};

namespace {
// The queue whose job the calling thread is running, if any.
thread_local const void* tCurrentQueue = nullptr;
}  // namespace

SerialExecutor::SerialExecutor(WorkerPool& pool) : m_pool(pool), m_queue(std::make_shared<Queue>(pool)) {}

WorkerPool& SerialExecutor::sharedPool() {
    static WorkerPool pool(2);
    return pool;
}

void SerialExecutor::post(std::function<void()> job) {
    bool schedule = false;
    {
        std::lock_guard guard(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
        schedule = !std::exchange(m_queue->scheduled, true);
    }
    if (schedule) m_pool.post([queue = m_queue] { drain(queue); });
}

bool SerialExecutor::isCurrent() const { return tCurrentQueue == m_queue.get(); }

// Runs one job, then hands the rest back to the pool as a new drain, so that
// executors sharing the pool take turns.
void SerialExecutor::drain(const std::shared_ptr<Queue>& queue) {
    std::function<void()> job;
    {
        std::lock_guard guard(queue->mutex);
        job = std::move(queue->jobs.front());
        queue->jobs.pop_front();
    }
    // Jobs report their failures through what they capture (submit's
    // future); one that throws anyway ends the process as any pool job
    // would, rather than going unseen.
    const void* outer = std::exchange(tCurrentQueue, queue.get());
    job();
    tCurrentQueue = outer;
    bool more = false;
    {
        std::lock_guard guard(queue->mutex);
        more = !queue->jobs.empty();
        if (!more) queue->scheduled = false;
    }
    if (more) queue->pool.post([queue] { drain(queue); });
}

}  // namespace dravik

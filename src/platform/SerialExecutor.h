#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/WorkerPool.h"

namespace dravik {

// Runs the jobs posted to it one at a time, in the order they were posted,
// on the threads of a shared pool: the stand-in for an actor's executor.
// Any number of executors share the pool's few threads; no thread is held
// while an executor has nothing to do. Jobs may be posted from any thread,
// also from a job of this executor (it then runs after the current one).
// A queued job keeps only what it captures alive: the executor itself may
// be destroyed while jobs of it are still queued or running.
class SerialExecutor {
public:
    explicit SerialExecutor(WorkerPool& pool = sharedPool());
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // The small pool every executor runs on unless given another: two
    // threads, so that long builds of one executor never starve the rest.
    static WorkerPool& sharedPool();

    void post(std::function<void()> job);

    template <class F>
    auto submit(F&& f) -> std::future<std::invoke_result_t<F>> {
        return postForResult([this](std::function<void()> job) { post(std::move(job)); }, std::forward<F>(f));
    }

    // Whether the calling thread is running a job of this executor now.
    bool isCurrent() const;

private:
    struct Queue;
    static void drain(const std::shared_ptr<Queue>& queue);

    WorkerPool& m_pool;
    std::shared_ptr<Queue> m_queue;
};

}  // namespace dravik

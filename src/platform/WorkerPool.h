#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace dravik {

// Posts `f` as a job through `post` and gives the future of its result (or
// of what it throws): the submit() of the pool and of the serial executors.
template <class Post, class F>
auto postForResult(Post&& post, F&& f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future;
}

// A fixed set of threads working through one queue. Work that fans out (for
// example measuring the subfolders of an item) submits jobs here instead of
// starting a thread per job. A thread that waits for its own jobs should wait
// with waitHelping(), which runs queued jobs meanwhile, so nested fan-outs
// cannot starve the pool.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // runs what is queued, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // One pool for the process, sized to the CPUs this process may use.
    static WorkerPool& shared();

    std::size_t threadCount() const { return m_threads.size(); }

    void post(std::function<void()> job);

    template <class F>
    auto submit(F&& f) -> std::future<std::invoke_result_t<F>> {
        return postForResult([this](std::function<void()> job) { post(std::move(job)); }, std::forward<F>(f));
    }

    // Waits for `future`, running queued jobs on this thread while it is not ready.
    template <class T>
    T waitHelping(std::future<T>& future) {
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            if (!runOneQueued()) future.wait_for(std::chrono::milliseconds(1));
        }
        return future.get();
    }

    // Runs one queued job on the calling thread; false when the queue was empty.
    bool runOneQueued();

private:
    void workerLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace dravik

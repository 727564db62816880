/*
 * Checks executors that share a pool of worker threads while each runs its own jobs in turn. Jobs
 * go in through post, or through submit when the caller needs a result or has to wait. Both tests
 * use the returned futures to know when the queued work is done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SerialExecutor.h"

namespace dravik {
namespace {

// Several executors on one pool, fed from several threads at once: each runs
// its jobs one at a time and in the order each thread posted them.
TEST(SerialExecutor, RunsEachExecutorsJobsOneAtATimeInPostedOrder) {
    WorkerPool pool(4);
    constexpr int kExecutors = 3, kPosters = 4, kJobs = 200;
    struct Log {
        std::unique_ptr<SerialExecutor> executor;
        std::atomic<int> running = 0;
        std::atomic<bool> overlapped = false;
        std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(kPosters);  // touched only by its jobs
    };
    // The entries hold atomics and cannot be moved, so the vector gets its full size at once and
    // does not grow.
    std::vector<Log> logs(kExecutors);
    for (auto& log : logs) log.executor = std::make_unique<SerialExecutor>(pool);

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int j = 0; j < kJobs; ++j)
                for (auto& log : logs)
                    log.executor->post([&log, p, j] {
                        // A value other than 0 before the increment means another job of this
                        // executor is still running.
                        if (log.running.fetch_add(1) != 0) log.overlapped = true;
                        EXPECT_TRUE(log.executor->isCurrent());
                        log.seen[p].push_back(j);
                        log.running.fetch_sub(1);
                    });
        });
    for (auto& t : posters) t.join();
    // The posters have been joined, so this empty job queues behind all 800 jobs of its executor.
    for (auto& log : logs) log.executor->submit([] {}).get();  // after every job posted before

    std::vector<int> expected(kJobs);
    for (int j = 0; j < kJobs; ++j) expected[j] = j;
    for (auto& log : logs) {
        EXPECT_FALSE(log.overlapped);
        for (const auto& seen : log.seen) EXPECT_EQ(seen, expected);
        EXPECT_FALSE(log.executor->isCurrent());
    }
}

TEST(SerialExecutor, QueuedJobsStillRunAfterTheExecutorIsGoneAndFailuresReachTheFuture) {
    WorkerPool pool(1);
    std::promise<void> release;
    std::future<int> later;
    std::future<void> failing;
    {
        SerialExecutor executor(pool);
        // Holds the pool's only worker, so the next two jobs are still queued when the executor
        // goes away.
        executor.post([gate = release.get_future().share()] { gate.wait(); });
        failing = executor.submit([] { throw std::runtime_error("no"); });
        later = executor.submit([] { return 7; });
    }
    // Opened only after the executor is destroyed: a destructor that waited for its jobs would
    // block forever.
    release.set_value();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(later.get(), 7);
}

}  // namespace
}  // namespace dravik

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "platform/WorkerPool.h"

namespace dravik {
namespace {

// Sums 1..n by fanning out one job per number, each of which fans out again;
// with waitHelping the waiting jobs run the queue themselves, so even a
// single thread finishes.
int fanOut(WorkerPool& pool, int n, int depth) {
    if (depth == 0) return n;
    std::vector<std::future<int>> parts;
    for (int i = 1; i <= n; ++i) parts.push_back(pool.submit([&pool, i, depth] { return fanOut(pool, i, depth - 1); }));
    int sum = 0;
    for (auto& part : parts) sum += pool.waitHelping(part);
    return sum;
}

TEST(WorkerPool, NestedFanOutFinishesEvenOnOneThread) {
    for (std::size_t threads : {1u, 3u}) {
        WorkerPool pool(threads);
        auto top = pool.submit([&pool] { return fanOut(pool, 6, 2); });
        EXPECT_EQ(pool.waitHelping(top), 56) << threads;  // sum over i of i(i+1)/2
    }
}

TEST(WorkerPool, ResultsAndErrorsComeBackThroughTheFuture) {
    WorkerPool pool(2);
    auto ok = pool.submit([] { return 42; });
    auto failing = pool.submit([]() -> int { throw std::runtime_error("no"); });
    EXPECT_EQ(pool.waitHelping(ok), 42);
    EXPECT_THROW(pool.waitHelping(failing), std::runtime_error);
    EXPECT_GE(WorkerPool::shared().threadCount(), 2u);
}

TEST(WorkerPool, DestructionRunsWhatIsQueued) {
    std::atomic<int> ran{0};
    {
        WorkerPool pool(1);
        for (int i = 0; i < 100; ++i) pool.post([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace dravik

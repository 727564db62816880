/*
 * Checks that jobs posted from several threads run on the main thread in each poster's own order,
 * and that detaching drops both waiting and later jobs. Posted jobs run when the test turns Qt's
 * event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <thread>
#include <vector>

#include "ProcessProbe.h"
#include "app/QtMainExecutor.h"

namespace dravik {
namespace {

TEST(QtMainExecutor, JobsFromManyThreadsRunOnTheMainThreadEachInTheOrderPosted) {
    constexpr int kThreads = 4;
    constexpr int kJobs = 200;
    QtMainExecutor executor;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> ran(kThreads);  // touched on the main thread only
    bool everyJobOnTheMainThread = true;
    {
        // Each jthread joins at the end of this block, so all 4 × 200 = 800 jobs are posted before
        // the loop below starts counting.
        std::vector<std::jthread> posters;
        for (int thread = 0; thread < kThreads; ++thread)
            posters.emplace_back([&, thread] {
                for (int job = 0; job < kJobs; ++job)
                    executor.post([&, thread, job] {
                        everyJobOnTheMainThread = everyJobOnTheMainThread && std::this_thread::get_id() == mainThread;
                        ran[thread].push_back(job);
                    });
            });
    }
    ASSERT_TRUE(test::eventually([&] {
        QCoreApplication::processEvents();
        std::size_t count = 0;
        for (const auto& jobs : ran) count += jobs.size();
        return count == kThreads * kJobs;
    }));
    EXPECT_TRUE(everyJobOnTheMainThread);
    // Order is checked within one thread's list only, since jobs of different threads may
    // interleave.
    for (const auto& jobs : ran)
        for (int job = 0; job < kJobs; ++job) EXPECT_EQ(jobs[job], job);
}

TEST(QtMainExecutor, OnceDetachedNothingRunsAndEveryWaitingJobIsLetGo) {
    QtMainExecutor executor;
    auto held = std::make_shared<int>(0);
    bool ran = false;
    executor.post([held, &ran] { ran = true; });
    executor.detach();
    // A stored job holds a second reference, so a count of 1 shows that its closure was destroyed
    // and not just skipped.
    EXPECT_EQ(held.use_count(), 1) << "a waiting job is let go at once";
    executor.post([held, &ran] { ran = true; });
    EXPECT_EQ(held.use_count(), 1) << "a job posted after detaching is dropped";
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace dravik

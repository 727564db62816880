/*
 * Checks the ways a task in a TaskGroup comes to its end: through its slot, through the group, or
 * by failing. start returns a slot that stops its task when cancelled, replaced or dropped, while
 * launch leaves the task to the group alone. Latches make sure that a task is running before it is
 * stopped, and waitUntilIdle comes before the locals that tasks refer to go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>

#include "platform/BackgroundTask.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

// Work that waits until it is asked to stop, as a long scan would.
auto untilStopped(std::latch& started) {
    // Nothing ever notifies the condition variable and the predicate stays false, so only the stop
    // token ends the wait. The lambda keeps a reference to the latch, which must outlive the task.
    return [&](std::stop_token stop) {
        started.count_down();
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        cv.wait(lock, stop, [] { return false; });
        throwIfStopped(stop);
    };
}

TEST(BackgroundTask, CancellingOrDroppingASlotStopsItsTaskWithoutWaiting) {
    TaskGroup group;
    std::latch firstStarted(1), secondStarted(1);
    BackgroundTask slot = group.start(untilStopped(firstStarted));
    firstStarted.wait();
    EXPECT_TRUE(slot.isRunning());

    // Replacing the slot stops the first task; the second goes on.
    slot = group.start(untilStopped(secondStarted));
    secondStarted.wait();
    EXPECT_TRUE(slot.isRunning());

    slot.cancel();
    slot.wait();
    EXPECT_FALSE(slot.isRunning());
    group.waitUntilIdle();
    EXPECT_EQ(group.runningCount(), 0u);
}

TEST(BackgroundTask, TheGroupStopsTasksThatNoSlotKeeps) {
    TaskGroup group;
    std::latch started(3);
    for (int i = 0; i < 3; ++i) group.launch(untilStopped(started));  // in no slot: they run on
    started.wait();
    EXPECT_EQ(group.runningCount(), 3u);
    group.cancelAll();
    group.waitUntilIdle();
    EXPECT_EQ(group.runningCount(), 0u);
}

TEST(BackgroundTask, ATaskMayDropItsOwnSlotAndAnEmptySlotIsHarmless) {
    TaskGroup group;
    std::optional<BackgroundTask> holder;
    // stored keeps the task from touching holder until emplace has finished on the test's thread.
    std::latch stored(1), done(1);
    holder.emplace(group.start([&](std::stop_token) {
        stored.wait();
        // Runs on the very task that the slot belongs to, so dropping a slot must not wait for its
        // task: it would wait for itself.
        holder.reset();  // as a model clearing its task when the result arrives
        done.count_down();
    }));
    stored.count_down();
    done.wait();
    group.waitUntilIdle();
    EXPECT_FALSE(holder);

    BackgroundTask empty;
    empty.cancel();
    empty.wait();
    EXPECT_FALSE(empty.isRunning());
}

TEST(BackgroundTaskDeathTest, AFailureOtherThanCancellationIsNeverSwallowed) {
    // This style starts the test program afresh for the dying child instead of going on from a
    // bare fork, which is unreliable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TaskGroup group;
            group.launch([](std::stop_token) { throw std::runtime_error("the disk went away"); });
            group.waitUntilIdle();
        },
        "");
}

}  // namespace
}  // namespace dravik

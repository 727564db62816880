#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>

#include "platform/TaskHandle.h"

namespace dravik {
namespace {

// Work that runs until it is asked to stop, as a long scan would.
std::function<void(std::stop_token)> untilStopped(std::atomic<bool>& started, std::atomic<bool>& stopped) {
    return [&](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested()) std::this_thread::yield();
        stopped = true;
    };
}

TEST(TaskHandle, KeepsItsGenerationAndStopsAndWaitsWhenDropped) {
    std::atomic<bool> started{false}, stopped{false};
    {
        TaskHandle handle(7, untilStopped(started, stopped));
        EXPECT_EQ(handle.generation(), 7u);
        EXPECT_TRUE(handle.isActive());
        while (!started) std::this_thread::yield();
    }
    EXPECT_TRUE(stopped);  // the destructor asked it to stop and waited
}

TEST(TaskHandle, ReplacingAHandleStopsThePreviousWork) {
    std::atomic<bool> firstStarted{false}, firstStopped{false}, secondStarted{false}, secondStopped{false};
    TaskHandle handle(1, untilStopped(firstStarted, firstStopped));
    handle = TaskHandle(2, untilStopped(secondStarted, secondStopped));
    EXPECT_TRUE(firstStopped);
    EXPECT_EQ(handle.generation(), 2u);
    handle.cancel();
    handle.wait();
    EXPECT_TRUE(secondStopped);
    EXPECT_FALSE(handle.isActive());
    handle.stopAndWait();  // harmless once finished
}

TEST(TaskHandle, WorkMayDropItsOwnHandle) {
    std::optional<TaskHandle> holder;
    std::latch stored(1), done(1);
    holder.emplace(3, [&](std::stop_token) {
        stored.wait();
        holder.reset();  // as a model clearing its task when the result arrives
        done.count_down();
    });
    stored.count_down();
    done.wait();
    EXPECT_FALSE(holder);
}

}  // namespace
}  // namespace dravik

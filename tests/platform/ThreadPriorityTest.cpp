/*
 * Checks that lowering the priority for background work adds 10 to the nice value, stops at 19 and
 * stays within the thread that asked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/ThreadPriority.h"

namespace dravik {
namespace {

TEST(ThreadPriorityTest, BackgroundWorkLowersOnlyTheCallingThread) {
    const ThreadPriority before = ThreadPriority::ofCurrentThread();
    ThreadPriority lowered, lowerAgain;
    // The work runs on a thread of its own because an unprivileged thread usually can't lower its
    // nice value again.
    std::thread([&] {
        ThreadPriority::lowerCurrentThreadForBackgroundWork();
        lowered = ThreadPriority::ofCurrentThread();
        ThreadPriority::lowerCurrentThreadForBackgroundWork();
        lowerAgain = ThreadPriority::ofCurrentThread();
    }).join();
    EXPECT_EQ(lowered, (ThreadPriority{std::min(before.nice + 10, 19), 2, 7}));
    // From nice 0 the calls give 10, then 19 rather than 20.
    EXPECT_EQ(lowerAgain.nice, std::min(before.nice + 20, 19));
    EXPECT_EQ(ThreadPriority::ofCurrentThread(), before);
}

}  // namespace
}  // namespace dravik

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {
namespace {

struct AlarmFixture {
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    // The alarms' waits, so that a test can know every wait has ended and
    // so posted whatever it was going to post.
    TaskGroup waits;
    int runs = 0;

    MainThreadAlarm in(double seconds) {
        return MainThreadAlarm::after(executor, clock, seconds, [this] { ++runs; }, waits);
    }
    // Runs main-thread jobs as they come until `count` jobs of alarms have
    // run (a cancelled alarm may still post one that then does nothing).
    bool runUntil(int count) {
        while (runs < count) {
            if (!executor->waitForJob()) return false;
            executor->runPending();
        }
        return true;
    }
};

TEST(MainThreadAlarm, RunsItsJobOnTheMainThreadOnceTheContinuousClockReachesTheDeadline) {
    AlarmFixture f;
    MainThreadAlarm alarm = f.in(5);
    f.clock->waitForSleepers(1);
    f.clock->setNow(f.clock->now() + 3600);  // a wall-clock change moves nothing
    f.clock->advance(4.9);
    f.clock->waitForSleepers(1);
    EXPECT_EQ(f.executor->runPending(), 0);
    EXPECT_TRUE(alarm.isPending());

    f.clock->advance(0.1);
    ASSERT_TRUE(f.executor->waitForJob());
    EXPECT_EQ(f.runs, 0) << "only the main thread runs the job";
    f.executor->runPending();
    EXPECT_EQ(f.runs, 1);
    EXPECT_FALSE(alarm.isPending());
}

TEST(MainThreadAlarm, ACancelledOrDroppedAlarmNeverRunsEvenWhenItsJobWasPosted) {
    AlarmFixture f;
    {
        MainThreadAlarm early = f.in(5);
        f.clock->waitForSleepers(1);
        early.cancel();
        EXPECT_FALSE(early.isPending());
        MainThreadAlarm posted = f.in(1);
        f.clock->advance(1);
        ASSERT_TRUE(f.executor->waitForJob());
        // `posted` is dropped here with its job already queued.
    }
    f.clock->advance(10);
    // Past both deadlines, with both waits ended: a job either would have
    // posted is queued by now.
    f.waits.waitUntilIdle();
    f.executor->runPending();
    EXPECT_EQ(f.runs, 0);

    // Replacing an armed alarm cancels the one it held.
    MainThreadAlarm slot = f.in(2);
    slot = f.in(3);
    f.clock->advance(2);
    f.clock->waitForSleepers(1);
    f.executor->runPending();
    EXPECT_EQ(f.runs, 0);
    f.clock->advance(1);
    EXPECT_TRUE(f.runUntil(1));
    f.waits.waitUntilIdle();
    f.executor->runPending();
    EXPECT_EQ(f.runs, 1) << "the replaced alarm ran too";
}

TEST(MainThreadAlarm, ADelayInThePastOrNotANumberIsDueAtOnce) {
    for (double seconds : {-5.0, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        AlarmFixture f;
        MainThreadAlarm alarm = f.in(seconds);
        ASSERT_TRUE(f.executor->waitForJob()) << seconds;
        f.executor->runPending();
        EXPECT_EQ(f.runs, 1) << seconds;
    }
}

}  // namespace
}  // namespace dravik

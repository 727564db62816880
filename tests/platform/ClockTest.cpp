/*
 * Checks how sleeps end, on a clock that the test moves by hand and on the system's own. Deadlines
 * lie on the continuous clock, apart from the wall clock; a sleep gives true when its deadline is
 * reached and false when a stop cuts it short. One thread sleeps while another moves the time or
 * requests the stop, after waiting until the sleeper is really asleep.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ManualClock.h"
#include "ThreadState.h"
#include "platform/Clock.h"

namespace dravik {
namespace {

TEST(ManualClock, SleepersWakeWhenTheContinuousClockReachesTheirDeadline) {
    test::ManualClock clock;
    const std::uint64_t deadline = clock.continuousNanoseconds() + 10'000'000'000ULL;
    std::atomic<int> result{-1};
    std::thread sleeper([&] { result = clock.sleepUntil(deadline, {}) ? 1 : 0; });
    clock.waitForSleepers(1);
    clock.setNow(Date::since1970(0));  // a wall-clock change wakes nobody
    clock.advance(9.5);  // returns once the sleeper has looked at the new time
    EXPECT_EQ(clock.sleepers(), 1);
    EXPECT_EQ(result, -1);
    // 9.5 and 0.5 seconds make up the 10 of the deadline. The wall clock, set to 0 above, moves
    // along and ends at 10.
    clock.advance(0.5);
    sleeper.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(clock.now(), Date::since1970(10));
}

TEST(ManualClock, AStopRequestEndsTheSleepWithFalse) {
    test::ManualClock clock;
    std::stop_source stop;
    std::atomic<int> result{-1};
    std::thread sleeper([&] { result = clock.sleepFor(3600, stop.get_token()) ? 1 : 0; });
    clock.waitForSleepers(1);
    stop.request_stop();
    sleeper.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(clock.sleepUntil(clock.continuousNanoseconds(), stop.get_token()));  // already due wins
}

TEST(SystemClock, SleepsOnTheContinuousClockAndWakesOnStop) {
    Clock& clock = Clock::system();
    EXPECT_LT(std::fabs(clock.now() - Date::now()), 5.0);
    const std::uint64_t before = clock.continuousNanoseconds();
    EXPECT_TRUE(clock.sleepFor(0.05, {}));
    EXPECT_GE(clock.continuousNanoseconds() - before, 50'000'000u);
    EXPECT_TRUE(clock.sleepUntil(0, {}));

    std::stop_source stop;
    // Taken here because this thread is the one that sleeps; inside the lambda it would be the
    // stopper's own.
    const pid_t sleeper = test::currentThreadID();
    std::thread stopper([&] {
        EXPECT_TRUE(test::waitUntilAsleep(sleeper));
        stop.request_stop();
    });
    EXPECT_FALSE(clock.sleepFor(3600, stop.get_token()));
    EXPECT_TRUE(stop.stop_requested()) << "asleep until the stop";
    stopper.join();
    EXPECT_TRUE(clock.sleepFor(std::nan(""), {}));  // nonsense durations do not hang
}

}  // namespace
}  // namespace dravik

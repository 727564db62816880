/*
 * Checks when a new idle map is due and how the scheduler's job sleeps, defers and posts its run.
 * The table cases call the static rule directly with a stored checkpoint, the present storage and
 * a time. The scheduler cases drive a running job with a manual clock: a test advances the clock,
 * waits for the job's idle check and its next sleep, then reads the recorded deadlines and drains
 * the main executor by hand. A deadline read before that wait could still be the previous one.
 */
#include "storage/IdleStoryMapScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "FakeIdleConditions.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingSystemLog.h"
#include "StoryFixtures.h"

namespace dravik {
namespace {

using test::kGB;
using test::kStoryStart;

// Sizes are given as total and used; the test turns used into free space by subtraction. A
// negative used value therefore gives more free than total: a total of 1,000 GB with -400 GB used
// becomes 1,400 GB free.
struct DueCase {
    const char* name;
    double elapsed;
    std::int64_t totalThen;
    std::int64_t usedThen;
    std::int64_t totalNow;
    std::int64_t usedNow;
    bool due;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of DueCase.
void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class IdleStoryMapDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(IdleStoryMapDue, FollowsAgeAndUsedSpace) {
    const DueCase& c = GetParam();
    const StorageStoryCheckpoint lastMap({
        .id = "map:vol-A:1:13:full:1800000000000",
        .capturedAt = kStoryStart,
        .volumeID = "vol-A",
        .source = StorageStorySource::diskMap,
        .storage = {c.totalThen, c.totalThen - c.usedThen},
    });
    EXPECT_EQ(IdleStoryMapScheduler::isDue(lastMap, {c.totalNow, c.totalNow - c.usedNow}, kStoryStart + c.elapsed),
              c.due);
}

constexpr std::int64_t kTotal = 1'000 * kGB;
constexpr std::int64_t kUsed = 400 * kGB;

// Neighbouring cases probe both sides of a limit. Age alone is enough from 21,600 s; a change of
// used space by 5 GB in either direction counts from 1,800 s, provided the total moved by at most
// 67,108,864 bytes. At 1,799 s even 100 GB more is too soon.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleStoryMapDue,
    ::testing::Values(
        DueCase{"SixHoursOld", 21'600, kTotal, kUsed, kTotal, kUsed, true},
        DueCase{"JustUnderSixHours", 21'599, kTotal, kUsed, kTotal, kUsed, false},
        DueCase{"SixHoursOldOnAResizedVolume", 21'600, kTotal, kUsed, 2 * kTotal, kUsed, true},
        DueCase{"UsedGrewBy5GB", 1'800, kTotal, kUsed, kTotal, kUsed + 5 * kGB, true},
        DueCase{"UsedGrewByOneByteLess", 1'800, kTotal, kUsed, kTotal, kUsed + 5 * kGB - 1, false},
        DueCase{"UsedShrankBy5GB", 1'800, kTotal, kUsed, kTotal, kUsed - 5 * kGB, true},
        DueCase{"TooSoonWhateverTheChange", 1'799, kTotal, kUsed, kTotal, kUsed + 100 * kGB, false},
        DueCase{"MapFromTheFuture", -3'600, kTotal, kUsed, kTotal, kUsed + 100 * kGB, false},
        DueCase{"TotalMovedPastTheTolerance", 1'800, kTotal, kUsed, kTotal + 67'108'865, kUsed + 5 * kGB, false},
        DueCase{"TotalMovedWithinTheTolerance", 1'800, kTotal, kUsed, kTotal + 67'108'864, kUsed + 5 * kGB, true},
        DueCase{"NoTotalThen", 1'800, 0, -kUsed, kTotal, kUsed, false},
        // More free than total (a damaged record) counts as nothing used.
        DueCase{"FreeAboveTotal", 1'800, kTotal, -kUsed, kTotal, 5 * kGB, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The manual clock, with every deadline the job sleeps towards kept.
class DeadlineRecordingClock final : public Clock {
public:
    explicit DeadlineRecordingClock(test::ManualClock& clock) : m_clock(clock) {}
    Date now() const override { return m_clock.now(); }
    std::uint64_t continuousNanoseconds() const override { return m_clock.continuousNanoseconds(); }
    // Records before sleeping, so a deadline is already listed when its sleep begins. The lock is
    // released first; held through the sleep, it would block deadlines() until the job woke.
    bool sleepUntil(std::uint64_t deadline, std::stop_token stop) override {
        {
            std::lock_guard lock(m_mutex);
            m_deadlines.push_back(deadline);
        }
        return m_clock.sleepUntil(deadline, std::move(stop));
    }
    std::vector<std::uint64_t> deadlines() const {
        std::lock_guard lock(m_mutex);
        return m_deadlines;
    }

private:
    test::ManualClock& m_clock;
    mutable std::mutex m_mutex;
    std::vector<std::uint64_t> m_deadlines;
};

class IdleStoryMapSchedulerTest : public ::testing::Test {
protected:
    std::uint64_t secondsAfterStart(double seconds) const {
        return m_start + static_cast<std::uint64_t>(seconds * 1e9);
    }
    // Moves the clock on and waits until the job has made its `checks`-th
    // idle check and gone back to sleep.
    void wake(double seconds, int checks) {
        manual.advance(seconds);
        // Waiting for the check comes before waiting for the sleeper: until the check is made, the
        // sleeper counted could still be the one from before the advance.
        ASSERT_TRUE(conditions.waitForChecks(checks));
        manual.waitForSleepers(1);
    }

    test::ManualClock manual;
    DeadlineRecordingClock clock{manual};
    test::FakeIdleConditions conditions;
    std::shared_ptr<test::ManualMainExecutor> main = std::make_shared<test::ManualMainExecutor>();
    test::RecordingSystemLog log;
    // Declared after the clock, conditions and log it is given, so it is destroyed before them.
    std::unique_ptr<IdleStoryMapScheduler> scheduler =
        std::make_unique<IdleStoryMapScheduler>(clock, conditions, main, log);
    int runs = 0;

private:
    // Read at construction, before a test advances the clock; `manual` must stay declared above
    // it.
    std::uint64_t m_start = manual.continuousNanoseconds();
};

TEST_F(IdleStoryMapSchedulerTest, WakesHourlyDefersWhileBusyAndPostsWithoutWaiting) {
    EXPECT_FALSE(scheduler->isStarted());
    scheduler->start([this] { ++runs; });
    // A second start must change nothing: were its callback taken, the first run would add 100
    // instead of 1.
    scheduler->start([this] { runs += 100; });
    EXPECT_TRUE(scheduler->isStarted());
    manual.waitForSleepers(1);
    EXPECT_EQ(clock.deadlines(), std::vector{secondsAfterStart(3'600)});

    wake(3'600, 1);  // busy: deferred, tried again five minutes on
    EXPECT_EQ(clock.deadlines().back(), secondsAfterStart(3'900));
    EXPECT_EQ(main->pendingCount(), 0u);

    conditions.setIdle(true);
    wake(300, 2);  // idle: the run is posted and the next hour begins at once
    EXPECT_EQ(clock.deadlines().back(), secondsAfterStart(3'900 + 3'600));
    EXPECT_EQ(main->runPending(), 1);
    EXPECT_EQ(runs, 1);
    // The deadlines are 3,600, 3,900 and 7,500 s; a second job would have added its own.
    EXPECT_EQ(clock.deadlines().size(), 3u);  // one job only

    wake(3'600, 3);
    EXPECT_EQ(clock.deadlines().back(), secondsAfterStart(3'900 + 7'200));
    EXPECT_EQ(main->runPending(), 1);
    EXPECT_EQ(runs, 2);
    ASSERT_FALSE(log.entries().empty());
    EXPECT_NE(log.entries().back().second.find("lk.norvane.dravik.idle-story-map"), std::string::npos);
}

TEST_F(IdleStoryMapSchedulerTest, ReleasingStopsTheSleepingJobAndDropsAPostedRun) {
    conditions.setIdle(true);
    scheduler->start([this] { ++runs; });
    manual.waitForSleepers(1);
    wake(3'600, 1);
    ASSERT_EQ(main->pendingCount(), 1u);

    scheduler.reset();  // returns only once the job has left its sleep
    EXPECT_EQ(manual.sleepers(), 0);
    // The executor outlives the scheduler, so the call posted earlier can still be reached here
    // and must not count a run.
    main->runPending();
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace dravik

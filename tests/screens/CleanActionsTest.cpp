#include <gtest/gtest.h>

#include "CleanFixtures.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingCleanPort.h"
#include "screens/clean/CleanRefreshController.h"

namespace dravik {
namespace {

using Calls = std::vector<std::string>;

TEST(CleanActions, EachActionReachesTheModelAsItsControlSays) {
    struct Case {
        CleanAction action;
        bool readable;
        Calls calls;
    };
    const std::vector<Case> cases{
        {CleanAction::manualScan, true, {"validate", "beginScan(manual, false, false)"}},
        {CleanAction::manualScan, false, {"validate"}},  // the check reports why; nothing starts
        {CleanAction::openStorageStory, true, {"surface=Storage Story", "section=History"}},
        {CleanAction::exploreStorage, true, {"section=Explore"}},
        {CleanAction::openContainers, true, {"section=Containers & VMs"}},
        {CleanAction::openPastCleanups, true, {"showCleanupHistory"}},
        {CleanAction::selectAll, true, {"selectEligible"}},
        {CleanAction::removeAll, true, {"deselect"}},
        {CleanAction::reviewCleanup, true, {"prepareCleanupPlan"}},
    };
    for (const Case& c : cases) {
        test::RecordingCleanPort model;
        model.volumeReadable = c.readable;
        model.selected = {test::candidate("a", ScanCategory::caches, 1)};
        perform(c.action, model, {test::candidate("listed", ScanCategory::caches, 1)});
        EXPECT_EQ(model.calls, c.calls) << static_cast<int>(c.action);
    }
}

class CleanRefresh : public ::testing::Test {
protected:
    CleanRefresh() {
        model.inputs.hasUsableResults = true;
        model.inputs.snapshotID = Uuid::random();
        model.inputs.now = clock->now();
        // Completed an hour ago: the day ends 23 hours from now.
        model.inputs.completedAt = clock->now() + (-3600.0);
    }
    // Moves the clock; once every sleeper has looked at the new time, runs
    // what reached the main thread. `fires`: wait for the alarm's post first.
    void advance(double seconds, bool fires = false) {
        clock->advance(seconds);
        if (fires) { ASSERT_TRUE(executor->waitForJob()); }
        executor->runPending();
    }
    int refreshes() const { return static_cast<int>(std::count(model.calls.begin(), model.calls.end(), "refresh")); }

    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    test::RecordingCleanPort model;
};

TEST_F(CleanRefresh, AsksAtFirstShowOnEveryChangeOfTheNeedAndWhenTheAppComesBack) {
    CleanRefreshController controller(model, executor, clock);
    controller.becameActive();  // before the page shows: not its first appearance's business
    controller.modelChanged(model.inputs);
    EXPECT_EQ(refreshes(), 0);
    controller.pageShown(model.inputs);
    EXPECT_EQ(refreshes(), 1);
    controller.modelChanged(model.inputs);  // the need did not change
    EXPECT_EQ(refreshes(), 1);
    model.needsRefresh = true;
    controller.modelChanged(model.inputs);
    EXPECT_EQ(refreshes(), 2);
    model.needsRefresh = false;
    controller.modelChanged(model.inputs);
    EXPECT_EQ(refreshes(), 3);
    controller.becameActive();
    EXPECT_EQ(refreshes(), 4);
}

TEST_F(CleanRefresh, TheAlarmAsksOneTenthOfASecondAfterTheDay) {
    CleanRefreshController controller(model, executor, clock);
    controller.pageShown(model.inputs);
    ASSERT_TRUE(controller.isAlarmPending());
    clock->waitForSleepers(1);
    advance(23 * 3600.0 + 0.05);
    EXPECT_EQ(refreshes(), 1);  // only the first show's
    advance(0.05, true);
    EXPECT_EQ(refreshes(), 2);
    EXPECT_FALSE(controller.isAlarmPending());
}

TEST_F(CleanRefresh, TheAlarmIsDroppedWithThePageAndReArmedForANewSnapshot) {
    {
        CleanRefreshController controller(model, executor, clock);
        controller.pageShown(model.inputs);
        clock->waitForSleepers(1);
    }
    advance(86'400);
    EXPECT_EQ(refreshes(), 1);

    // Results a day old at first show arm nothing: the first ask covers them.
    CleanRefreshController controller(model, executor, clock);
    controller.pageShown(model.inputs);
    EXPECT_EQ(refreshes(), 2);
    EXPECT_FALSE(controller.isAlarmPending());

    // A new scan, finished an hour ago, arms the alarm for its own day; the
    // next one, finished now, moves it.
    model.inputs.snapshotID = Uuid::random();
    model.inputs.completedAt = clock->now() + (-3600.0);
    controller.modelChanged(model.inputs);
    clock->waitForSleepers(1);
    model.inputs.snapshotID = Uuid::random();
    model.inputs.completedAt = clock->now();
    controller.modelChanged(model.inputs);
    clock->waitForSleepers(1);
    advance(23 * 3600.0 + 1);
    EXPECT_EQ(refreshes(), 2);
    advance(3600, true);
    EXPECT_EQ(refreshes(), 3);
}

}  // namespace
}  // namespace dravik

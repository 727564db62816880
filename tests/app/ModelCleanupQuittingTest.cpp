/*
 * Checks how quitting waits for cleanup work: an idle model yields no completion object, while a
 * running Empty Trash yields one that reports its end. The end is found by polling, so the tests
 * move a manual clock by the poll interval and then run the main-thread job that results. An
 * emptier that holds its answer decides when the work is over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "FixtureModel.h"
#include "ManualClock.h"
#include "ProcessProbe.h"
#include "HeldEmptier.h"
#include "app/ModelCleanupQuitting.h"

namespace dravik {
namespace {

using test::FixtureModel;

TEST(ModelCleanupQuitting, AnIdleModelGivesTheQuitNothingToWaitFor) {
    FixtureModel fixture;
    TessikModel& model = fixture.make();
    fixture.settle();
    ModelCleanupQuitting quitting(fixture.executor, std::make_shared<test::ManualClock>());

    // A null result means there is nothing to wait for, but the model is marked as quitting all
    // the same.
    EXPECT_EQ(quitting.stopCleanupBeforeQuitting(model), nullptr);
    EXPECT_TRUE(model.activity().isQuitting());
}

// A running Empty Trash is not stopped; the quit hears of its end on the
// main thread, once the next look finds it over.
TEST(ModelCleanupQuitting, TheQuitHearsWhenARunningEmptyTrashHasEnded) {
    FixtureModel fixture;
    auto emptier = std::make_shared<test::HeldEmptier>();
    // Must be set before make(), which builds the model from these dependencies.
    fixture.dependencies.trashService = emptier;
    TessikModel& model = fixture.make();
    fixture.settle();
    auto clock = std::make_shared<test::ManualClock>();
    ModelCleanupQuitting quitting(fixture.executor, clock);

    model.trash().emptyTrash();
    // The quit must be asked for once the emptier has really been called; earlier, there might be
    // no running work to wait for.
    ASSERT_TRUE(test::eventually([&] {
        fixture.executor->runPending();
        return emptier->calls() == 1;
    }));

    std::shared_ptr<WorkCompletion> work = quitting.stopCleanupBeforeQuitting(model);
    ASSERT_NE(work, nullptr);
    int told = 0;
    work->whenFinished([&told] { ++told; });
    // One full interval forces a look while the answer is still held, so the check below covers a
    // poll that finds the work unfinished.
    clock->advance(ModelCleanupQuitting::kPollSeconds);
    ASSERT_TRUE(fixture.executor->waitForJob());
    fixture.executor->runPending();
    EXPECT_EQ(told, 0) << "told before the work ended";

    emptier->answer(TrashEmptyingResult::emptied());
    // The answer may take a while to reach the model, so one look could come too early. Each round
    // advances another interval and waits at most 100 ms for a job.
    test::eventually([&] {
        clock->advance(ModelCleanupQuitting::kPollSeconds);
        if (fixture.executor->waitForJob(std::chrono::milliseconds(100))) fixture.executor->runPending();
        return told != 0;
    });
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace dravik

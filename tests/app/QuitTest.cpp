/*
 * Checks the path from a quit request to the end of the application: asking the partitioning side,
 * stopping cleanup and container work, waiting within time limits, and relaunching if that was
 * asked for. The fixture replaces the three parties with one recording object and the main thread
 * and clock with manual ones, so time and posted jobs move only when a test moves them. `elapsed`
 * follows the clock second by second, and the coordinator's end callback copies it to `endedAt`,
 * which lets a test compare exact end times.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FixtureModel.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "app/DravikAppDelegate.h"
#include "app/QuitCoordinator.h"

namespace dravik {
namespace {

using Reply = DravikAppDelegate::TerminateReply;

// Work that ends when the test says so; its waiters are posted to the main thread.
class TestWork final : public WorkCompletion {
public:
    explicit TestWork(std::shared_ptr<test::ManualMainExecutor> main) : m_main(std::move(main)) {}
    // Work that has already finished still posts the callback, so a waiter is not called from
    // inside this method in either case.
    void whenFinished(std::function<void()> done) override {
        if (m_finished)
            m_main->post(std::move(done));
        else
            m_waiters.push_back(std::move(done));
    }
    // The waiters are cleared after being posted, so a second call would not tell them again.
    void finish() {
        m_finished = true;
        for (auto& waiter : m_waiters) m_main->post(std::move(waiter));
        m_waiters.clear();
    }

private:
    std::shared_ptr<test::ManualMainExecutor> m_main;
    bool m_finished = false;
    std::vector<std::function<void()>> m_waiters;
};

// One object plays all three parties, so a test can add up their counters to show that none of
// them was asked. A null work pointer means there is nothing to wait for, which is the state each
// test starts from.
struct RecordingPorts final : QuitConfirming, FinishingWork, CleanupQuitting {
    bool confirms = true;
    bool deferAnswer = false;
    std::function<void(bool)> heldAnswer;
    std::shared_ptr<WorkCompletion> containerWork;
    std::shared_ptr<WorkCompletion> cleanupWork;
    int confirmCalls = 0, containerCalls = 0, cleanupCalls = 0;
    // Stays empty until container work is asked about, and then holds the limit the caller passed.
    std::optional<double> containerLimit;

    // Answers at once unless `deferAnswer`, when the answer waits in `heldAnswer`.
    void confirmQuit(std::function<void(bool)> answer) override {
        ++confirmCalls;
        if (deferAnswer)
            heldAnswer = std::move(answer);
        else
            answer(confirms);
    }
    std::shared_ptr<WorkCompletion> finishingWork(double upTo) override {
        ++containerCalls;
        containerLimit = upTo;
        return containerWork;
    }
    std::shared_ptr<WorkCompletion> stopCleanupBeforeQuitting(TessikModel&) override {
        ++cleanupCalls;
        return cleanupWork;
    }
};

class QuitTest : public ::testing::Test {
protected:
    QuitTest() {
        fixture.make();
        fixture.settle();
        ports = std::make_shared<RecordingPorts>();
        delegate = std::make_unique<DravikAppDelegate>(DravikAppDelegate::Dependencies{
            .mainExecutor = main,
            .clock = clock,
            .partitioning = std::shared_ptr<QuitConfirming>(ports, ports.get()),
            .containers = std::shared_ptr<FinishingWork>(ports, ports.get()),
            .cleanup = std::shared_ptr<CleanupQuitting>(ports, ports.get()),
            .offerMove = [this] { ++offers; },
            .startUpdater = [this] { ++updaterStarts; },
            .installNotificationDelegate = [this] { ++notificationInstalls; },
            .relaunch = [this] { ++relaunches; },
        });
        // Stands in for ending the process: it counts the call and notes the time, so a second end
        // would show up in `ends`.
        coordinator = std::make_unique<QuitCoordinator>(*delegate, [this] {
            ++ends;
            endedAt = elapsed;
        });
        delegate->setModel(fixture.modelPointer());
    }

    std::shared_ptr<TestWork> work() { return std::make_shared<TestWork>(main); }

    // Moves the clock one second at a time up to `seconds` after the quit
    // request, running what the main thread was handed. While `armed` says a
    // time limit is pending, each step first waits for its alarm to sleep;
    // an alarm that did not go back to sleep has posted its job.
    void runUntil(double seconds, const std::function<bool()>& armed) {
        while (elapsed < seconds) {
            // Read before the clock moves, because the step itself may end the wait. Advancing
            // before the alarm sleeps could make it miss this second, hence the wait for one
            // sleeper first.
            const bool wasArmed = armed();
            if (wasArmed) clock->waitForSleepers(1);
            clock->advance(1);
            elapsed += 1;
            // No sleeper left after the step means the alarm went off, so its job is awaited
            // before the queue is run. Otherwise runPending() could come too early and the end
            // would be noted a second late.
            if (wasArmed && clock->sleepers() == 0) main->waitForJob(std::chrono::seconds(2));
            main->runPending();
        }
    }
    // Suits a quit in progress, when the delegate itself knows whether a limit is pending.
    void runUntil(double seconds) {
        runUntil(seconds, [this] { return delegate->isWaitingToQuit(); });
    }

    test::FixtureModel fixture;
    std::shared_ptr<test::ManualMainExecutor> main = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<RecordingPorts> ports;
    std::unique_ptr<DravikAppDelegate> delegate;
    std::unique_ptr<QuitCoordinator> coordinator;
    int offers = 0, updaterStarts = 0, notificationInstalls = 0, relaunches = 0, ends = 0;
    double elapsed = 0;
    std::optional<double> endedAt;
};

TEST_F(QuitTest, IdleQuitEndsAtOnce) {
    // With no cleanup or container work the end comes within this call; no posted job has to run
    // first.
    coordinator->requestQuit();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(coordinator->state(), QuitCoordinator::State::ending);
    EXPECT_EQ(ports->containerLimit, 45.0);
    coordinator->requestQuit();  // ignored once ending
    EXPECT_EQ(ends, 1);
}

TEST_F(QuitTest, QuitBeforeAModelExistsEndsAtOnceAskingNothing) {
    delegate->setModel({});
    coordinator->requestQuit();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ports->confirmCalls + ports->containerCalls + ports->cleanupCalls, 0);
}

TEST_F(QuitTest, RefusedByPartitioningStopsNothingAndClearsTheRelaunch) {
    ports->confirms = false;
    // Work is on offer here, so the zero counts below show that the refusal came before anyone was
    // asked to stop.
    ports->cleanupWork = work();
    delegate->setRelaunchAfterQuit(true);
    coordinator->requestQuit();
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(coordinator->state(), QuitCoordinator::State::running);
    EXPECT_FALSE(delegate->relaunchAfterQuit());
    EXPECT_EQ(ports->containerCalls + ports->cleanupCalls, 0);
    // A later plain quit goes through and relaunches nothing.
    ports->confirms = true;
    ports->cleanupWork = nullptr;
    coordinator->requestQuit();
    EXPECT_EQ(ends, 1);
    // The relaunch flag was set before the refused quit, so zero relaunches shows that the refusal
    // cleared it for good.
    delegate->willTerminate();
    EXPECT_EQ(relaunches, 0);
}

TEST_F(QuitTest, AnAnswerThePersonGivesLaterEndsOrResumesTheQuit) {
    ports->deferAnswer = true;
    delegate->setRelaunchAfterQuit(true);
    coordinator->requestQuit();
    EXPECT_EQ(coordinator->state(), QuitCoordinator::State::waiting);
    coordinator->requestQuit();  // ignored while the person is asked
    EXPECT_EQ(ports->confirmCalls, 1);
    EXPECT_EQ(ports->containerCalls + ports->cleanupCalls, 0);

    // exchange empties `heldAnswer` before the call, so this answer can't be given twice and the
    // next request stores a fresh one.
    std::exchange(ports->heldAnswer, nullptr)(false);  // "Keep Converting"
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(coordinator->state(), QuitCoordinator::State::running);
    EXPECT_FALSE(delegate->relaunchAfterQuit());

    coordinator->requestQuit();
    std::exchange(ports->heldAnswer, nullptr)(true);  // "Stop and Quit"
    EXPECT_EQ(ports->containerCalls, 1);
    EXPECT_EQ(ports->cleanupCalls, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(coordinator->state(), QuitCoordinator::State::ending);
}

TEST_F(QuitTest, WaitsAsLongAsTheRunningWorkNeedsWithinItsLimits) {
    struct Case {
        const char* name;
        bool cleanup;
        std::optional<double> cleanupEndsAt;  // none: never
        bool container;
        std::optional<double> containerEndsAt;
        double expectedEnd;
    };
    // Cleanup alone is given up after 15 s and container work after 45 s. With both running, the
    // quit waits for the later one: cleanup at 3 s and container at 10 s end at 10, and a stuck
    // cleanup doesn't cut off a container that ends at 40.
    const Case cases[] = {
        {"cleanup stops at 2 s", true, 2, false, {}, 2},
        {"cleanup never stops", true, {}, false, {}, 15},
        {"container only, ends at 30 s", false, {}, true, 30, 30},
        {"container only, never ends", false, {}, true, {}, 45},
        {"both, cleanup stuck, container ends at 40 s", true, {}, true, 40, 40},
        {"both, cleanup at 3 s, container at 10 s", true, 3, true, 10, 10},
        {"both, neither ends", true, {}, true, {}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        elapsed = 0;
        endedAt.reset();
        ends = 0;
        // A coordinator that has reached its end ignores further requests, so each case needs a
        // new one. The manual clock is not reset, only `elapsed`, so the limits are measured from
        // the request.
        coordinator = std::make_unique<QuitCoordinator>(*delegate, [this] {
            ++ends;
            endedAt = elapsed;
        });
        auto cleanup = c.cleanup ? work() : nullptr;
        auto container = c.container ? work() : nullptr;
        ports->cleanupWork = cleanup;
        ports->containerWork = container;

        coordinator->requestQuit();
        ASSERT_EQ(coordinator->state(), QuitCoordinator::State::waiting);
        coordinator->requestQuit();  // a second signal while waiting changes nothing
        // The bound of 60 lies beyond the longest limit of 45, so a quit that never ends fails the
        // case and doesn't hang it.
        while (!endedAt && elapsed < 60) {
            // An empty end time equals no number, so such work never finishes. Exact comparison
            // works because `elapsed` moves in whole seconds. For an end at 2, finish() posts the
            // waiter and the next line runs it while `elapsed` is still 2.
            if (cleanup && c.cleanupEndsAt == elapsed) cleanup->finish();
            if (container && c.containerEndsAt == elapsed) container->finish();
            main->runPending();
            if (!endedAt) runUntil(elapsed + 1);
        }
        EXPECT_EQ(endedAt, c.expectedEnd);
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(delegate->isWaitingToQuit());
        // Nothing fires later.
        runUntil(elapsed + 50);
        // The 50 seconds just passed are more than either limit, so an alarm left behind by the
        // finished quit would have raised the count.
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(QuitTest, BoundedWaitNeverCancelsTheWorkAndCallsOnce) {
    auto running = work();
    int calls = 0;
    // The returned handle is kept because dropping it ends the wait, as the second half of this
    // test shows.
    auto wait = DravikAppDelegate::waitFor(running, 5, main, clock, [&] { ++calls; });
    runUntil(5, [&] { return calls == 0; });
    EXPECT_EQ(calls, 1);
    running->finish();  // the work ends on its own time; nobody is told twice
    main->runPending();
    EXPECT_EQ(calls, 1);

    // A dropped wait tells nobody.
    auto other = work();
    auto dropped = DravikAppDelegate::waitFor(other, 5, main, clock, [&] { ++calls; });
    dropped.reset();
    other->finish();
    // Nothing is armed now, so the helper must not wait for a sleeper. Six seconds goes past the
    // limit of 5, and neither the finished work nor the alarm may call back.
    runUntil(elapsed + 6, [] { return false; });
    EXPECT_EQ(calls, 1);
}

TEST_F(QuitTest, LaunchModeDecidesTheOfferAndBothStartTheServices) {
    delegate->didFinishLaunching({"dravik"});
    EXPECT_FALSE(delegate->launchedAtLogin());
    EXPECT_EQ(offers, 1);

    // A second delegate that shares the counters of the first. Two updater starts and two
    // notification installs therefore mean one from each, while the offer stays at the one made by
    // the normal launch.
    DravikAppDelegate background({.mainExecutor = main,
                                  .clock = clock,
                                  .partitioning = ports,
                                  .containers = ports,
                                  .cleanup = ports,
                                  .offerMove = [this] { ++offers; },
                                  .startUpdater = [this] { ++updaterStarts; },
                                  .installNotificationDelegate = [this] { ++notificationInstalls; },
                                  .relaunch = {}});
    background.didFinishLaunching({"dravik", "--agent-launch"});
    EXPECT_TRUE(background.launchedAtLogin());
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(updaterStarts, 2);
    EXPECT_EQ(notificationInstalls, 2);
    // A window opened by the person ends the background start, here at once and without a pass of
    // the executor.
    background.windowAppeared();
    EXPECT_FALSE(background.launchedAtLogin());
}

TEST_F(QuitTest, RelaunchFollowsTheFlagAtTheEnd) {
    // Without the flag the end of the application relaunches nothing; this is the baseline for the
    // count of 1 below.
    delegate->willTerminate();
    EXPECT_EQ(relaunches, 0);
    delegate->setRelaunchAfterQuit(true);
    coordinator->requestQuit();
    delegate->willTerminate();
    EXPECT_EQ(relaunches, 1);
}

}  // namespace
}  // namespace dravik

// Maintain Mode's engine on the real model over a fixture home: the wake-up
// on the continuous clock, routine checks and the automatic cleanup through
// the real scanner, planner, executor and freedesktop Trash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FixtureModel.h"
#include "GatedTrash.h"
#include "ProcessProbe.h"
#include "TessikModelTesting.h"
#include "cleanup/HistoryStore.h"
#include "core/SharedFormatters.h"
#include "maintain/MaintainModePolicy.h"
#include "model/MaintainEngine.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Takes the engine through a planned wake-up, the evaluation that stores a proposal and the
// execution that moves its items, and checks preferences, notices, notification posts and the disk
// after each stage. Home holds the shared state: its helpers advance a manual clock, run posted
// jobs and hand finished scans straight to the engine, so a test can begin at whichever stage it
// needs. execute() takes the proposal that propose() stored, so propose() comes first. Results of
// posted work show once the executor has been drained, as settle() and wake() do. The two tests at
// the end call the withholding and refusal rules directly, without a Home. Times are in seconds.
constexpr double kDay = 86'400;

// The real model with the engine installed; the continuous clock's boot
// session is the test's to change.
struct Home {
    // `gated` moves every item through `gate`; `withoutExecutor` leaves the
    // volumes without planner and executor.
    explicit Home(int caches = 3, bool gated = false, bool withoutExecutor = false) {
        // paths[i] is the folder of com.app i, so tests can name a cache by its index and compare
        // lists in creation order. With 0 caches the list stays empty and a check finds nothing to
        // review.
        for (int i = 0; i < caches; ++i)
            paths.push_back(f.home.folder("Library/Caches/com.app" + std::to_string(i), 8 * FixtureHome::kMiB, 30));
        // The service factory has to be replaced before f.make() builds the model from these
        // dependencies.
        if (gated || withoutExecutor) {
            auto standard = TessikModel::standardServices(f.home.services());
            // The factory outlives this constructor, so the standard factory and the flags are
            // captured by copy; the gate is reached through this.
            f.dependencies.makeServices = [=, this](const StorageVolume& v, const std::string& home) {
                TessikModel::VolumeServices s = standard(v, home);
                if (withoutExecutor) {
                    // This branch is tested first, so it wins when both flags are set. The scanner
                    // stays in place, which is why a check can still produce a proposal in such a
                    // home.
                    s.executor.reset();
                    s.planner.reset();
                } else {
                    // Replaces the executor and leaves the standard planner. The home folder comes
                    // from the scanner, so both work on the same root.
                    s.executor = std::make_shared<FileSystemCleanupExecutor>(s.scanner->homeURL(),
                                                                             FileSystemScanScope::home(), gate);
                }
                return s;
            };
        }
        // The model is built and its start-up work drained before the engine is installed, so that
        // the jobs a test sees later come from what the test did.
        f.make();
        f.settle();
        // boot is read at each call, so assigning a new value makes the next reading look like one
        // taken after a restart. The nanoseconds come from the continuous clock, which setNow() on
        // the wall clock leaves alone.
        engine = MaintainEngine::install(f.modelPointer(), [this] {
            return std::optional(ContinuousClockReading{boot, clock().continuousNanoseconds()});
        });
    }
    // This body runs before the members are destroyed, so moves still held at the gate are let go
    // while the model exists. That matters when a failed assertion leaves a test in the middle of
    // a cleanup.
    ~Home() { gate.permit(1000); }

    TessikModel& m() { return f.model(); }
    ManualClock& clock() { return f.home.clock(); }
    // Returns a copy. A value kept from before a step does not follow later changes, so checks
    // call this again.
    MaintainModePreferences stored() { return m().settings().preferences().maintainMode; }
    void set(const std::function<void(MaintainModePreferences&)>& change) {
        m().settings().editPreferences([&](AppPreferences& p) { change(p.maintainMode); });
    }
    // Both fields are needed: an enabled Maintain Mode that is set to reminders is refused a
    // cleanup just like one that is off.
    void automatic() {
        set([](MaintainModePreferences& p) {
            p.enabled = true;
            p.operation = MaintainModeOperation::automaticAfterNotice;
        });
    }
    // Lets the planned wake-up come and runs what it posted.
    void wake() {
        // A failed ASSERT leaves wake() alone, not the calling test, whose following checks still
        // run.
        ASSERT_TRUE(engine->plannedWakeupDelay());
        // Read before the clock moves, because the wake-up may be counted at any moment after
        // that.
        const std::uint64_t before = engine->wakeupCount();
        clock().advance(*engine->plannedWakeupDelay());
        // One job at a time, up to the wake-up's own: a scan it starts may
        // finish at once on another thread, and its result must wait.
        ASSERT_TRUE(eventually([&] {
            // An empty queue ends the inner loop but not the wait: the timer may not have posted
            // its job yet, so eventually() tries again. Stopping as soon as the count rises leaves
            // later jobs queued, and tests can look at a scan that has just begun.
            while (engine->wakeupCount() == before && f.executor->runOne()) {
            }
            return engine->wakeupCount() > before;
        }));
    }
    // A routine check of the home as its scan would hand it over.
    void evaluate(std::function<void(ScanSnapshot&)> change = {}) {
        // change works on this local snapshot, so a test can mark the scan incomplete while its
        // candidates stay as they were found.
        ScanSnapshot scan = f.publishScan();
        if (change) change(scan);
        // Goes past the wake-up, so neither the due date nor a deferral has a say in whether this
        // evaluation happens.
        engine->finishMaintainEvaluation(scan, [] {});
        f.settle();
    }
    // Turns on automatic mode and evaluates once. EXPECT is used because ASSERT cannot return from
    // a function with a result; on failure the caller gets an empty proposal instead of reading an
    // empty optional.
    MaintainProposal propose() {
        automatic();
        evaluate();
        EXPECT_TRUE(stored().pendingProposal);
        return stored().pendingProposal.value_or(MaintainProposal{});
    }
    // The safety scan of `proposal` handed over; `done` tells when the handler is over.
    void execute(const MaintainProposal& proposal, bool settle = true) {
        // The scan is published here, after whatever the test changed since propose(). With settle
        // false the posted work stays queued, and the test steps through the cleanup itself.
        engine->finishMaintainExecution(f.publishScan(), proposal.id, [this] { ++handlersDone; });
        if (settle) f.settle();
    }
    // One more byte in cache `i`, written now.
    void grow(int i) { f.home.file("Library/Caches/com.app" + std::to_string(i) + "/grown", 1, 0); }
    // Keeps the order of paths, so the result can be compared with a list directly. Links are not
    // followed: a link left at a path counts as still there, even if its target is gone.
    std::vector<std::string> moved() {
        std::vector<std::string> gone;
        for (const std::string& p : paths)
            if (!pathExistsNoFollow(p)) gone.push_back(p);
        return gone;
    }

    GatedTrash gate;  // outlives the model's executors
    FixtureModel f;
    // Members are destroyed in reverse order, so this reference is released before f and its
    // model.
    std::shared_ptr<MaintainEngine> engine;
    // Names the session that continuous readings belong to. Changing it makes a proposal's stored
    // reading useless for measuring the time since.
    std::string boot = "boot-1";
    std::vector<std::string> paths;
    // Counts calls of the completion handler given to execute(). One execution should add exactly
    // one, also when nothing is moved.
    int handlersDone = 0;
};

// --- The wake-up ---------------------------------------------------------------------

TEST(MaintainSchedule, OffPlansNothingAndAWakeupThatComesAnywayDoesNothing) {
    // A new home has Maintain Mode off, so resuming neither plans a wake-up nor writes a due date.
    Home h(0);
    h.engine->resumeMaintainMode();
    EXPECT_FALSE(h.engine->plannedWakeupDelay());
    EXPECT_FALSE(h.stored().nextEvaluationAt);
    // The hook asks for a check at once. With the mode off it answers with an error and starts no
    // scan.
    h.m().maintain().hooks().checkMaintainModeNow();
    EXPECT_EQ(h.m().navigation().errorMessage().value(), "Turn on Maintain Mode before running a maintenance check.");
    EXPECT_FALSE(h.m().activity().isScanning().value());
}

TEST(MaintainSchedule, ACheckTwoYearsAheadWaitsTheLongestWakesAndWaitsAgain) {
    Home h(0);
    h.set([&](MaintainModePreferences& p) {
        p.enabled = true;
        p.nextEvaluationAt = h.clock().now() + 730 * kDay;
    });
    h.engine->resumeMaintainMode();
    // 730 days are 63,072,000 s, but one wait is capped at 365 x 86,400 = 31,536,000 s. The first
    // wake-up therefore finds nothing due and plans the remaining half, which is again exactly the
    // cap.
    EXPECT_EQ(h.engine->plannedWakeupDelay(), 31'536'000.0);
    h.wake();
    EXPECT_FALSE(h.m().activity().isScanning().value());
    EXPECT_EQ(h.engine->plannedWakeupDelay(), 31'536'000.0);  // 365 days left
}

TEST(MaintainSchedule, AMissingCheckIsDueInOneSecondAndRunsTheRoutineCheck) {
    Home h(1);
    // Enabled without a stored due date, the state in which resuming has to supply one.
    h.set([](MaintainModePreferences& p) { p.enabled = true; });
    const Date launched = h.clock().now();
    h.engine->resumeMaintainMode();
    // Resuming stores the present moment as the due date. The remaining time is then zero, and the
    // wake-up is planned at the minimum of one second.
    EXPECT_EQ(h.stored().nextEvaluationAt, launched);
    EXPECT_EQ(h.engine->plannedWakeupDelay(), 1.0);
    h.wake();
    // wake() has returned before the scan's result was handled, so the running scan and the
    // working flag can be seen here; settle() below completes the check.
    EXPECT_TRUE(h.m().activity().isScanning().value());
    EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation());
    EXPECT_TRUE(h.m().activity().maintainIsWorking().value());

    h.f.settle();
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    EXPECT_EQ(h.stored().lastEvaluationAt, h.clock().now());
    // The next check counts from the completion of this one, not from the date on which it was
    // due. The manual clock has stood still since the wake-up, so now() is that moment.
    EXPECT_EQ(h.stored().nextEvaluationAt, nextDate(MaintainModeCadence::weekly, h.clock().now()));
    EXPECT_EQ(h.m().navigation().notice().value(), "Maintain Mode found 1 group to review. Nothing was removed.");
    ASSERT_TRUE(h.engine->plannedWakeupDelay());
    EXPECT_NEAR(*h.engine->plannedWakeupDelay(), 7 * kDay, 3'600);  // a daylight-saving hour either way
}

TEST(MaintainSchedule, APendingProposalHidesTheDueCheckButAnEarlyWakeupRunsIt) {
    Home h(1);
    const MaintainProposal proposal = h.propose();
    // Makes the check a day overdue while the proposal still has its full notice ahead.
    h.set([&](MaintainModePreferences& p) { p.nextEvaluationAt = h.clock().now() - kDay; });
    h.engine->scheduleWakeup();
    EXPECT_EQ(h.engine->plannedWakeupDelay(), 24 * 3'600.0);  // the notice end, not the overdue check

    // "Check now" while a scan runs puts the wake-up 900 s off; once the scan
    // is over that early wake-up finds the check due and runs it.
    TessikModelTesting::setScanning(h.m(), true);
    h.m().maintain().hooks().checkMaintainModeNow();
    EXPECT_EQ(h.m().navigation().notice().value(), "Dravik will check Maintain Mode after the current operation finishes.");
    EXPECT_EQ(h.engine->plannedWakeupDelay(), 900.0);
    TessikModelTesting::setScanning(h.m(), false);
    h.wake();
    EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation());
    // The scan has started but its result has not been evaluated, so the earlier proposal is still
    // stored unchanged.
    EXPECT_EQ(h.stored().pendingProposal, proposal);
    h.f.settle();
}

// A 24-hour notice made at t0, then the wall clock changed.
TEST(MaintainSchedule, TheNoticeRunsOnTheContinuousClockWhateverTheWallClockDoes) {
    {
        // Set 5 h ahead an hour in: the wake-up planned at t0 still comes
        // after 24 h of continuous time (the wall then 29 h on), and the
        // safety scan runs then.
        Home h(1);
        const MaintainProposal proposal = h.propose();
        const Date t0 = h.clock().now();
        h.clock().advance(3'600);
        h.clock().setNow(t0 + 6 * 3'600);
        const std::uint64_t before = h.engine->wakeupCount();
        // wake() would advance by the 24 hours planned at t0, but one of them has already passed.
        // 23 more bring continuous time to exactly 24 hours, and the wall clock from 6 to 29.
        h.clock().advance(23 * 3'600);
        ASSERT_TRUE(eventually([&] {
            h.f.executor->runPending();
            return h.engine->wakeupCount() > before;
        }));
        EXPECT_EQ(h.clock().now(), t0 + 29 * 3'600);
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainExecution(proposal.id));
        h.f.settle();
    }
    {
        // A wake-up while the wall is past the end and continuous notice
        // remains moves the proposal later by the difference.
        Home h(1);
        const MaintainProposal proposal = h.propose();
        const Date t0 = h.clock().now();
        h.clock().advance(3'600);
        // The wall clock is now 7 hours past the end of the notice, while continuous time has used
        // up 1 of its 24 hours.
        h.clock().setNow(t0 + 31 * 3'600);
        TessikModelTesting::setScanning(h.m(), true);
        h.m().maintain().hooks().checkMaintainModeNow();  // an early wake-up in 900 s
        TessikModelTesting::setScanning(h.m(), false);
        h.wake();
        const Date now = h.clock().now();
        // Of the 23 continuous hours left, the early wake-up used 900 s, leaving 81,900 s. The
        // wall clock reads t0 + 31 h 15 min, so the new end is t0 + 54 h.
        const Date end = now + (23 * 3'600 - 900);
        ASSERT_TRUE(h.stored().pendingProposal);
        EXPECT_EQ(h.stored().pendingProposal->scheduledFor, end);
        // The end moved from t0 + 24 h to t0 + 54 h, and the creation date moves by the same 30
        // hours, so the length of the notice stays 24 hours.
        EXPECT_EQ(h.stored().pendingProposal->createdAt, proposal.createdAt + (end - proposal.scheduledFor));
        // The continuous reading must stay as it was: it marks the real start of the notice, and
        // renewing it would begin the 24 hours again.
        EXPECT_EQ(h.stored().pendingProposal->noticeClock, proposal.noticeClock);
        EXPECT_EQ(h.engine->plannedWakeupDelay(), end - now);
        EXPECT_FALSE(h.m().activity().isScanning().value());
    }
    {
        // Set back: the wall-clock end, the later one, counts.
        Home h(1);
        const MaintainProposal proposal = h.propose();
        // Five hours back puts the wall-clock end 24 + 5 = 29 hours away, while the continuous
        // clock still asks for 24. The later of the two is planned.
        h.clock().setNow(h.clock().now() - 5 * 3'600);
        h.engine->scheduleWakeup();
        EXPECT_EQ(h.engine->plannedWakeupDelay(), 29 * 3'600.0);
    }
    {
        // After a restart the stored wall-clock end counts.
        Home h(1);
        const MaintainProposal proposal = h.propose();
        // Continuous time has not moved since the proposal, so within the same boot session 24
        // hours would remain. With another session that reading is ignored, and the wall clock,
        // set to the end, makes the cleanup due at the one-second minimum.
        h.boot = "boot-2";
        h.clock().setNow(proposal.scheduledFor);
        h.engine->scheduleWakeup();
        EXPECT_EQ(h.engine->plannedWakeupDelay(), 1.0);
        h.wake();
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainExecution(proposal.id));
        h.f.settle();
    }
}

TEST(MaintainSchedule, ReviewingPutsADueCheckOffFourTimesAndTheFifthWakeupRunsIt) {
    // Each row puts a new home into one state that counts as a person reviewing results. Unlike
    // the busy states in the next test, these use up a limited number of deferrals.
    const std::vector<std::pair<const char*, std::function<void(Home&)>>> reviews{
        {"a Make Room draft", [](Home& h) {
             h.m().navigation().setSection(AppSection::makeRoom);
             h.m().review().makeRoomDraft().omitCandidate(h.f.publishScan().candidates.at(0));
         }},
        {"deeper Make Room results", [](Home& h) {
             h.m().navigation().setSection(AppSection::makeRoom);
             TessikModelTesting::setAggressiveMakeRoomSnapshotID(h.m(), h.f.publishScan().id);
         }},
        {"a completion on screen", [](Home& h) { TessikModelTesting::setLatestCleanup(h.m(), CleanupRecord{}); }},
    };
    for (const auto& [what, review] : reviews) {
        Home h(1);
        review(h);
        h.set([](MaintainModePreferences& p) { p.enabled = true; });
        h.engine->resumeMaintainMode();
        // The first wake-up comes after 1 s and each deferral adds 900 s, so the fifth comes at 1
        // + 4 x 900 = 3,601 s. It runs the check although the review is still open.
        for (int put = 1; put <= 4; ++put) {
            h.wake();
            EXPECT_FALSE(h.m().activity().isScanning().value()) << what;
            EXPECT_EQ(h.m().maintain().maintainReviewDeferralCount(), put) << what;
            EXPECT_EQ(h.engine->plannedWakeupDelay(), 900.0) << what;
        }
        h.wake();
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation()) << what;
        // Starting the check resets the count, so the next due check has all four deferrals again.
        EXPECT_EQ(h.m().maintain().maintainReviewDeferralCount(), 0) << what;
        h.f.settle();
    }
}

TEST(MaintainSchedule, BusyOrAnotherVolumeDefersWithoutLimitAndLeavesTheCountAlone) {
    // Each row switches one obstacle on and off, so the same home can show both the waiting and
    // the check that follows.
    const std::vector<std::pair<const char*, std::function<void(Home&, bool)>>> busy{
        {"a scan", [](Home& h, bool on) { TessikModelTesting::setScanning(h.m(), on); }},
        {"a restore", [](Home& h, bool on) {
             TessikModelTesting::setCleanupActivity(h.m(), on ? CleanupActivity::restoring : CleanupActivity::idle);
         }},
        {"an open review", [](Home& h, bool on) {
             h.m().review().setActivePlan(on ? std::optional(CleanupPlan{}) : std::nullopt);
         }},
        {"another volume", [](Home& h, bool on) {
             TessikModelTesting::setSelectedVolume(h.m(), on ? FixtureModel::dataVolume() : FixtureModel::startupVolume());
         }},
    };
    for (const auto& [what, setBusy] : busy) {
        Home h(1);
        h.set([](MaintainModePreferences& p) { p.enabled = true; });
        h.engine->resumeMaintainMode();
        setBusy(h, true);
        // Six wake-ups are one more than a review can hold out, so a limit shared with reviews
        // would show here as a started scan. The count has to stay 0, or busy time would use up
        // the deferrals meant for reviews.
        for (int i = 0; i < 6; ++i) {
            h.wake();
            EXPECT_EQ(h.engine->plannedWakeupDelay(), 900.0) << what;
            EXPECT_EQ(h.m().maintain().maintainReviewDeferralCount(), 0) << what;
        }
        EXPECT_FALSE(h.m().activity().maintainIsWorking().value()) << what;
        setBusy(h, false);
        // One wake-up is enough once the obstacle is gone: the check stayed due all along.
        h.wake();
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation()) << what;
        h.f.settle();
    }
}

TEST(MaintainSchedule, AStoppedScanRetriesInADayAndAStoppedSafetyScanDropsOnlyItsOwnProposal) {
    Home h(1);
    const MaintainProposal proposal = h.propose();
    const Date now = h.clock().now();
    // The random id belongs to no stored proposal. A late stop from another safety scan must not
    // cancel the present one.
    h.engine->maintainScanStopped(ScanPurpose::maintainExecution(Uuid::random()));
    EXPECT_EQ(h.stored().pendingProposal, proposal);
    h.engine->maintainScanStopped(ScanPurpose::maintainExecution(proposal.id));
    EXPECT_FALSE(h.stored().pendingProposal);
    EXPECT_EQ(h.stored().nextEvaluationAt, now + kDay);
    // The first stop has already stored now + kDay, and the clock has not moved. Without this
    // reset the next expectation would pass even if a stopped routine check stored nothing.
    h.set([](MaintainModePreferences& p) { p.nextEvaluationAt.reset(); });
    h.engine->maintainScanStopped(ScanPurpose::maintainEvaluation());
    EXPECT_EQ(h.stored().nextEvaluationAt, now + kDay);
    EXPECT_EQ(h.engine->plannedWakeupDelay(), kDay);
    h.f.settle();
    EXPECT_EQ(h.f.notifications->posts.back(), "clear proposal");
}

// --- Routine checks ----------------------------------------------------------------------

TEST(MaintainEvaluation, RemindersCountGroupsToReviewAndSayWhatTheyDid) {
    // The number of caches is the number of groups expected in the notice. reminded tells whether
    // a notification should follow, which takes both permission and at least one group.
    struct Row {
        int caches;
        MaintainNotificationAuthorization auth;
        const char* notice;
        bool reminded;
    };
    const std::vector<Row> rows{
        {3, MaintainNotificationAuthorization::authorized,
         "Maintain Mode found 3 groups to review. Nothing was removed.", true},
        {1, MaintainNotificationAuthorization::authorized, "Maintain Mode found 1 group to review. Nothing was removed.",
         true},
        {3, MaintainNotificationAuthorization::denied,
         "Maintain Mode found 3 groups to review. Open Dravik to review them; notifications are off.", false},
        {0, MaintainNotificationAuthorization::authorized,
         "Maintain Mode check complete. Nothing approved needs attention.", false},
    };
    for (const Row& row : rows) {
        Home h(row.caches);
        // Set before the evaluation, which reads the permission and chooses between the notices by
        // it.
        h.f.notifications->authorization = row.auth;
        h.set([&](MaintainModePreferences& p) {
            p.enabled = true;
            // A proposal left in a home that is not in automatic mode. The evaluation has to
            // remove it in every row, also when nothing was found or notifications are denied.
            p.pendingProposal.emplace();  // from an earlier check
            p.pendingProposal->id = Uuid::random();
        });
        h.evaluate();
        EXPECT_EQ(h.m().navigation().notice().value(), row.notice) << row.caches;
        EXPECT_FALSE(h.stored().pendingProposal) << row.caches;
        // The old announcement is withdrawn first and the reminder posted after it; the comparison
        // checks this order too.
        std::vector<std::string> posts{"clear proposal"};
        if (row.reminded) posts.push_back("reminder");
        EXPECT_EQ(h.f.notifications->posts, posts) << row.caches;
        EXPECT_EQ(h.m().maintain().maintainNotificationAuthorization().value(), row.auth);
        EXPECT_TRUE(h.moved().empty());
    }
}

TEST(MaintainEvaluation, AnIncompleteCheckDropsTheProposalAndRetriesInADayWhateverTheCadence) {
    Home h(1);
    const MaintainProposal proposal = h.propose();
    // With a monthly cadence, a retry after one day cannot be mistaken for the regular next date.
    h.set([](MaintainModePreferences& p) { p.cadence = MaintainModeCadence::monthly; });
    // Drops the posts made by propose(), so that the empty list below speaks for the incomplete
    // check alone.
    h.f.notifications->posts.clear();
    h.evaluate([](ScanSnapshot& scan) { scan.status = ScanStatus::partial; });
    EXPECT_EQ(h.m().navigation().notice().value(),
              "Maintain Mode did not schedule cleanup because the read-only scan was incomplete.");
    EXPECT_FALSE(h.stored().pendingProposal);
    EXPECT_EQ(h.stored().nextEvaluationAt, h.clock().now() + kDay);
    EXPECT_TRUE(h.f.notifications->posts.empty());  // the shown announcement stays
}

TEST(MaintainEvaluation, AutomaticModeWithoutPermissionChecksInRemindersOnlyMode) {
    Home h(3);
    // Automatic cleanup depends on advance notice, which cannot be given without this permission.
    // The evaluation therefore lowers the mode to reminders and goes on.
    h.f.notifications->authorization = MaintainNotificationAuthorization::denied;
    h.automatic();
    // Permanent removal belongs to the automatic mode and has to be switched off together with it.
    h.set([](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = true; });
    const std::uint64_t generation = h.m().maintain().maintainAuthorizationGeneration();
    h.evaluate();
    EXPECT_EQ(h.stored().operation, MaintainModeOperation::remindersOnly);
    EXPECT_FALSE(h.stored().permanentlyRemoveStagedItems);
    EXPECT_FALSE(h.stored().pendingProposal);
    // A higher generation withdraws authority from work begun under the old one: the refusal rule
    // turns away any item whose generation differs from the current one.
    EXPECT_GT(h.m().maintain().maintainAuthorizationGeneration(), generation);
    EXPECT_EQ(h.m().navigation().notice().value(),
              "Maintain Mode found 3 groups to review. Open Dravik to review them; notifications are off.");
}

TEST(MaintainEvaluation, TheProposalIsAnnouncedBeforeItIsStoredAndNotStoredWhenMaintainTurnedOffMeanwhile) {
    for (const bool turnedOff : {false, true}) {
        Home h(3);
        h.automatic();
        h.set([](MaintainModePreferences& p) { p.advanceNoticeHours = 1; });
        // The notification double keeps back the completion of this post, which opens the gap
        // between announcing a proposal and storing it.
        h.f.notifications->hold = "proposal";
        h.evaluate();
        ASSERT_EQ(h.f.notifications->held.size(), 1u);
        EXPECT_FALSE(h.stored().pendingProposal);
        // Changes the mode inside that gap. The engine has to look at the preferences again when
        // the post completes, not rely on what it saw before.
        if (turnedOff) h.set([](MaintainModePreferences& p) { p.enabled = false; });
        // Completes the held post, and the engine continues from there.
        h.f.notifications->held[0]();
        h.f.settle();
        if (turnedOff) {
            EXPECT_FALSE(h.stored().pendingProposal);
            // The announcement had already gone out, so it is withdrawn again; otherwise it would
            // promise a cleanup that is not going to happen.
            EXPECT_EQ(h.f.notifications->posts, (std::vector<std::string>{"proposal", "clear proposal"}));
            EXPECT_FALSE(h.m().navigation().notice().value());
            continue;
        }
        ASSERT_TRUE(h.stored().pendingProposal);
        const MaintainProposal p = *h.stored().pendingProposal;
        EXPECT_EQ(p.items.size(), 3u);
        EXPECT_EQ(p.scheduledFor, h.clock().now() + 3'600);
        std::int64_t bytes = 0;
        // The notice states the sum of the sizes stored in the proposal, so the expected text is
        // built from the same items.
        for (const auto& item : p.items) bytes += item.expectedSize;
        EXPECT_EQ(h.m().navigation().notice().value(), SharedFormatters::shared().bytes(bytes) +
                                              " of approved caches and logs is scheduled to move to Trash after 1 "
                                              "hours.");
        EXPECT_EQ(h.f.notifications->posts, std::vector<std::string>{"proposal"});
        EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    }
}

// --- The automatic cleanup -----------------------------------------------------------------

TEST(MaintainExecution, UnchangedItemsMoveInOneReceiptOfMaintainMode) {
    for (const bool finalRemoval : {false, true}) {
        Home h(3);
        const MaintainProposal proposal = h.propose();
        // Changed after the proposal was made, so the setting is read at the time of the cleanup.
        // It alters the receipt's notification, while the items go to Trash in both cases.
        h.set([&](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = finalRemoval; });
        h.f.notifications->posts.clear();
        h.execute(proposal);

        EXPECT_EQ(h.moved(), h.paths);
        ASSERT_EQ(h.m().receipts().history()->size(), 1u);
        const CleanupRecord& receipt = h.m().receipts().history()->front();
        EXPECT_EQ(receipt.origin, CleanupOrigin::maintainMode);
        EXPECT_TRUE(receipt.failures.empty());
        EXPECT_EQ(receipt.recoveryItems.size(), 3u);
        // A separate store reads the folder again, which shows that the receipt reached the disk
        // and not just the model's memory.
        const auto stored = HistoryStore(h.f.storeFolder.root()).load();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].origin, CleanupOrigin::maintainMode);
        // An automatic cleanup must not put a completion on screen. That state counts as a review
        // and would put off the next check.
        EXPECT_FALSE(h.m().review().latestCleanup().value());

        const std::string receiptPost = finalRemoval ? "receipt after 7 days" : "receipt";
        EXPECT_EQ(h.f.notifications->posts, (std::vector<std::string>{"clear proposal", receiptPost}));
        EXPECT_EQ(h.m().navigation().notice().value(), SharedFormatters::shared().bytes(receipt.movedBytes) +
                                              " moved to Trash by Maintain Mode. The receipt is in Cleanup Receipts.");
        EXPECT_FALSE(h.stored().pendingProposal);
        EXPECT_EQ(h.stored().lastAutomaticCleanupAt, receipt.completedAt);
        // A finished cleanup counts as the check for this period, so the next one is a full week
        // away.
        EXPECT_EQ(h.stored().nextEvaluationAt, nextDate(MaintainModeCadence::weekly, h.clock().now()));
        EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
        EXPECT_EQ(h.m().activity().cleanupActivity().value(), CleanupActivity::idle);
        EXPECT_TRUE(h.engine->plannedWakeupDelay());
        EXPECT_EQ(h.handlersDone, 1);
    }
}

TEST(MaintainExecution, ChangedAndWithheldItemsStayWhereTheyAre) {
    // change is what happens between the proposal and its safety scan; moving lists the indexes of
    // the caches that may still go.
    struct Row {
        const char* what;
        std::function<void(Home&)> change;
        std::vector<int> moving;
    };
    // The excluded inner folder does not have to exist: moving the cache as a whole would take
    // that path along, so the cache around it is withheld. The unaffected caches are still moved.
    const std::vector<Row> rows{
        {"a cache grew by a byte", [](Home& h) { h.grow(0); }, {1, 2}},
        {"a cache kept since",
         [](Home& h) { h.m().settings().editPreferences([&](AppPreferences& p) { p.keptCandidatePaths = {h.paths[1]}; }); },
         {0, 2}},
        {"a folder inside a cache excluded since",
         [](Home& h) { h.m().settings().editPreferences([&](AppPreferences& p) { p.excludedPaths = {h.paths[2] + "/inner"}; }); },
         {0, 1}},
        {"its category excluded since",
         [](Home& h) {
             // All fixture items are caches, so excluding this one category withholds all of them.
             h.m().settings().editPreferences([](AppPreferences& p) { p.excludedCategories = {ScanCategory::caches}; });
         },
         {}},
        {"every cache changed",
         [](Home& h) {
             for (int i = 0; i < 3; ++i) h.grow(i);
         },
         {}},
    };
    for (const Row& row : rows) {
        Home h(3);
        const MaintainProposal proposal = h.propose();
        row.change(h);
        h.execute(proposal);
        std::vector<std::string> expected;
        // The indexes are in rising order, the same order in which moved() reports.
        for (int i : row.moving) expected.push_back(h.paths[i]);
        EXPECT_EQ(h.moved(), expected) << row.what;
        EXPECT_FALSE(h.stored().pendingProposal) << row.what;
        // The safety scan was complete, so the regular weekly date applies even when nothing was
        // left to move. The one-day retry is for incomplete scans.
        EXPECT_EQ(h.stored().nextEvaluationAt, nextDate(MaintainModeCadence::weekly, h.clock().now())) << row.what;
        // With nothing left to move no receipt is written; an empty one would claim a cleanup that
        // did not take place.
        if (expected.empty()) {
            EXPECT_EQ(h.m().navigation().notice().value(),
                      "Automatic cleanup was skipped because every scheduled item changed or disappeared.")
                << row.what;
            EXPECT_TRUE(h.m().receipts().history()->empty()) << row.what;
        } else {
            ASSERT_EQ(h.m().receipts().history()->size(), 1u) << row.what;
            EXPECT_EQ(h.m().receipts().history()->front().recoveryItems.size(), expected.size()) << row.what;
        }
    }
}

TEST(MaintainExecution, AnIncompleteSafetyScanOrAnOpenReviewMovesNothing) {
    {
        Home h(2);
        const MaintainProposal proposal = h.propose();
        ScanSnapshot scan = h.f.publishScan();
        // The candidates are still in the snapshot. Its status alone has to stop the cleanup,
        // because items missing from an incomplete scan prove nothing.
        scan.status = ScanStatus::cancelled;
        h.engine->finishMaintainExecution(scan, proposal.id, [] {});
        h.f.settle();
        EXPECT_TRUE(h.moved().empty());
        EXPECT_FALSE(h.stored().pendingProposal);
        EXPECT_EQ(h.stored().nextEvaluationAt, h.clock().now() + kDay);
        EXPECT_EQ(h.m().navigation().notice().value(), "Automatic cleanup was skipped because the fresh safety scan was incomplete.");
    }
    {
        // The review sheet is open: the proposal waits for the next wake-up.
        Home h(2);
        const MaintainProposal proposal = h.propose();
        // An empty plan is enough: having an active plan at all is what counts as an open review.
        h.m().review().setActivePlan(CleanupPlan{});
        h.f.notifications->posts.clear();
        h.execute(proposal);
        EXPECT_TRUE(h.moved().empty());
        EXPECT_EQ(h.stored().pendingProposal, proposal);
        EXPECT_TRUE(h.f.notifications->posts.empty());
        EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
        // The handler must run on this early way out too, or whoever handed over the scan would
        // keep waiting.
        EXPECT_EQ(h.handlersDone, 1);
    }
}

TEST(MaintainExecution, WithoutPlannerOrExecutorTheProposalGoesWithAnError) {
    // The evaluation needs neither planner nor executor, so the proposal is made as usual and the
    // lack shows when it is carried out.
    Home h(2, false, true);
    const MaintainProposal proposal = h.propose();
    h.execute(proposal);
    EXPECT_TRUE(h.moved().empty());
    // The proposal is dropped rather than kept for another wake-up.
    EXPECT_FALSE(h.stored().pendingProposal);
    EXPECT_EQ(h.m().navigation().errorMessage().value(),
              "The startup disk isn\u2019t available right now. Maintain Mode stopped without changing anything.");
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
}

TEST(MaintainExecution, TurningMaintainOffMidCleanupRefusesTheRestWhileTheMainThreadRunsOn) {
    Home h(3, true);
    const MaintainProposal proposal = h.propose();
    // Left unsettled so that the cleanup can be watched while its first move waits at the gate.
    h.execute(proposal, false);
    h.f.executor->runPending();
    EXPECT_EQ(h.m().activity().cleanupActivity().value(), CleanupActivity::executing);
    EXPECT_TRUE(h.m().activity().maintainIsWorking().value());
    EXPECT_FALSE(h.stored().pendingProposal);  // gone before the first move

    // The first move is held; the main thread still runs, and reading the
    // permission again (the window came forward) takes no authority away.
    ASSERT_TRUE(h.gate.waitForArrival(1));
    // The journal named the first item before it moved, as a person's cleanup does.
    const auto ahead = HistoryStore(h.f.storeFolder.root()).loadJournal();
    ASSERT_TRUE(ahead && ahead->cleanupRecord() && ahead->pendingMove);
    // Nothing has been moved yet, so the record lists no item to recover; pendingMove alone names
    // the one about to go. After a crash at this point the journal would still say which item to
    // look for.
    EXPECT_TRUE(ahead->cleanupRecord()->recoveryItems.empty());
    // The count shows that the named path is one of the fixture's caches without fixing which
    // comes first.
    EXPECT_EQ(std::count(h.paths.begin(), h.paths.end(), ahead->pendingMove->row.originalPath), 1);
    EXPECT_TRUE(pathExistsNoFollow(ahead->pendingMove->row.originalPath));
    // Reading the permission again must leave the generation alone while the permission is
    // unchanged. A raised generation would refuse the remaining items, and the second would not
    // arrive at the gate.
    h.m().maintain().refreshMaintainNotificationAuthorization();
    h.f.executor->runPending();
    h.gate.permit();
    ASSERT_TRUE(h.gate.waitForArrival(2));
    // What moved so far is in the journal, as a Maintain cleanup.
    ASSERT_TRUE(eventually([&] {
        h.f.executor->runPending();
        auto journal = HistoryStore(h.f.storeFolder.root()).loadJournal();
        return journal && journal->cleanupRecord() && journal->cleanupRecord()->recoveryItems.size() == 1;
    }));
    EXPECT_EQ(HistoryStore(h.f.storeFolder.root()).loadJournal()->cleanupRecord()->origin, CleanupOrigin::maintainMode);

    // The second item has already passed the authority check and waits at the gate, so it still
    // moves. The third is checked after this change and is refused.
    h.set([](MaintainModePreferences& p) { p.enabled = false; });
    // More permits than items are left, so a third move would go through at once if it were
    // attempted. Its absence comes from the refusal, not from the gate.
    h.gate.permit(10);
    h.f.settle();
    EXPECT_EQ(h.moved(), (std::vector<std::string>{h.paths[0], h.paths[1]}));
    ASSERT_EQ(h.m().receipts().history()->size(), 1u);
    const CleanupRecord& receipt = h.m().receipts().history()->front();
    // The refused item is recorded as a failure in the same receipt as the two that moved, so the
    // receipt accounts for all three.
    ASSERT_EQ(receipt.failures.size(), 1u);
    EXPECT_EQ(receipt.failures[0].reason, "Automatic cleanup was turned off before this item was moved.");
    // The journal describes a cleanup under way and has to be gone once the receipt is in the
    // history.
    EXPECT_FALSE(HistoryStore(h.f.storeFolder.root()).loadJournal());
}

TEST(MaintainExecution, QuittingDuringTheSafetyScanMovesNothingAndKeepsTheProposal) {
    Home h(2);
    const MaintainProposal proposal = h.propose();
    // One hour more than the 24-hour notice, so the proposal is due.
    h.clock().advance(25 * 3'600);
    // The day's step wakes the hourly capacity sampling too: its job is
    // handled first, so that the wake-up's job is the next one posted.
    ASSERT_TRUE(eventually([&] { return h.f.executor->pendingCount() > 0; }));
    h.f.executor->runPending();
    h.engine->scheduleWakeup();
    h.wake();
    ASSERT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainExecution(proposal.id));
    // Just the safety scan is under way here, and no item has been handed to the executor. After
    // this call the scan's result must not start a cleanup when settle() delivers it.
    EXPECT_FALSE(h.m().cleanup().stopCleanupBeforeQuitting());
    h.f.settle();
    EXPECT_TRUE(h.moved().empty());
    // Quitting is no decision against the cleanup, so the proposal stays stored, unlike after a
    // stopped or incomplete safety scan.
    EXPECT_EQ(h.stored().pendingProposal, proposal);
    EXPECT_TRUE(h.m().receipts().history()->empty());
}

// --- The rules the cleanup asks ------------------------------------------------------------

TEST(MaintainRules, WithholdingMatchesExtensionsPathsByComponentAndApplications) {
    AppPreferences p;
    p.excludedFileExtensions = {"log"};
    p.keptCandidatePaths = {"/a/bc"};
    // Reduces to /x/z, so /x/z/d is withheld and /x/y is not: paths are compared after the dot
    // parts are resolved.
    p.excludedPaths = {"/x/./y/../z"};
    p.excludedApplicationIDs = {"Com.Example.Tool"};
    p.excludedCategories = {ScanCategory::installers};
    const MaintainWithholdingTest withheld = maintainWithholding(p);
    // A path is withheld if it equals a kept or excluded path, lies inside one or contains one.
    // For the kept /a/bc that covers /a and /a/bc/d but not /a/bcd, which merely shares its first
    // letters. Extensions and application ids ignore case, and an id also covers names that
    // continue after a dot, such as the .helper one, but not the shorter com.example.
    const std::vector<std::pair<std::string, bool>> rows{
        {"/logs/a.log", true},      {"/logs/A.LOG", true},      {"/logs/a.txt", false},
        {"/a/b", false},            {"/a/bcd", false},          {"/a/bc/d", true},
        {"/a", true},               {"/a/bc", true},            {"/a/bc/../b", false},
        {"/x/z/d", true},           {"/x/y", false},            {"/c/com.example.tool", true},
        {"/c/com.example.tool.helper", true},                   {"/c/com.example", false},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(withheld(path, ScanCategory::caches), expected) << path;
    // No path rule matches here, so the category alone decides.
    EXPECT_TRUE(withheld("/anything", ScanCategory::installers));
}

TEST(MaintainRules, RefusalAsksTheGenerationFirst) {
    CleanupPlanItem kept;
    kept.path = "/a/bc";
    CleanupPlanItem free;
    free.path = "/elsewhere";
    AppPreferences p;
    p.keptCandidatePaths = {"/a/bc"};
    // The state has generation 4, is enabled and automatic, and withholds /a/bc. Each check below
    // departs from it in one respect.
    const MaintainAuthority::State on{4, true, MaintainModeOperation::automaticAfterNotice, maintainWithholding(p)};
    const std::string off = "Automatic cleanup was turned off before this item was moved.";
    // Generation 3 is out of date and the item is also kept, so both reasons apply. The first one
    // wins: authority that has been withdrawn is reported before any rule about the item.
    EXPECT_EQ(MaintainAuthority::refusal(on, kept, 3), off);
    EXPECT_EQ(MaintainAuthority::refusal(on, kept, 4), "You chose to keep this, so Maintain Mode left it alone.");
    // No value means that the item may be moved.
    EXPECT_EQ(MaintainAuthority::refusal(on, free, 4), std::nullopt);
    // The item is not withheld and the generation matches, so in these last two cases the refusal
    // can come from nothing but the changed field.
    MaintainAuthority::State reminders = on;
    reminders.operation = MaintainModeOperation::remindersOnly;
    EXPECT_EQ(MaintainAuthority::refusal(reminders, free, 4), off);
    MaintainAuthority::State disabled = on;
    disabled.enabled = false;
    EXPECT_EQ(MaintainAuthority::refusal(disabled, free, 4), off);
}

}  // namespace
}  // namespace dravik::test

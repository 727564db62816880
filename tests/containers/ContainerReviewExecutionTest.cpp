// Reviewing and running a container cleanup from the model, over the
// scripted service: the order of the main-thread steps, the checkpoints,
// the end of a run, a quit meanwhile and registry restores.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Environment.h"
#include "containers/FakeContainerService.h"
#include "containers/FakeVirtualMachineService.h"
#include "FakeWorkspace.h"
#include "HookedDefaults.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingAnnouncer.h"
#include "TempTree.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStoredJson.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

using Issue = ContainerActionIssue;
using Strings = std::vector<std::string>;
using Model = ContainerStorageModel;
using Plan = ContainerCleanupPlan;

// Exercises cleanup review and execution against a model whose main thread, clock and engine
// service are under the test's control. A test publishes an analysis through show(), ticks a
// target, lets review() build a plan and passes that plan to execute(). Pumping the executor then
// moves the run forward, and a named gate in the service can freeze it between two steps, so that
// status, stored checkpoint and task can be compared at that moment. The defaults store and the
// service belong to the fixture, not to the model, so a second model made in the same test finds
// the receipts of the first and the service's call counts keep adding up.
const ContainerEngine& kOrbStack = ContainerEngine::allCases()[0];
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];
const std::string kVerifying = "Checking the engine and selected items\u2026";
const std::string kDeletingVolumes = "Deleting the reviewed volumes\u2026";
// The service names a step's gate "step " plus the step's status text. Holding this one stops a
// run after the first step has reported and before the second does.
const std::string kHeldStep = "step " + kDeletingVolumes;

// One unused image (60 bytes), the volume "cache" (500), a build cache of
// 40 bytes and 1000 bytes used inside the disk: on a 5000-byte disk image
// 4000 bytes are empty space.
ContainerStorageSnapshot analysis(const ContainerEngine& engine, Date date) {
    ContainerStorageSnapshot s;
    // Two analyses made at the same clock time for one engine differ in this id alone. That is
    // what makes the second reading in ExecuteRunsOnlyThePlanUnderReviewOnce a new analysis
    // although its contents are equal.
    s.id = Uuid::random();
    s.date = date;
    s.engine = engine;
    s.daemonID = "daemon-1";
    s.images = {{"sha256:old", {"old:1"}, 60, 0, 60}};
    s.imageBytes = 60;
    s.volumes = {{"cache", 500, std::nullopt, std::nullopt}};
    s.volumeBytes = 500;
    s.buildCacheBytes = 40;
    s.buildCacheTotalBytes = 40;
    // Empty space is the disk image's size minus this. An image of 5000 bytes gives 4000, while
    // one of 900 is smaller than the usage and gives none.
    s.usedInsideDisk = 1000;
    return s;
}

// An announcer that notes the thread it is destroyed on: the model's own
// end, when the model holds the last reference.
class EndNotingAnnouncer : public test::RecordingAnnouncer {
public:
    // Keeps a reference, not a copy: the variable must outlive the announcer, because the
    // destructor writes to it.
    explicit EndNotingAnnouncer(std::thread::id& endedOn) : m_endedOn(endedOn) {}
    ~EndNotingAnnouncer() override { m_endedOn = std::this_thread::get_id(); }

private:
    std::thread::id& m_endedOn;
};

// Members are built in declaration order and destroyed in reverse, and both matter here. The
// environment guard takes the tree's root and stands before the defaults are opened. The model is
// given plain pointers to the app registry and the workspace, so it is declared after them and
// goes first. The status observation comes last because its callback writes to the list of
// statuses.
class ContainerReviewExecution : public ::testing::Test {
public:  // the cases of a table reach the fixture
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeContainerService> service = std::make_shared<test::FakeContainerService>();
    std::shared_ptr<test::FakeVirtualMachineService> machines = std::make_shared<test::FakeVirtualMachineService>();
    std::shared_ptr<test::RecordingAnnouncer> announcer = std::make_shared<test::RecordingAnnouncer>();
    test::FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    // Wraps the real standard suite, so values are stored as usual while a test can hook in after
    // each store, as the quit test does to look at the moment of a checkpoint.
    std::shared_ptr<test::HookedDefaults> defaults =
        std::make_shared<test::HookedDefaults>(UserDefaults::openSuite(UserDefaults::kStandardSuite));
    std::shared_ptr<Model> model;
    Strings statuses;  // every status text shown, in order
    Observation statusLog;

    // Creates the model with its own machine model on the same executor and clock. An announcer
    // passed in is moved on, not copied, so the fixture keeps no reference to it and its
    // destruction can mark the model's end. Without one the shared recording announcer is used.
    void make(std::shared_ptr<AccessibilityAnnouncing> told = nullptr) {
        model = Model::create(service, defaults,
                              {executor, clock, &apps, &workspace,
                               VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}),
                               told ? std::move(told) : announcer});
        // Assigning the handle also replaces the observation of an earlier model, so after a reset
        // and a new make() the list follows the new model.
        statusLog = model->activity().status().observe([this](const std::optional<std::string>& text) {
            // An empty status means that nothing is shown. It is skipped, so the list holds just
            // the texts and can be compared as one sequence.
            if (text) statuses.push_back(*text);
        });
    }
    // Runs main-thread jobs until no work of the model runs and none waits.
    void settle() {
        // The predicate says whether work is still going on. Machine scans are asked about
        // separately from the model's own tasks, because a cleanup that returns empty space also
        // has the machines measured again.
        const bool idle = executor->runUntilIdle([&] {
            return model->tasks().runningCount() > 0 || model->virtualMachines().working().value();
        });
        ASSERT_TRUE(idle) << "the model's work never ended";
    }
    // Shows `snapshot` of its engine, running, with a disk image of `diskBytes`.
    void show(const ContainerStorageSnapshot& snapshot, std::int64_t diskBytes = 5000) {
        // The service must know the engine's state and reading before the model selects and reads
        // it, as the read takes whatever is set at that time.
        service->setRunning(snapshot.engine, true);
        service->setReading(snapshot.engine, snapshot);
        // A size of 0 leaves the locations as they were and does not clear them. A test that needs
        // an engine without a disk has to empty the list itself before calling show().
        if (diskBytes > 0) service->setLocations(snapshot.engine, {{"/disks/" + snapshot.engine.rawValue, diskBytes}});
        // An existing model is used again with its ticks and settings. Callers that need a fresh
        // one reset it first.
        if (!model) make();
        model->analysis().select(snapshot.engine);
        model->analysis().read(false);
        settle();
        // Drops the texts of the preparation, so that what is recorded afterwards belongs to the
        // action under test.
        statuses.clear();
    }
    // The plan of the ticked volume "cache", under review.
    Plan reviewVolume() {
        // Returns the plan by value, so the caller can still hand it to execute() after a later
        // review has replaced it or the sheet has closed.
        model->analysis().setSelectedVolumes({"cache"});
        model->cleanupJob().review();
        EXPECT_TRUE(model->activity().plan().value());
        return *model->activity().plan().value();
    }
    // Runs the main thread until the scripted cleanup waits at `gate`.
    void runUntilWaitingAt(const std::string& gate) {
        // Nobody waiting at the gate counts as work still running, so the main thread is pumped
        // until the cleanup arrives there. A failed ASSERT leaves this helper, not the test that
        // called it.
        ASSERT_TRUE(executor->runUntilIdle([&] { return service->waitingAt(gate) == 0; }));
    }
    // Reads the store directly instead of asking the model, which shows what a restart at this
    // moment would find. Data that cannot be decoded gives nullopt, just like a missing key.
    std::optional<ContainerCleanupReceipt> checkpoint() const {
        const auto data = defaults->data(ContainerCleanupReceipt::kUnfinishedKey);
        if (!data) return std::nullopt;
        return ContainerStoredJson::decode<ContainerCleanupReceipt>(*data);
    }
    // Lets running work finish while the service, clock and stores it uses still exist. Tests that
    // let go of the model have nothing left to drain here.
    void TearDown() override {
        if (model) settle();
    }
};

// ---- Review ----

TEST_F(ContainerReviewExecution, ReviewOpensTheSheetOrSaysWhyNot) {
    struct Row {
        const char* what;
        std::int64_t diskBytes;
        bool volume;   // "cache" ticked besides empty space
        double age;    // seconds since the analysis
        // Empty when the sheet is expected to open. The empty space below is compared in that case
        // alone.
        std::optional<Issue> issue;
        std::int64_t emptySpace = 0;
    };
    const Issue nothing{ContainerCleanupJob::kReviewNotOpened, Plan::kNothingSelected, Issue::Retry::none};
    // The first two rows leave nothing to do: without a disk size the empty space is unknown, and
    // 900 - 1000 is below zero. The third frees 5000 - 1000 = 4000 bytes. The last two sit on
    // either side of the age limit: an analysis of 899 seconds can be reviewed, one of 900 cannot
    // and offers to analyze again.
    const std::vector<Row> rows{
        {"only empty space, no disk size", 0, false, 0, nothing},
        {"only empty space, none of it free", 900, false, 0, nothing},
        {"only empty space, 4000 bytes free", 5000, false, 0, std::nullopt, 4000},
        {"a volume, 899 seconds old", 5000, true, 899, std::nullopt, 4000},
        {"a volume, 900 seconds old", 5000, true, 900,
         Issue{ContainerCleanupJob::kReviewNotOpened, Plan::kResultsTooOld, Issue::Retry::analyze}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new model starts without ticks, so a row does not inherit the volume ticked or the
        // issue shown by the row before it.
        model.reset();
        service->setLocations(kDocker, {});
        // The age comes from dating the analysis back, not from moving the clock, so the clock
        // stays the same for each row.
        show(analysis(kDocker, clock->now() - row.age), row.diskBytes);
        model->analysis().setReturnEmptySpace(true);
        if (row.volume) model->analysis().setSelectedVolumes({"cache"});
        model->cleanupJob().review();
        EXPECT_EQ(model->activity().actionIssue().value(), row.issue);
        ASSERT_EQ(model->activity().plan().value().has_value(), !row.issue);
        if (!row.issue) {
            EXPECT_EQ(model->activity().plan().value()->emptySpaceBytes(), row.emptySpace);
            // Returning empty space alone is a valid plan, yet it deletes nothing. Just the rows
            // with the ticked volume count as deleting.
            EXPECT_EQ(model->activity().plan().value()->deletesSomething(), row.volume);
        }
    }

    // A review that works clears the issue of one that did not.
    model.reset();
    show(analysis(kDocker, clock->now()));
    // The new model has neither a volume nor empty space ticked, so this review is refused and
    // leaves the issue that the next one has to clear.
    model->analysis().setSelectedVolumes({});
    model->cleanupJob().review();
    ASSERT_TRUE(model->activity().actionIssue().value());
    model->analysis().setSelectedVolumes({"cache"});
    model->cleanupJob().review();
    EXPECT_FALSE(model->activity().actionIssue().value());
    EXPECT_EQ(model->activity().plan().value()->volumes().size(), 1u);
}

// In both situations the review does nothing and reports nothing: before an analysis exists, and
// while a read is running. The request is dropped, not queued, so no plan appears by itself once
// the read ends and review() has to be called again.
TEST_F(ContainerReviewExecution, ReviewIsIgnoredWithoutAnAnalysisOrWhileWorkRuns) {
    make();
    model->analysis().setSelectedVolumes({"cache"});
    model->cleanupJob().review();
    EXPECT_FALSE(model->activity().plan().value());
    EXPECT_FALSE(model->activity().actionIssue().value());

    show(analysis(kDocker, clock->now()));
    service->hold("readSnapshot");
    // This read is quiet, so the tick set during it survives as long as the new reading still
    // lists "cache". That is why the review after settle() needs no new tick.
    model->analysis().read(true);
    model->analysis().setSelectedVolumes({"cache"});
    model->cleanupJob().review();
    EXPECT_FALSE(model->activity().plan().value());
    service->release("readSnapshot");
    settle();
    model->cleanupJob().review();
    EXPECT_TRUE(model->activity().plan().value());
}

// ---- Execution ----

TEST_F(ContainerReviewExecution, ARunStoresEachCheckpointThenSavesTheReceiptAndReadsAgain) {
    // The scripted cleanup adds one to the removed image count per step. The count therefore tells
    // which checkpoint is stored: 1 after the first step, 2 at the end.
    service->setCleanupSteps({kVerifying, kDeletingVolumes});
    show(analysis(kDocker, clock->now()));
    const Plan plan = reviewVolume();
    service->hold(kHeldStep);
    model->cleanupJob().execute(plan);
    // Checked before the executor runs: execute() sets the work, the status and the task at once,
    // which also blocks a second call.
    EXPECT_EQ(model->activity().work().value(), Model::Work::cleaning);
    EXPECT_EQ(model->activity().status().value(), ContainerCleanupJob::kCheckingReview);
    ASSERT_TRUE(model->cleanupJob().cleanupTask());

    // Held before the second change: the sheet has closed, the status and
    // the stored checkpoint are those of the first.
    runUntilWaitingAt(kHeldStep);
    EXPECT_FALSE(model->activity().plan().value());
    EXPECT_EQ(model->activity().status().value(), kVerifying);
    const auto first = checkpoint();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->removedImageCount, 1);
    // The model lets go of its task when the run ends. The copy taken here allows the check below
    // that the task was really finished and not just dropped.
    const auto task = model->cleanupJob().cleanupTask();
    service->release(kHeldStep);
    settle();

    EXPECT_EQ(statuses, (Strings{ContainerCleanupJob::kCheckingReview, kVerifying, kDeletingVolumes, ContainerAnalysis::kReadingStatus,
                                 ContainerAnalysis::kReadingStatus}));
    ASSERT_FALSE(model->pastCleanups().receipts()->empty());
    const ContainerCleanupReceipt& receipt = model->pastCleanups().receipts()->front();
    // Checkpoints and the final receipt share one id, so a saved receipt can be recognised as the
    // completed form of the stored checkpoint.
    EXPECT_EQ(receipt.id, first->id);
    EXPECT_EQ(receipt.removedImageCount, 2);
    EXPECT_EQ(receipt.afterAllocated, 5000);  // measured by the model after the run
    EXPECT_FALSE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
    EXPECT_TRUE(model->analysis().selectedVolumes()->empty());
    EXPECT_EQ(announcer->announcements,
              (std::vector<std::pair<std::string, AnnouncementPriority>>{
                  {ContainerCleanupJob::kCleanupComplete, AnnouncementPriority::medium}}));
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_FALSE(model->cleanupJob().cleanupTask());
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(machines->scanFolders().size(), 1u);  // empty space went back: machines measured again
    // Analysing on open, the engine running: read again.
    EXPECT_EQ(service->callCount("readSnapshot Docker Desktop"), 2);
    EXPECT_TRUE(model->analysis().snapshot().value());
    const Strings calls = service->calls();
    // The search for the measurement starts at the cleanup call, so a size read during the
    // preparation cannot satisfy it. Were the cleanup missing, the search would start at the end
    // and fail as well.
    const auto ran = std::find(calls.begin(), calls.end(), "cleanup Docker Desktop");
    EXPECT_NE(std::find(ran, calls.end(), "allocatedBytes Docker Desktop"), calls.end());
}

// A cleanup makes the analysis before it outdated. Where the model may not read again, because the
// setting is off or the engine has stopped, it shows no analysis and drops the cached one too,
// rather than leaving the old numbers on screen.
TEST_F(ContainerReviewExecution, TheEndShowsAnAnalysisOnlyWhenItMayReadAgain) {
    struct Row {
        const char* what;
        bool analyzesOnOpen;
        bool runningAfter;
        Strings issues;
        const char* announced;
        bool readAgain;
    };
    const std::vector<Row> rows{
        {"analysing on open, running", true, true, {}, ContainerCleanupJob::kCleanupComplete, true},
        {"not analysing on open", false, true, {}, ContainerCleanupJob::kCleanupComplete, false},
        {"stopped meanwhile, with issues", true, false, {"Image kept: old:1. in use"}, ContainerCleanupJob::kCleanupNeedsReview,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        model.reset();
        announcer->announcements.clear();
        service->setCleanupIssues(row.issues);
        show(analysis(kDocker, clock->now()));
        model->analysis().setAnalyzesOnOpen(row.analyzesOnOpen);
        const Plan plan = reviewVolume();
        // Changed after the review, so the plan is made from a running engine and the run itself
        // ends with the engine in the new state.
        service->setRunning(kDocker, row.runningAfter);
        // The service is shared by the rows and its counts add up, so each row compares with the
        // count taken just before its run.
        const int reads = service->callCount("readSnapshot Docker Desktop");
        model->cleanupJob().execute(plan);
        settle();
        ASSERT_EQ(announcer->announcements.size(), 1u);
        EXPECT_EQ(announcer->announcements[0].first, row.announced);
        EXPECT_EQ(model->pastCleanups().receipts()->front().issues, row.issues);
        EXPECT_EQ(service->callCount("readSnapshot Docker Desktop") - reads, row.readAgain ? 1 : 0);
        EXPECT_EQ(model->analysis().snapshot().value().has_value(), row.readAgain);
        EXPECT_EQ(model->analysis().cachedSnapshots().count(kDocker.id()), row.readAgain ? 1u : 0u);
    }
}

TEST_F(ContainerReviewExecution, ExecuteRunsOnlyThePlanUnderReviewOnce) {
    show(analysis(kDocker, clock->now()));
    const Plan replaced = reviewVolume();
    // The same tick reviewed twice gives two different plans, and just the latest is under review.
    // Executing the earlier one starts nothing.
    const Plan current = reviewVolume();
    model->cleanupJob().execute(replaced);
    EXPECT_FALSE(model->activity().work().value());

    // A new analysis replaced the one the plan was made from.
    service->setReading(kDocker, analysis(kDocker, clock->now()));
    model->analysis().read(true);
    settle();
    model->cleanupJob().execute(current);
    EXPECT_FALSE(model->activity().work().value());

    const Plan fresh = reviewVolume();
    model->cleanupJob().execute(fresh);
    // The second call comes while the first run is going on and is ignored: one cleanup call and
    // one receipt remain.
    model->cleanupJob().execute(fresh);
    settle();
    EXPECT_EQ(service->callCount("cleanup Docker Desktop"), 1);
    EXPECT_EQ(model->pastCleanups().receipts()->size(), 1u);
}

TEST_F(ContainerReviewExecution, AnOrbStackThisAppStartedIsStoppedAgainAfterItsCleanup) {
    struct Row {
        const char* what;
        std::optional<std::string> stopFailure;
    };
    const std::vector<Row> rows{{"the stop works", std::nullopt},
                                {"the stop fails", "OrbStack could not be stopped. Check its app."}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        model.reset();
        announcer->announcements.clear();
        service->setStopFailure(row.stopFailure);
        show(analysis(kOrbStack, clock->now()));
        // The engine was set running by show(), but the model stops OrbStack after a cleanup only
        // if it counts it as started here. This call sets that mark.
        model->analysis().startOrbStack();
        settle();
        ASSERT_TRUE(model->analysis().startedOrbStack().value());
        const Plan plan = reviewVolume();
        // Starting OrbStack and reading it have shown texts of their own, which would otherwise
        // precede those of the run.
        statuses.clear();
        model->cleanupJob().execute(plan);
        settle();
        EXPECT_EQ(statuses, (Strings{ContainerCleanupJob::kCheckingReview, kVerifying, ContainerCleanupJob::kRestoringOrbStack,
                                     ContainerAnalysis::kReadingStatus, ContainerAnalysis::kReadingStatus}));
        // After a failed stop the model still counts OrbStack as started here. The failure also
        // joins the receipt's issues, which turns the announcement from complete into needs
        // review.
        EXPECT_EQ(model->analysis().startedOrbStack().value(), row.stopFailure.has_value());
        const auto& issues = model->pastCleanups().receipts()->front().issues;
        EXPECT_EQ(issues, row.stopFailure ? Strings{*row.stopFailure} : Strings{});
        EXPECT_EQ(announcer->announcements.at(0).first,
                  row.stopFailure ? ContainerCleanupJob::kCleanupNeedsReview : ContainerCleanupJob::kCleanupComplete);
    }
}

TEST_F(ContainerReviewExecution, AQuitWaitsForTheRunWhileItsCheckpointsAreStored) {
    service->setCleanupSteps({kVerifying, kDeletingVolumes});
    show(analysis(kDocker, clock->now()));
    service->hold(kHeldStep);
    model->cleanupJob().execute(reviewVolume());
    runUntilWaitingAt(kHeldStep);
    const auto quit = model->cleanupJob().finishingWork(45);
    ASSERT_TRUE(quit);
    std::vector<bool> quitEndedAtCheckpoint;
    // Set after the first checkpoint was stored, so the one entry expected below belongs to the
    // second. The hook refers to locals of this test: the run has to end before the test returns.
    defaults->afterSet = [&](const std::string& key) {
        if (key == ContainerCleanupReceipt::kUnfinishedKey) quitEndedAtCheckpoint.push_back(quit->isFinished());
    };
    service->release(kHeldStep);
    settle();
    ASSERT_TRUE(executor->runUntilIdle([&] { return !quit->isFinished(); }));
    // The second change was stored while the quit waited; it ended with the run.
    EXPECT_EQ(quitEndedAtCheckpoint, std::vector<bool>{false});
    EXPECT_EQ(model->pastCleanups().receipts()->size(), 1u);
    EXPECT_FALSE(model->cleanupJob().cleanupTask());
}

TEST_F(ContainerReviewExecution, AQuitStopsWaitingAtItsLimitWhileTheRunGoesOn) {
    show(analysis(kDocker, clock->now()));
    service->hold("step");
    model->cleanupJob().execute(reviewVolume());
    runUntilWaitingAt("step");
    const auto quit = model->cleanupJob().finishingWork(45);
    ASSERT_TRUE(quit);
    // The wait must already be asleep on the clock when time moves. Advancing earlier would pass
    // the limit before the sleep began, and the quit would not end.
    clock->waitForSleepers(1);
    clock->advance(45);
    ASSERT_TRUE(executor->runUntilIdle([&] { return !quit->isFinished(); }));
    ASSERT_TRUE(model->cleanupJob().cleanupTask());
    EXPECT_FALSE(model->cleanupJob().cleanupTask()->isFinished());
    EXPECT_EQ(model->activity().work().value(), Model::Work::cleaning);
    service->release("step");
    settle();
    EXPECT_EQ(model->pastCleanups().receipts()->size(), 1u);
}

TEST_F(ContainerReviewExecution, LettingGoOfTheModelMidRunEndsTheRunAndTheModelOnTheMainThread) {
    std::thread::id endedOn;
    // The announcer is created in the call and moved into the model, which leaves no other owner
    // that could delay its destruction.
    make(std::make_shared<EndNotingAnnouncer>(endedOn));
    show(analysis(kDocker, clock->now()));
    service->hold("step");
    model->cleanupJob().execute(reviewVolume());
    runUntilWaitingAt("step");
    std::weak_ptr<Model> weak = model;
    statusLog = {};
    model.reset();
    EXPECT_FALSE(weak.expired());  // the run holds it
    service->release("step");
    // The run holds the last reference, so pumping until the weak pointer expires covers the end
    // of the run and the destruction of the model.
    ASSERT_TRUE(executor->runUntilIdle([&] { return !weak.expired(); }));
    // A default thread id belongs to no thread, so equality also proves that the destructor ran.
    EXPECT_EQ(endedOn, std::this_thread::get_id());

    // The run ended normally: its receipt is saved, no checkpoint is left.
    make();
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 1u);
    // A model that finds a leftover checkpoint at its start adds an issue about the quit. An empty
    // list therefore shows that the receipt was saved by the run itself.
    EXPECT_TRUE(model->pastCleanups().receipts()->front().issues.empty());
    EXPECT_FALSE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
}

// ---- Restoring a registry ----

TEST_F(ContainerReviewExecution, RestoringARegistryShowsItsStepAndReadsAgain) {
    struct Row {
        const char* what;
        bool needsStart;
        std::optional<std::string> failure;
        std::string status;
        std::optional<Issue> issue;
    };
    // A registry that needs a start and one that just gets its restart setting back show different
    // texts. The failing row shows the same text as a start, because the status is set before the
    // service has answered.
    const std::vector<Row> rows{
        {"started", true, std::nullopt, "Starting /registry\u2026", std::nullopt},
        {"restart setting", false, std::nullopt, "Restoring /registry\u2019s restart setting\u2026", std::nullopt},
        {"failed", true, "The engine changed. Analyze again before cleanup.", "Starting /registry\u2026",
         Issue{"/registry wasn\u2019t restored", "The engine changed. Analyze again before cleanup.",
               Issue::Retry::none}},
    };
    show(analysis(kDocker, clock->now()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        service->setRestoreFailure(row.failure);
        StoppedRegistry registry{kDocker.id(), "daemon-1", "abc", "/registry", "always", row.needsStart};
        const int reads = service->callCount("readSnapshot Docker Desktop");
        model->cleanupJob().restoreRegistry(registry);
        EXPECT_EQ(model->activity().status().value(), row.status);
        EXPECT_EQ(model->activity().work().value(), Model::Work::startingOrStopping);
        settle();
        EXPECT_EQ(model->activity().actionIssue().value(), row.issue);
        // The counts add up over the rows, so the expected number is the row's position counted
        // from one. The loop has to take rows by reference for this pointer difference to be
        // valid.
        EXPECT_EQ(service->callCount("restoreRegistry /registry Docker Desktop"), &row - rows.data() + 1);
        // The engine is read again after a failed restore as well, not just after a successful
        // one.
        EXPECT_EQ(service->callCount("readSnapshot Docker Desktop") - reads, 1);
        EXPECT_FALSE(model->activity().work().value());
    }

    // Ignored while other work runs.
    service->hold("readSnapshot");
    model->analysis().read(true);
    model->cleanupJob().restoreRegistry({kDocker.id(), "daemon-1", "abc", "/registry", "always", true});
    service->release("readSnapshot");
    settle();
    // Still the three calls of the table: the request made during the read was dropped and did not
    // run after it.
    EXPECT_EQ(service->callCount("restoreRegistry /registry Docker Desktop"), 3);
}

}  // namespace
}  // namespace dravik

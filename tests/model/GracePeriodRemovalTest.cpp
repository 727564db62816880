// Final removal after the grace period: the due dates (pure), and the
// removal on the real model with Maintain Mode's engine, whose real cleanup
// put real caches in the home's freedesktop Trash and whose real executor
// deletes them again, failing closed on what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>

#include "FaultFs.h"
#include "FixtureModel.h"
#include "ProcessProbe.h"
#include "core/SharedFormatters.h"
#include "core/json/JsonCoding.h"
#include "maintain/GracePeriodRemovalPolicy.h"
#include "model/MaintainEngine.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

constexpr double kDay = 86'400;
// The continuous clock counts whole nanoseconds, the wall clock seconds, so each has its own
// length of a day.
constexpr std::uint64_t kNanosecondsPerDay = 86'400'000'000'000ULL;

template <class T>
std::string encoded(const T& value) {
    // Comparing compact JSON covers all the encoded fields of a record, or of a whole history, in
    // one check.
    return json::encodeCompact(Json(value));
}

// --- Due dates ------------------------------------------------------------------------

struct Receipts {
    // t0 and c0 are the same moment on the two clocks. The helpers below offset both from here, so
    // the clocks agree unless wallAhead pulls them apart.
    Date t0 = Date::since1970(1'800'000'000.0);
    // 5'000 seconds into the boot session. As the start is not zero, a policy that took the raw
    // reading for the time elapsed would give wrong results here.
    std::uint64_t c0 = 5'000'000'000'000ULL;
    MaintainModePreferences maintain = [] {
        MaintainModePreferences p;
        p.enabled = true;
        p.permanentlyRemoveStagedItems = true;
        p.trashGraceDays = 7;
        return p;
    }();

    // finishedAfter moves both completion stamps alike: 60 adds 60 seconds to the date and 60e9
    // nanoseconds to the reading. Without a boot the receipt has no continuous reading at all. The
    // single recovery item is needed, since a receipt with none never comes due.
    CleanupRecord receipt(double finishedAfter = 0, std::optional<std::string> boot = "boot-1") const {
        CleanupRecord r;
        r.id = Uuid::random();
        r.origin = CleanupOrigin::maintainMode;
        r.completedAt = t0 + finishedAfter;
        if (boot)
            r.completedClock = ContinuousClockReading{*boot, c0 + static_cast<std::uint64_t>(finishedAfter * 1e9)};
        r.recoveryItems.push_back(RecoveryItem{});
        r.recoveryItems.back().id = Uuid::random();
        r.recoveryState = RecoveryState::available;
        return r;
    }
    // The wall clock and the continuous clock `days` after t0 in boot-1,
    // with the wall set `wallAhead` days forward.
    std::optional<Date> earliest(const std::vector<CleanupRecord>& history, double days, double wallAhead = 0) const {
        // For days = 3 and wallAhead = 2 the policy is told that the wall shows t0 + 5 days, while
        // the continuous clock shows c0 + 3 days.
        return GracePeriodRemovalPolicy::earliestDueDate(history, maintain, t0 + (days + wallAhead) * kDay,
                                                         reading(days));
    }
    std::optional<std::size_t> due(const std::vector<CleanupRecord>& history, double days, double wallAhead = 0) const {
        return GracePeriodRemovalPolicy::dueRecord(history, maintain, t0 + (days + wallAhead) * kDay, reading(days));
    }
    std::optional<ContinuousClockReading> reading(double days) const {
        // The present is always in boot-1, so a receipt stamped in another boot cannot be measured
        // against this reading.
        return ContinuousClockReading{"boot-1", c0 + static_cast<std::uint64_t>(days * kNanosecondsPerDay)};
    }
};

TEST(GracePeriodRemovalDue, SevenDaysOnBothClocksWithinTheBootSession) {
    Receipts r;
    const std::vector<CleanupRecord> history{r.receipt()};
    EXPECT_EQ(r.earliest(history, 0), r.t0 + 7 * kDay);
    EXPECT_FALSE(r.due(history, 6.99));
    // Reaching the limit exactly is enough. The result is the receipt's index in the history, not
    // the receipt.
    EXPECT_EQ(r.due(history, 7), 0u);

    // The wall clock set two days forward on day 3: due when 7 days have
    // passed on the continuous clock, which is 9 days on the new wall clock.
    EXPECT_EQ(r.earliest(history, 3, 2), r.t0 + 9 * kDay);
    // Here the wall shows exactly 7 days, but only 5 have really passed, so the wall clock alone
    // must not make the receipt due.
    EXPECT_FALSE(r.due(history, 5, 2));
    EXPECT_FALSE(r.due(history, 6.99, 2));
    EXPECT_EQ(r.due(history, 7, 2), 0u);
    // Set back: the wall clock must show the period too.
    EXPECT_FALSE(r.due(history, 7.5, -1));
}

TEST(GracePeriodRemovalDue, AnotherBootOrNoReadingCountsTheWallClockAlone) {
    Receipts r;
    // Continuous readings from different boots have different starting points, so a receipt from
    // boot-0 is treated like one that has no reading.
    for (const std::optional<std::string>& boot : {std::optional<std::string>("boot-0"), std::optional<std::string>()}) {
        SCOPED_TRACE(boot.value_or("no reading"));
        const std::vector<CleanupRecord> history{r.receipt(0, boot)};
        // The continuous clock says only one day passed in boot-1; the wall says seven.
        EXPECT_EQ(GracePeriodRemovalPolicy::dueRecord(history, r.maintain, r.t0 + 7 * kDay, r.reading(1)), 0u);
        // The reading of the present can be missing too, and the wall clock decides then as well.
        EXPECT_EQ(GracePeriodRemovalPolicy::earliestDueDate(history, r.maintain, r.t0, std::nullopt), r.t0 + 7 * kDay);
    }
}

TEST(GracePeriodRemovalDue, GraceDaysBelowOneCountAsOneAndHugeOnesNeverComeDue) {
    Receipts r;
    const std::vector<CleanupRecord> history{r.receipt()};
    // All three give t0 + 1 day. INT64_MIN also catches arithmetic done on the day count before it
    // is raised to one.
    for (const std::int64_t days : {std::int64_t{0}, std::int64_t{-3}, INT64_MIN}) {
        r.maintain.trashGraceDays = days;
        EXPECT_EQ(r.earliest(history, 0), r.t0 + kDay) << days;
    }
    // This many days, turned into seconds, does not fit in 64 bits. A wrapped product could land
    // in the past and make the receipt due at once, so the date has to come out beyond the distant
    // future instead.
    r.maintain.trashGraceDays = INT64_MAX;
    const std::optional<Date> earliest = r.earliest(history, 0);
    ASSERT_TRUE(earliest);
    EXPECT_GT(*earliest, Date::distantFuture());
    EXPECT_FALSE(r.due(history, 36'500));
}

TEST(GracePeriodRemovalDue, TheEarliestCompletionFirstAndHistoryOrderBetweenEquals) {
    Receipts r;
    const CleanupRecord later = r.receipt(60);
    CleanupRecord first = r.receipt(0);
    CleanupRecord second = r.receipt(0);
    // `later` stands at index 0 but finished 60 seconds after the other two, so it loses to index
    // 1. The others finished at the same moment, and swapping them still gives 1: the one that
    // stands first in the history wins.
    EXPECT_EQ(r.due({later, first, second}, 8), 1u);
    EXPECT_EQ(r.due({later, second, first}, 8), 1u);
    // The date comes from the earliest completion and not from the head of the list, which would
    // give a date 60 seconds later.
    EXPECT_EQ(r.earliest({later, first}, 0), r.t0 + 7 * kDay);
}

TEST(GracePeriodRemovalDue, OnlyMaintainReceiptsWithItemsLeftAndOnlyWithFinalRemovalOn) {
    Receipts r;
    struct Case {
        const char* name;
        std::function<void(CleanupRecord&)> change;
    };
    // Each case breaks one condition of an otherwise due receipt, so a failure points to the rule
    // named in the trace.
    const std::vector<Case> never{
        {"the person's own cleanup", [](CleanupRecord& c) { c.origin = CleanupOrigin::manual; }},
        {"a Make Room cleanup", [](CleanupRecord& c) { c.origin = CleanupOrigin::makeRoom; }},
        {"already removed", [&](CleanupRecord& c) { c.permanentlyRemovedAt = r.t0 + 8 * kDay; }},
        {"no recovery items left", [](CleanupRecord& c) { c.recoveryItems.clear(); }},
    };
    for (const Case& c : never) {
        SCOPED_TRACE(c.name);
        CleanupRecord receipt = r.receipt();
        c.change(receipt);
        EXPECT_FALSE(r.earliest({receipt}, 0));
        // 400 days is far past the grace of 7, so only the changed field can be holding the
        // receipt back.
        EXPECT_FALSE(r.due({receipt}, 400));
    }
    // Partial, failed or on another volume still qualifies.
    CleanupRecord partial = r.receipt();
    partial.recoveryState = RecoveryState::partial;
    partial.recoveryFailures.push_back({Uuid::random(), "x", "changed"});
    partial.volumeID = "elsewhere";
    // The policy does not look at the volume. One that is missing is dealt with when the removal
    // runs, which then pauses and tries again.
    EXPECT_EQ(r.due({partial}, 7), 0u);

    // The same receipt was due a moment ago, so the preference alone makes the difference.
    r.maintain.permanentlyRemoveStagedItems = false;
    EXPECT_FALSE(r.earliest({partial}, 0));
    EXPECT_FALSE(r.due({partial}, 400));
}

// --- The removal on the real model ------------------------------------------------------

// Waits inside one file-system call of the removal until the test lets it go on.
class Pause {
public:
    // Announces itself, then blocks the calling thread with no time limit until release(). Both
    // flags stay set, so an arrival after the release passes straight through and a second one
    // does not block.
    void arrive() {
        std::unique_lock lock(m_mutex);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    // Gives up after ten seconds, so a removal that never reaches the paused call fails the test
    // instead of hanging it.
    bool waitForArrival() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_arrived; });
    }
    // May be called more than once: the tests release in their own course and TearDown() does so
    // again.
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_released = false;
};

class GracePeriodRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders have to exist before make() scans the home. The tests later address items by
        // their index in the receipt, 0 to 2, and take the paths from there, so they do not depend
        // on the order of this list.
        for (const char* name : {"com.alpha", "com.beta", "com.gamma"})
            paths.push_back(f.home.folder(std::string("Library/Caches/") + name, 8 * FixtureHome::kMiB, 30));
        // The executor checks a receipt's volume against the disk's real identity.
        f.volumes[0].id =
            FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    }
    // A fatal assertion can end a test while the removal is still blocked in arrive(). Releasing
    // here lets that thread go on before the fixture's members are destroyed.
    void TearDown() override { pause.release(); }

    // The model with the engine, after a Maintain cleanup moved every cache
    // to the Trash; final removal is on, with 7 days' grace.
    TessikModel& make() {
        TessikModel& m = f.make();
        f.settle();
        engine = MaintainEngine::install(f.modelPointer());
        ScanSnapshot scan = m.volume().scanner()->scan(FileSystemScanner::Settings{}, {});
        std::set<Uuid> ids;
        for (const ScanCandidate& c : scan.candidates)
            if (std::find(paths.begin(), paths.end(), c.path) != paths.end()) ids.insert(c.id);
        // This and the checks below are EXPECTs because make() returns a reference, and a fatal
        // gtest assertion can only stand in a function that returns void.
        EXPECT_EQ(ids.size(), paths.size());
        m.scan().publishResults(scan);
        m.review().setActivePlan(m.volume().planner()->makePlan(scan, ids, CleanupOrigin::maintainMode));
        m.cleanup().executeActivePlan(false);
        f.settle();
        m.review().dismissCleanupCompletion();
        // Clears what the cleanup reported, so that a notice found later comes from the removal.
        // Two tests rely on there being none at all.
        m.navigation().setNotice(std::nullopt);
        // A copy of the receipt as it was before the removal. The live record loses its items
        // during the run, and the tests still need their Trash paths, sizes and counts afterwards.
        receipt = m.receipts().history()->front();
        EXPECT_EQ(receipt.origin, CleanupOrigin::maintainMode);
        EXPECT_EQ(receipt.recoveryItems.size(), paths.size());
        m.settings().editPreferences([&](AppPreferences& p) {
            p.maintainMode.enabled = true;
            p.maintainMode.permanentlyRemoveStagedItems = true;
            p.maintainMode.trashGraceDays = 7;
            p.maintainMode.nextEvaluationAt = f.home.clock().now() + 365 * kDay;  // no routine check in the way
        });
        return m;
    }
    // Eight days on, the wake-up comes and finds the receipt due.
    void wakeAfterGrace(bool settle = true) {
        // Eight days against a grace of seven leave the receipt a day overdue, hence the planned
        // delay of one second. Pass settle = false when the removal is paused: the helper then
        // returns once the wake-up is counted, with the removal still in flight. Its ASSERTs leave
        // only this helper, not the test that calls it.
        f.home.clock().advance(8 * kDay);
        engine->scheduleWakeup();
        ASSERT_EQ(engine->plannedWakeupDelay(), 1.0);
        // Read before the last second passes, so the loop waits for this wake-up and cannot be
        // satisfied by an earlier one.
        const std::uint64_t before = engine->wakeupCount();
        f.home.clock().advance(1);
        ASSERT_TRUE(eventually([&] {
            f.executor->runPending();
            return engine->wakeupCount() > before;
        }));
        if (settle) f.settle();
    }
    // Pauses the removal inside the deletion of recovery item `i`.
    void pauseInside(FaultFs& faults, std::size_t i) {
        // The hook sits on a file inside the trashed folder and not on the folder itself, so the
        // item's deletion has already begun when the run stops here.
        faults.before(fault::Operation::remove, receipt.recoveryItems.at(i).recoveryPath + "/data",
                      [this] { pause.arrive(); });
    }
    // The reference points into the live history. Copy the record if the history or the model is
    // going to change before it is used, as the quit test does. It throws when the receipt is
    // gone, as there is nothing to refer to.
    const CleanupRecord& current() {
        for (const CleanupRecord& r : f.model().receipts().history().value())
            if (r.id == receipt.id) return r;
        throw std::logic_error("the receipt is gone");
    }
    // Loads from disk on each call through a new store, so a test can compare the saved history
    // with the one in memory.
    std::vector<CleanupRecord> stored() { return HistoryStore(f.storeFolder.root()).load(); }
    // The file behind the history store, which is the one write target that the save-failure test
    // makes fail.
    std::string receiptsPath() { return f.storeFolder.root() + "/cleanup-history.json"; }
    bool inTrash(std::size_t i) { return pathExistsNoFollow(receipt.recoveryItems.at(i).recoveryPath); }
    int posts(const std::string& kind) {
        return static_cast<int>(std::count(f.notifications->posts.begin(), f.notifications->posts.end(), kind));
    }
    std::int64_t sizeOf(std::size_t i) { return receipt.recoveryItems.at(i).size; }
    std::int64_t countOf(std::size_t i) { return receipt.recoveryItems.at(i).itemCount; }
    std::string text(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

    FixtureModel f;
    std::shared_ptr<MaintainEngine> engine;
    std::vector<std::string> paths;
    CleanupRecord receipt;
    Pause pause;
};

TEST_F(GracePeriodRemoval, EverythingRemovedLeavesAnUnavailableReceiptANotificationAndTheNextWakeup) {
    TessikModel& m = make();
    // Exact, because the grace counts from the receipt's own completion and both clocks have moved
    // together so far.
    EXPECT_EQ(engine->earliestPermanentRemovalDate(), receipt.completedAt + 7 * kDay);
    const std::uint64_t versions = m.receipts().historyVersion();
    wakeAfterGrace();

    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_FALSE(inTrash(i));
    const CleanupRecord& r = current();
    EXPECT_TRUE(r.recoveryItems.empty());
    EXPECT_EQ(r.recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(r.permanentlyRemovedAt, f.home.clock().now());
    EXPECT_TRUE(r.finalRemovalRan);
    // Here the count of everything removed has to equal what the cleanup moved, since no item was
    // held back.
    EXPECT_EQ(r.permanentlyRemovedItemCount, receipt.movedItemCount);
    EXPECT_GT(r.permanentlyRemovedBytes, 0);
    EXPECT_TRUE(r.recoveryFailures.empty());
    EXPECT_GE(m.receipts().historyVersion(), versions + 8);  // every step published
    EXPECT_EQ(encoded(stored()), encoded(m.receipts().history().value()));
    EXPECT_EQ(posts("removal"), 1);
    EXPECT_EQ(m.navigation().notice().value(),
              text(r.permanentlyRemovedBytes) + " was permanently removed after the Maintain Mode grace period.");
    EXPECT_EQ(m.receipts().selectedHistoryID().value(), receipt.id);
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    // The only receipt now carries a removal stamp and has no items left, so the policy finds
    // nothing, neither due now nor later.
    EXPECT_FALSE(engine->duePermanentRemovalRecord());
    EXPECT_FALSE(engine->earliestPermanentRemovalDate());
    // Planned again: the routine check a year on.
    ASSERT_TRUE(engine->plannedWakeupDelay());
    // The routine check was set 365 days ahead, and 8 days and one second have passed since, which
    // leaves 357 days less a second. The tolerance of 2 takes that in.
    EXPECT_NEAR(*engine->plannedWakeupDelay(), 357 * kDay, 2);
}

TEST_F(GracePeriodRemoval, AChangedItemStaysInTheTrashWithItsRowAndTheRestGoes) {
    TessikModel& m = make();
    // An extra file makes the folder differ from what was recorded when it was moved. The executor
    // refuses such an item and leaves it whole, new file included.
    std::ofstream(receipt.recoveryItems[1].recoveryPath + "/added") << "changed in the Trash";
    wakeAfterGrace();

    EXPECT_FALSE(inTrash(0));
    EXPECT_TRUE(inTrash(1));
    EXPECT_FALSE(inTrash(2));
    const CleanupRecord& r = current();
    ASSERT_EQ(r.recoveryItems.size(), 1u);
    EXPECT_EQ(r.recoveryItems[0].id, receipt.recoveryItems[1].id);
    // The failure row carries the id of the item that stayed, so the two can be matched.
    ASSERT_EQ(r.recoveryFailures.size(), 1u);
    EXPECT_EQ(r.recoveryFailures[0].id, receipt.recoveryItems[1].id);
    EXPECT_EQ(r.recoveryState, RecoveryState::partial);
    // Stamped although an item is left. The stamp is what takes the receipt out of the policy's
    // reach, so the changed item is not tried again.
    EXPECT_TRUE(r.permanentlyRemovedAt);
    EXPECT_EQ(r.permanentlyRemovedItemCount, countOf(0) + countOf(2));
    EXPECT_EQ(m.navigation().notice().value(),
              text(r.permanentlyRemovedBytes) + " was permanently removed after the Maintain Mode grace period.");
    // Removed once: never due again.
    EXPECT_FALSE(engine->duePermanentRemovalRecord());
}

TEST_F(GracePeriodRemoval, ItemsAlreadyGoneCountNothingAgain) {
    // A run whose receipt was never saved (the process was killed after the
    // deletions): the next run finds the items gone and adds nothing.
    TessikModel& m = make();
    // Calls the executor past the model: the folders go, while the receipt still lists all three
    // items, in memory and on disk.
    const PermanentRemovalExecution earlier = m.volume().executor()->permanentlyRemove(receipt);
    ASSERT_EQ(earlier.removedItemIDs.size(), 3u);
    wakeAfterGrace();

    const CleanupRecord& r = current();
    // Items that are already missing are taken off the receipt like removed ones but add neither
    // bytes nor counts. That is why the receipt ends as unavailable with totals of zero and
    // without a failure.
    EXPECT_TRUE(r.recoveryItems.empty());
    EXPECT_EQ(r.recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(r.permanentlyRemovedBytes, 0);
    EXPECT_EQ(r.permanentlyRemovedItemCount, 0);
    EXPECT_TRUE(r.recoveryFailures.empty());
    EXPECT_TRUE(r.permanentlyRemovedAt);
    EXPECT_EQ(m.navigation().notice().value(), "No recorded Maintain Mode recovery items remained at the end of the grace period.");
    // Nothing was freed by this run, so no notification is posted; the notice in the app is the
    // only report.
    EXPECT_EQ(posts("removal"), 0);
}

TEST_F(GracePeriodRemoval, TurningMaintainOffMidRunStopsBeforeTheNextItemForGood) {
    TessikModel& m = make();
    FaultFs faults;
    pauseInside(faults, 0);
    wakeAfterGrace(false);
    ASSERT_TRUE(pause.waitForArrival());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::purging);
    EXPECT_TRUE(m.activity().maintainIsWorking().value());
    // Changed while item 0 is partly deleted. The run heeds the preference between items, so item
    // 0 is finished and items 1 and 2 are left alone.
    m.settings().editPreferences([](AppPreferences& p) { p.maintainMode.enabled = false; });
    pause.release();
    f.settle();

    EXPECT_FALSE(inTrash(0));  // begun, so finished
    EXPECT_TRUE(inTrash(1));
    EXPECT_TRUE(inTrash(2));
    const CleanupRecord& r = current();
    EXPECT_EQ(r.recoveryItems.size(), 2u);
    // One row with a fixed id stands for the stop as a whole, not one for each of the two items
    // left.
    ASSERT_EQ(r.recoveryFailures.size(), 1u);
    EXPECT_EQ(r.recoveryFailures[0].id, CleanupFailure::finalRemovalStoppedID);
    EXPECT_EQ(r.recoveryFailures[0].displayName, "Final removal stopped");
    EXPECT_EQ(r.recoveryFailures[0].reason, "The remaining items stay in Trash and will not be removed automatically.");
    // The stamp makes the stop final: turning Maintain Mode on again does not make these two items
    // due.
    EXPECT_TRUE(r.permanentlyRemovedAt);
    EXPECT_EQ(m.navigation().notice().value(),
              "Permanent removal stopped. Remaining recorded items stay in Trash and will not be retried "
              "automatically.");
    EXPECT_EQ(encoded(stored()), encoded(m.receipts().history().value()));
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST_F(GracePeriodRemoval, AReceiptTakenOutDuringTheRunIsNotWrittenBack) {
    TessikModel& m = make();
    const std::vector<CleanupRecord> before = stored();
    FaultFs faults;
    pauseInside(faults, 0);
    wakeAfterGrace(false);
    ASSERT_TRUE(pause.waitForArrival());
    // Empties the list in memory only. The saved file keeps the receipt, so the comparison with
    // `before` below would show a write of either the updated receipt or the empty list.
    m.receipts().setHistory({});
    pause.release();
    f.settle();
    EXPECT_FALSE(inTrash(0));
    EXPECT_TRUE(m.receipts().history()->empty());
    EXPECT_EQ(encoded(stored()), encoded(before));
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    // The engine still has its routine check to plan after a run that ended without a receipt to
    // update.
    EXPECT_TRUE(engine->plannedWakeupDelay());
}

TEST_F(GracePeriodRemoval, AQuitCutLeavesTheRestDueAtTheNextLaunch) {
    TessikModel& m = make();
    const std::optional<Date> trashChange = m.settings().preferences().lastTrashChangeAt;
    {
        FaultFs faults;
        pauseInside(faults, 0);
        wakeAfterGrace(false);
        ASSERT_TRUE(pause.waitForArrival());
        // The stop has to be asked for before the pause is released. In the other order the run
        // could go on to item 1 before it learned of the quit.
        const auto pending = m.cleanup().stopCleanupBeforeQuitting();
        ASSERT_TRUE(pending);
        pause.release();
        f.settle();
        EXPECT_TRUE(pending->isFinished());
    }
    const CleanupRecord r = current();
    EXPECT_EQ(r.recoveryItems.size(), 2u);
    // Unlike turning Maintain Mode off, a quit leaves no failure row and no removal stamp. The two
    // items left therefore still meet the policy's conditions and stay due.
    EXPECT_TRUE(r.recoveryFailures.empty());
    EXPECT_FALSE(r.permanentlyRemovedAt);
    EXPECT_FALSE(r.finalRemovalRan);
    EXPECT_EQ(r.recoveryState, RecoveryState::partial);
    EXPECT_EQ(m.settings().preferences().lastTrashChangeAt, f.home.clock().now());
    // Item 0 did leave the Trash, so the time of the last Trash change moves even though the run
    // was cut short.
    EXPECT_NE(m.settings().preferences().lastTrashChangeAt, trashChange);
    EXPECT_EQ(encoded(stored()), encoded(m.receipts().history().value()));
    EXPECT_EQ(posts("removal"), 0);

    // The next launch over the same stores removes the rest at its first wake-up.
    engine.reset();
    f.modelPointer().reset();
    f.dependencies.loadInitialState = true;
    TessikModel& next = f.make();
    engine = MaintainEngine::install(f.modelPointer());
    f.settle();
    // The receipt read back from disk is still overdue, so the new engine plans its removal
    // without any further step of the clock in days.
    ASSERT_EQ(engine->plannedWakeupDelay(), 1.0);
    const std::uint64_t before = engine->wakeupCount();
    f.home.clock().advance(1);
    ASSERT_TRUE(eventually([&] {
        f.executor->runPending();
        return engine->wakeupCount() > before;
    }));
    f.settle();
    EXPECT_FALSE(inTrash(1));
    EXPECT_FALSE(inTrash(2));
    const CleanupRecord& done = current();
    EXPECT_TRUE(done.recoveryItems.empty());
    EXPECT_EQ(done.recoveryState, RecoveryState::unavailable);
    EXPECT_TRUE(done.permanentlyRemovedAt);
    // Counts add up over the two runs: item 0 from the one that was cut, items 1 and 2 from this
    // one.
    EXPECT_EQ(done.permanentlyRemovedItemCount, countOf(0) + countOf(1) + countOf(2));
    // The notice speaks of this run alone, so item 0's bytes are not in it.
    EXPECT_EQ(next.navigation().notice().value(),
              text(sizeOf(1) + sizeOf(2)) + " was permanently removed after the Maintain Mode grace period.");
}

TEST_F(GracePeriodRemoval, AReceiptsFileThatCannotBeWrittenKeepsTheUpdateAndStillReports) {
    TessikModel& m = make();
    const std::vector<CleanupRecord> before = stored();
    FaultFs faults;
    // Only writes to the receipts file fail, so the deletions themselves go through and the error
    // comes from saving.
    faults.fail(fault::Operation::write, receiptsPath(), EIO);
    wakeAfterGrace();
    EXPECT_EQ(m.navigation().errorMessage().value(),
              "Permanent removal finished, but its receipt could not be saved: The operation couldn\u2019t be "
              "completed. Input/output error.");
    // Memory holds the finished receipt while the disk still holds the old one. A later launch
    // would find that receipt due with its items already gone, which is the case
    // ItemsAlreadyGoneCountNothingAgain covers.
    EXPECT_EQ(current().recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(encoded(stored()), encoded(before));
    EXPECT_EQ(m.navigation().notice().value(),
              text(current().permanentlyRemovedBytes) + " was permanently removed after the Maintain Mode grace period.");
    EXPECT_TRUE(engine->plannedWakeupDelay());
}

TEST_F(GracePeriodRemoval, LostPermissionTurnsFinalRemovalOffAndRemovesNothing) {
    TessikModel& m = make();
    // The permission was there when the model was set up and is gone when the removal asks, which
    // it does before it touches an item.
    f.notifications->authorization = MaintainNotificationAuthorization::denied;
    wakeAfterGrace();
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(inTrash(i));
    EXPECT_EQ(m.navigation().notice().value(),
              "Final removal was cancelled because notifications are no longer allowed. Recorded items remain in "
              "Trash.");
    EXPECT_FALSE(m.settings().preferences().maintainMode.permanentlyRemoveStagedItems);
    EXPECT_EQ(m.maintain().maintainNotificationAuthorization().value(), MaintainNotificationAuthorization::denied);
    // Not even a failure row or a stamp is added. It is the preference turned off above that keeps
    // the receipt from being due.
    EXPECT_EQ(encoded(current()), encoded(receipt));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    EXPECT_FALSE(engine->duePermanentRemovalRecord());
}

// What may change while the removal waits for the notification permission.
enum class WhileAsking { maintainTurnedOff, finalRemovalTurnedOff, servicesReplaced };

class GracePeriodRemovalWhileAsking : public GracePeriodRemoval, public ::testing::WithParamInterface<WhileAsking> {};

TEST_P(GracePeriodRemovalWhileAsking, EndsTheRemovalBeforeAnythingIsRemoved) {
    TessikModel& m = make();
    // The fake keeps the request's callback instead of answering. The removal has then already
    // claimed the cleanup activity, but has not yet deleted anything.
    f.notifications->holdAnswers = true;
    wakeAfterGrace();
    ASSERT_EQ(f.notifications->heldAnswers.size(), 1u);
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::purging);
    EXPECT_TRUE(m.activity().maintainIsWorking().value());
    switch (GetParam()) {
    case WhileAsking::maintainTurnedOff:
        m.settings().editPreferences([](AppPreferences& p) { p.maintainMode.enabled = false; });
        break;
    case WhileAsking::finalRemovalTurnedOff:
        m.settings().editPreferences([](AppPreferences& p) { p.maintainMode.permanentlyRemoveStagedItems = false; });
        break;
    case WhileAsking::servicesReplaced:
        f.servicesGeneration->advance();
        break;
    }
    const MaintainNotificationServicing::Answer answer = f.notifications->heldAnswers.front();
    f.notifications->holdAnswers = false;
    // The permission is granted in every case, so it is the change made during the wait that ends
    // the removal, not a refusal.
    answer(MaintainNotificationAuthorization::authorized);
    f.settle();

    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(inTrash(i));
    EXPECT_EQ(encoded(current()), encoded(receipt));
    EXPECT_EQ(encoded(stored()), encoded(m.receipts().history().value()));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.navigation().notice().value());
    if (GetParam() != WhileAsking::servicesReplaced) {
        EXPECT_FALSE(m.activity().maintainIsWorking().value());
    }
    // Only with Maintain Mode on is anything planned.
    EXPECT_EQ(engine->plannedWakeupDelay().has_value(), GetParam() == WhileAsking::finalRemovalTurnedOff);
}

INSTANTIATE_TEST_SUITE_P(Changes, GracePeriodRemovalWhileAsking,
                         ::testing::Values(WhileAsking::maintainTurnedOff, WhileAsking::finalRemovalTurnedOff,
                                           WhileAsking::servicesReplaced));

TEST_F(GracePeriodRemoval, AVolumeThatIsNotConnectedPausesTheRemovalEveryFifteenMinutes) {
    TessikModel& m = make();
    // Both passes use the same receipt, which stays due because the pause adds no stamp. The
    // second pass moves the clock another 8 days, far beyond the planned retry, so the helper
    // finds a delay of one second again.
    for (const std::optional<std::string>& name : {std::optional<std::string>("Backup"), std::optional<std::string>()}) {
        SCOPED_TRACE(name.value_or("no name"));
        m.receipts().modifyHistory([&](std::vector<CleanupRecord>& list) {
            // This id matches no volume of the fixture, so the run stops before any item is
            // deleted. The items themselves are still in the Trash.
            list.front().volumeID = "gone-volume";
            list.front().volumeName = name;
        });
        wakeAfterGrace();
        EXPECT_EQ(m.navigation().notice().value(), "Final removal paused until " + name.value_or("the original volume") +
                                          " is connected. Recovery references were preserved.");
        // 900 seconds are the fifteen minutes until the next try. This comes before the routine
        // check, which is still most of a year away.
        EXPECT_EQ(engine->plannedWakeupDelay(), 900.0);
        EXPECT_FALSE(m.navigation().errorMessage().value());
        // A pause is neither an error nor an end: without the stamp and with all three items kept,
        // the removal can still take place later.
        EXPECT_FALSE(current().permanentlyRemovedAt);
        EXPECT_EQ(current().recoveryItems.size(), 3u);
        EXPECT_TRUE(inTrash(0));
    }
}

}  // namespace
}  // namespace dravik::test

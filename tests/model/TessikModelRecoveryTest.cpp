// Restoring, deleting for good and emptying the Trash, by the real model over
// a fixture home: real cleanups put real caches in the home's freedesktop
// Trash, and the real executor puts them back or deletes them. Emptying runs
// against a held stand-in for the Trash service (it answers when the test
// says so), and once against the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "ProcessProbe.h"
#include "MissingTool.h"
#include "FaultFs.h"
#include "FixtureModel.h"
#include "OutsidePrograms.h"
#include "HeldEmptier.h"
#include "ModelQueues.h"
#include "core/SharedFormatters.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Whole receipts and lists are compared as JSON text, so a single EXPECT_EQ covers each field the
// encoding writes, and a mismatch prints both sides in readable form.
template <class T>
std::string encoded(const T& value) {
    return json::encodeCompact(Json(value));
}

// The text an injected EIO ends up as in the model's error messages. The tests append it to the
// sentence the model puts in front, so the apostrophe must stay the typographic one.
constexpr const char* kIOError = "The operation couldn\u2019t be completed. Input/output error.";

// The usual order in a test is make(), then cleanUp() for a receipt, then a call on trash(), then
// f.settle() to let the queued work finish. Checks placed between the call and f.settle() see the
// state that the call sets at once, before the work has ended.
class Recovery : public ::testing::Test {
protected:
    // The caches are created in a fixed order, because cleanUp() names them by their index in
    // `paths`: 0 is com.alpha and 3 is com.delta.
    void SetUp() override {
        for (const char* name : {"com.alpha", "com.beta", "com.gamma", "com.delta"})
            paths.push_back(f.home.folder(std::string("Library/Caches/") + name, 12 * FixtureHome::kMiB, 30));
        // The executor checks a receipt's volume against the disk's real identity.
        f.volumes[0].id =
            FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    }
    // A test can end early on a failed ASSERT while a store write or the Trash service is still
    // held. Both are let go here so that nothing keeps waiting on them. `release` may already have
    // been called by the test, so it has to bear a second call.
    void TearDown() override {
        release();
        if (emptier) emptier->answer(TrashEmptyingResult::cancelled());
    }

    // The held service must be in the dependencies before f.make() builds the model from them. The
    // returned model already has scan results published, which cleanUp() relies on.
    TessikModel& make(bool heldEmptier = false) {
        if (heldEmptier) {
            emptier = std::make_shared<HeldEmptier>();
            f.dependencies.trashService = emptier;
        }
        TessikModel& m = f.make();
        f.settle();
        ScanSnapshot scan = m.volume().scanner()->scan(FileSystemScanner::Settings{}, {});
        // Only the fixture's own caches stay in the published snapshot, so a plan can't pick up
        // anything else the scanner finds in the home.
        std::erase_if(scan.candidates, [&](const ScanCandidate& c) {
            return std::find(paths.begin(), paths.end(), c.path) == paths.end();
        });
        // If the scanner missed one of the folders, a later cleanUp() would have no candidate for
        // it. This shows the cause at the place where it arises.
        EXPECT_EQ(scan.candidates.size(), paths.size());
        m.scan().publishResults(scan);
        return m;
    }
    // A real cleanup of the caches at `indices`: its receipt.
    CleanupRecord cleanUp(const std::vector<std::size_t>& indices) {
        // Paths are turned into candidate ids through the published snapshot, since the planner
        // selects by id. The snapshot is not scanned again between cleanups, so a second call in
        // the same test should name caches the first one did not take.
        TessikModel& m = f.model();
        std::set<Uuid> ids;
        for (std::size_t i : indices)
            for (const ScanCandidate& c : m.scan().snapshot()->candidates)
                if (c.path == paths.at(i)) ids.insert(c.id);
        EXPECT_EQ(ids.size(), indices.size());
        // executeActivePlan() takes no plan of its own, so the plan has to be made active first.
        m.review().setActivePlan(m.volume().planner()->makePlan(*m.scan().snapshot(), ids, CleanupOrigin::manual));
        m.cleanup().executeActivePlan(false);
        f.settle();
        // The newest receipt is at the front of the history. It is copied, so the caller keeps the
        // receipt as it was right after the cleanup, to compare with what later runs make of it.
        const CleanupRecord receipt = m.receipts().history()->front();
        EXPECT_EQ(receipt.recoveryItems.size(), indices.size());
        EXPECT_EQ(receipt.recoveryState, RecoveryState::available);
        return receipt;
    }
    // Looks the receipt up afresh in the model's history. The result refers to the list's own
    // entry, so copy it when it is needed after the history changes, as the tests do for their
    // `before` values. An unknown id throws, which fails the test.
    const CleanupRecord& receipt(const Uuid& id) {
        for (const CleanupRecord& r : f.model().receipts().history().value())
            if (r.id == id) return r;
        throw std::runtime_error("no such receipt");
    }
    // Store writes wait from here until `release` is called, which lets a test act while a run is
    // stuck at a checkpoint.
    void hold() { release = holdStoreWrites(f.model()); }
    // Runs the main thread until `done` holds.
    bool pumpUntil(const std::function<bool()>& done) {
        // Tasks meant for the main thread run only when this thread runs them. Just waiting for
        // `done` could therefore wait forever, so each failed check runs what is pending before
        // the next try.
        return test::eventually([&] {
            if (done()) return true;
            f.executor->runPending();
            return false;
        });
    }
    std::string journalPath() { return f.storeFolder.root() + "/cleanup-in-progress.json"; }
    std::string receiptsPath() { return f.storeFolder.root() + "/cleanup-history.json"; }
    std::string pendingCheckPath() { return f.storeFolder.root() + "/empty-trash-in-progress.json"; }
    // Reads through a new HistoryStore, so the result is what is on disk and not what the model
    // holds in memory.
    std::vector<CleanupRecord> storedReceipts() { return HistoryStore(f.storeFolder.root()).load(); }
    // The map's book of changes: each window and each invalidation adds one.
    std::size_t changes() { return f.session().changeWindowCount(); }

    FixtureModel f;
    std::vector<std::string> paths;
    // Null unless the test called make(true), which is why TearDown checks it.
    std::shared_ptr<HeldEmptier> emptier;
    // Starts as a function that does nothing, so TearDown can call it in tests that never hold the
    // store.
    std::function<void()> release = [] {};
};

// --- Restoring -------------------------------------------------------------------------

TEST_F(Recovery, RestoringOneItemThenTheRestPutsThemBackAndUpdatesTheReceipt) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    const RecoveryItem first = r.recoveryItems[0];
    const RecoveryItem second = r.recoveryItems[1];
    // Cleared so that the later check on the selection proves the restore itself selected the
    // receipt.
    m.receipts().setSelectedHistoryID(std::nullopt);
    const std::size_t changesBefore = changes();

    // With a row's id only that row is restored; without one, as further down, all the rows left
    // are.
    m.trash().restore(r, first.id);
    // The activity and the change window are both set before restore() returns, ahead of any
    // queued work.
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::restoring);
    EXPECT_TRUE(f.session().changeStart(f.volumes[0].id));
    f.settle();

    EXPECT_TRUE(pathExistsNoFollow(first.originalPath));
    EXPECT_FALSE(pathExistsNoFollow(first.recoveryPath));
    EXPECT_TRUE(pathExistsNoFollow(second.recoveryPath));
    const CleanupRecord& after = receipt(r.id);
    // A restored row leaves the receipt. What remains in recoveryItems is what can still be
    // brought back, so one of two rows left makes the state partial.
    ASSERT_EQ(after.recoveryItems.size(), 1u);
    EXPECT_EQ(after.recoveryItems[0].id, second.id);
    EXPECT_EQ(after.recoveryState, RecoveryState::partial);
    EXPECT_EQ(after.restoredItemCount, 1);
    EXPECT_EQ(after.restoredBytes, first.size);
    EXPECT_EQ(after.restoredAt, f.home.clock().now());
    EXPECT_EQ(m.navigation().notice().value(), "Recovery complete. 1 item returned to the original location.");
    EXPECT_FALSE(m.navigation().errorMessage().value());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_EQ(m.receipts().selectedHistoryID().value(), r.id);
    // The completion card's copy must match the history's entry in full, not just by id.
    EXPECT_EQ(encoded(*m.review().latestCleanup().value()), encoded(after));
    EXPECT_EQ(changes(), changesBefore + 2);  // its window and the invalidation
    EXPECT_FALSE(f.session().changeStart(f.volumes[0].id));
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    // The journal serves only until the receipt is saved. Once the list on disk is up to date it
    // has to be gone, or the next start would find a restore to fold in again.
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));

    // The whole receipt now: its last row comes back and it is restored.
    f.home.clock().advance(60);
    m.trash().restore(after);
    f.settle();
    const CleanupRecord& done = receipt(r.id);
    EXPECT_TRUE(pathExistsNoFollow(second.originalPath));
    EXPECT_TRUE(done.recoveryItems.empty());
    EXPECT_EQ(done.recoveryState, RecoveryState::restored);
    // Counts and bytes add up over runs: one item from the first restore and one from this one
    // give 2, and the bytes are the sum of both sizes.
    EXPECT_EQ(done.restoredItemCount, 2);
    EXPECT_EQ(done.restoredBytes, first.size + second.size);
    // The clock moved on 60 seconds between the two runs, so this holds only if the second restore
    // replaced the first one's date.
    EXPECT_EQ(done.restoredAt, f.home.clock().now());

    // A restored receipt cannot be restored again.
    m.navigation().setNotice(std::nullopt);
    m.trash().restore(done);
    // There is no f.settle() before this check: the refusal happens inside the call, and the
    // activity never leaves idle.
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.navigation().notice().value());
}

// The notice has a plural form of its own, \"items\" and \"locations\", which the single-item
// restore does not reach.
TEST_F(Recovery, ItemsRestoredTogetherEachWentToTheirOwnPlace) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    m.trash().restore(r);
    f.settle();
    for (const RecoveryItem& row : r.recoveryItems) EXPECT_TRUE(pathExistsNoFollow(row.originalPath));
    EXPECT_EQ(m.navigation().notice().value(), "Recovery complete. 2 items returned to their original locations.");
}

TEST_F(Recovery, AnItemThatCannotGoBackKeepsItsRowWithItsFailure) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    // Something new took the first item's place: a restore never replaces it.
    f.home.folder(r.recoveryItems[0].originalPath.substr(f.home.home().size() + 1), 1024, 0);
    m.trash().restore(r);
    f.settle();
    // One blocked item doesn't end the run. Of two rows, the first stays with a failure and the
    // second goes back, so the notice counts 1 item needing attention and the receipt counts 1
    // restored.
    EXPECT_EQ(m.navigation().notice().value(), "Recovery finished with 1 item needing attention.");
    const CleanupRecord& after = receipt(r.id);
    ASSERT_EQ(after.recoveryItems.size(), 1u);
    EXPECT_EQ(after.recoveryItems[0].id, r.recoveryItems[0].id);
    ASSERT_EQ(after.recoveryFailures.size(), 1u);
    // A failure carries the id of the row it belongs to, which ties the message to the item still
    // in the Trash.
    EXPECT_EQ(after.recoveryFailures[0].id, r.recoveryItems[0].id);
    EXPECT_EQ(after.recoveryState, RecoveryState::partial);
    EXPECT_EQ(after.restoredItemCount, 1);
    EXPECT_TRUE(pathExistsNoFollow(r.recoveryItems[0].recoveryPath));
    EXPECT_TRUE(pathExistsNoFollow(r.recoveryItems[1].originalPath));
}

TEST_F(Recovery, RequestsThatCannotRunAreRefusedBeforeAnythingMoves) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    struct Case {
        const char* name;
        // Each case may change the model, the copy of the receipt that is handed in, or the single
        // row asked for. Deleting for good takes no row, so the last one matters only to
        // restoring.
        std::function<void(TessikModel&, CleanupRecord&, std::optional<Uuid>&)> setUp;
        // No value means refused without a message; a text means refused with that error. \"run\"
        // marks a case this request does not refuse, which the loop skips.
        std::optional<std::string> restoreMessage;
        std::optional<std::string> deleteMessage;  // "run" when deleting for good is not refused
    };
    const std::vector<Case> cases = {
        {"a scan runs", [](TessikModel& m, CleanupRecord&, auto&) { m.activity().setScanning(true); },
         std::nullopt, "run"},
        {"another cleanup runs",
         [](TessikModel& m, CleanupRecord&, auto&) { m.activity().setCleanupActivity(CleanupActivity::purging); },
         std::nullopt, std::nullopt},
        {"Maintain Mode works",
         [](TessikModel& m, CleanupRecord&, auto&) { m.activity().setMaintainIsWorking(true); }, "run",
         std::nullopt},
        {"already restored", [](TessikModel&, CleanupRecord& c, auto&) { c.recoveryState = RecoveryState::restored; },
         std::nullopt, "run"},
        {"unavailable", [](TessikModel&, CleanupRecord& c, auto&) { c.recoveryState = RecoveryState::unavailable; },
         std::nullopt, "run"},
        {"a row the receipt does not hold", [](TessikModel&, CleanupRecord&, auto& only) { only = Uuid::random(); },
         std::nullopt, "run"},
        {"no rows", [](TessikModel&, CleanupRecord& c, auto&) { c.recoveryItems.clear(); }, "run", std::nullopt},
        {"its disk is gone",
         [](TessikModel&, CleanupRecord& c, auto&) {
             // No mounted volume has this id, so the receipt's disk counts as gone, and the
             // messages name it by volumeName.
             c.volumeID = "backup-id";
             c.volumeName = "Backup";
         },
         "Reconnect Backup before restoring these items.", "Connect Backup to delete this cleanup\u2019s items."},
        {"its disk is gone and had no name",
         [](TessikModel&, CleanupRecord& c, auto&) {
             // Without a name to show, the messages fall back to general words for the disk.
             c.volumeID = "backup-id";
             c.volumeName.reset();
         },
         "Reconnect the original disk before restoring these items.",
         "Connect the disk to delete this cleanup\u2019s items."},
        {"another disk is mounted in its place",
         [this](TessikModel&, CleanupRecord&, auto&) { f.identities["/"] = "someone-else"; },
         "Reconnect " + r.volumeName.value_or("the original disk") + " before restoring these items.",
         "Connect " + r.volumeName.value_or("the disk") + " to delete this cleanup\u2019s items."},
    };
    for (bool deleting : {false, true}) {
        for (const Case& c : cases) {
            const auto& expected = deleting ? c.deleteMessage : c.restoreMessage;
            if (expected == "run") continue;
            SCOPED_TRACE(std::string(deleting ? "delete: " : "restore: ") + c.name);
            // Only a copy is altered, so the receipt in the history can be compared with `r`
            // afterwards.
            CleanupRecord request = r;
            std::optional<Uuid> only;
            c.setUp(m, request, only);
            // Not simply idle: in one case another cleanup is already marked as running, and a
            // refusal must leave that activity as it found it.
            const CleanupActivity before = m.activity().cleanupActivity().value();
            // An unchanged generation shows that no task took the cleanup slot, not even one that
            // ended again before the checks.
            const std::uint64_t generation = m.cleanupSlot().cleanupTaskGeneration();
            if (deleting)
                m.trash().deleteCleanupForGood(request);
            else
                m.trash().restore(request, only);
            f.settle();
            EXPECT_EQ(m.navigation().errorMessage().value(), expected);
            EXPECT_EQ(m.activity().cleanupActivity().value(), before);
            EXPECT_EQ(m.cleanupSlot().cleanupTaskGeneration(), generation);
            EXPECT_FALSE(m.navigation().notice().value());
            for (const RecoveryItem& row : r.recoveryItems) EXPECT_TRUE(pathExistsNoFollow(row.recoveryPath));
            EXPECT_EQ(encoded(receipt(r.id)), encoded(r));

            // The cases share one model, so whatever any of them may have set is put back before
            // the next one.
            m.activity().setScanning(false);
            m.activity().setCleanupActivity(CleanupActivity::idle);
            m.activity().setMaintainIsWorking(false);
            m.navigation().setErrorMessage(std::nullopt);
            f.identities.clear();
        }
    }
}

// With three rows, the first round brings one back and leaves 2, and the second brings one back
// and leaves 1. This also shows that a stopped receipt can be restored again from where it was
// left.
TEST_F(Recovery, StoppingARestoreKeepsWhatCameBackAndCountsWhatRemains) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1, 2});
    // Each stop comes while the first item's checkpoint waits for its write.
    for (const char* expected : {"Recovery paused. 2 items remain available in Trash.",
                                 "Recovery paused. 1 item remains available in Trash."}) {
        const CleanupRecord before = receipt(r.id);
        // Without the hold the run could finish all its items before the stop arrives. Held, it
        // waits after the first move for its checkpoint to be written.
        hold();
        m.trash().restore(before);
        // Looks at the disk, not the receipt, because the receipt is not updated until the run
        // ends.
        const auto isBack = [&] {
            return std::any_of(before.recoveryItems.begin(), before.recoveryItems.end(),
                               [](const RecoveryItem& row) { return pathExistsNoFollow(row.originalPath); });
        };
        ASSERT_TRUE(pumpUntil(isBack));
        // A stop does not undo or interrupt the item in hand. It takes effect before the next one,
        // which is what the notice tells the user.
        m.cleanup().cancelCleanup();
        EXPECT_EQ(m.navigation().notice().value(), "Recovery will stop before the next item. Items still in Trash remain available.");
        // The checkpoint has to be written before the run can go on and see the stop, so the write
        // is let through before f.settle().
        release();
        f.settle();
        EXPECT_EQ(m.navigation().notice().value(), expected);
        const CleanupRecord& after = receipt(r.id);
        EXPECT_EQ(after.recoveryItems.size(), before.recoveryItems.size() - 1);
        EXPECT_EQ(after.recoveryState, RecoveryState::partial);
        EXPECT_EQ(after.restoredItemCount, before.restoredItemCount + 1);
        for (const RecoveryItem& row : after.recoveryItems) EXPECT_TRUE(pathExistsNoFollow(row.recoveryPath));
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
        // A stopped run has saved its receipt like a finished one, so it leaves no journal either.
        EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    }
}

// Files have really moved when such a run ends, so its receipt must be saved. What belongs to the
// current screen is left alone: no notice, no selection and no invalidation of the map.
TEST_F(Recovery, ARunThatIsNoLongerCurrentSavesItsReceiptSilently) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    m.receipts().setSelectedHistoryID(std::nullopt);
    const std::size_t changesBefore = changes();

    // The volume's services were rebuilt while each ran.
    m.trash().restore(r, r.recoveryItems[0].id);
    // Advanced after the call has started the run but before its queued work is settled, so the
    // run began as current and ends as outdated.
    f.servicesGeneration->advance();
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::restoring);
    f.settle();
    EXPECT_EQ(receipt(r.id).recoveryState, RecoveryState::partial);
    EXPECT_EQ(receipt(r.id).restoredItemCount, 1);
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);  // through the task's end
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_FALSE(m.receipts().selectedHistoryID().value());
    EXPECT_EQ(changes(), changesBefore + 1);  // its window only
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));

    // Works on the one row the restore left.
    m.trash().deleteCleanupForGood(receipt(r.id));
    f.servicesGeneration->advance();
    f.settle();
    // The last row was deleted for good, so the receipt ends as unavailable even though one of its
    // items had been restored earlier.
    EXPECT_EQ(receipt(r.id).recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.navigation().notice().value());
    // One more window for the deletion, and again no invalidation: two runs make two changes.
    EXPECT_EQ(changes(), changesBefore + 2);
}

TEST_F(Recovery, AReceiptDroppedDuringItsRestoreTakesTheJournalWithIt) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0});
    m.trash().restore(r);
    // The history is emptied while the restore is under way, so at its end there is no receipt to
    // update.
    m.receipts().setHistory({});
    f.settle();
    EXPECT_TRUE(pathExistsNoFollow(r.recoveryItems[0].originalPath));
    EXPECT_TRUE(m.receipts().history()->empty());
    // With its receipt gone, the journal has nothing to be folded into and must not stay behind
    // for the next start.
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST_F(Recovery, AReceiptThatCannotBeSavedKeepsTheJournalWhichFoldsInToTheSameReceipt) {
    TessikModel& m = make();
    const CleanupRecord r = cleanUp({0, 1});
    // The list on disk before the restore. It is both what the failed write must leave in place
    // and what the journal is applied to below.
    const std::vector<CleanupRecord> stored = storedReceipts();
    FaultFs faults;
    // Only the receipts file is hit. The journal is another file in the same folder and can still
    // be written.
    faults.fail(fault::Operation::write, receiptsPath(), EIO, 1);
    m.trash().restore(r, r.recoveryItems[1].id);
    f.settle();
    // Both messages appear: the items did go back, so the notice reports success, while the error
    // tells that the record of it was not saved.
    EXPECT_EQ(m.navigation().errorMessage().value(),
              std::string("Recovery finished, but its history record could not be updated: ") + kIOError);
    EXPECT_EQ(m.navigation().notice().value(), "Recovery complete. 1 item returned to the original location.");
    EXPECT_EQ(encoded(storedReceipts()), encoded(stored));

    // What the next start does with the journal left behind.
    auto journal = HistoryStore(f.storeFolder.root()).loadJournal();
    ASSERT_TRUE(journal && journal->restoreProgress());
    // This time becomes the receipt's restoredAt when the journal is applied, so it must be the
    // time of the run and not of the next start.
    EXPECT_EQ(journal->restoreProgress()->savedAt, f.home.clock().now());
    // Applying the journal to the old list must give exactly the list the model holds in memory,
    // so both ways of updating a receipt agree.
    EXPECT_EQ(encoded(Receipts::applyingRestoreProgress(*journal->restoreProgress(), stored)),
              encoded(m.receipts().history().value()));
}

// Tests the rule on its own, without a model or files: rows that came back or are gone leave the
// receipt, and failures are merged with the ones it had.
TEST(RestoreUpdateRule, FoldsRestoredGoneAndFailedRowsIntoTheReceipt) {
    const Date earlier = Date::fromUnix(1'700'000'000, 0);
    const Date savedAt = Date::fromUnix(1'700'000'600, 0);
    CleanupRecord base;
    base.id = Uuid::random();
    base.recoveryState = RecoveryState::partial;
    // The receipt starts with an earlier restore of 1 item and 5 bytes, so a result that replaced
    // the totals instead of adding to them would show.
    base.restoredItemCount = 1;
    base.restoredBytes = 5;
    base.restoredAt = earlier;
    std::vector<Uuid> id;
    for (int i = 0; i < 4; ++i) {
        RecoveryItem row;
        row.id = Uuid::random();
        row.displayName = "item " + std::to_string(i);
        // Sizes are 100, 200, 300 and 400, so the byte total tells which rows were counted.
        row.size = 100 * (i + 1);
        id.push_back(row.id);
        base.recoveryItems.push_back(row);
    }
    const CleanupFailure oldFailure{id[1], "item 1", "was busy"};
    // Belongs to the removal as a whole and not to a row: its id is a fixed one that matches no
    // item.
    const CleanupFailure stopped{CleanupFailure::finalRemovalStoppedID, "", "final removal stopped"};
    base.recoveryFailures = {oldFailure, stopped};
    // Has the same rows as `base` under another receipt id. It must come through unchanged, which
    // shows that progress is matched by the receipt and not by row ids alone.
    CleanupRecord neighbour = base;
    neighbour.id = Uuid::random();
    const CleanupFailure newFailure{id[2], "item 2", "a file is in the way"};

    auto rows = [&](std::initializer_list<int> kept) {
        std::vector<RecoveryItem> out;
        for (int i : kept) out.push_back(base.recoveryItems[i]);
        return out;
    };
    struct Case {
        const char* name;
        std::set<Uuid> restored, unavailable;
        std::vector<CleanupFailure> failures;
        std::function<void(CleanupRecord&)> expect;  // applied to the receipt as it was
    };
    // The last two cases hold the rule that progress which takes no row from this receipt changes
    // nothing: a new failure alone is not recorded, and unknown ids neither count nor move the
    // date.
    const std::vector<Case> cases = {
        {"one back", {id[0]}, {}, {},
         [&](CleanupRecord& r) {
             r.recoveryItems = rows({1, 2, 3});
             r.restoredItemCount = 2;
             // 5 bytes from before plus 100 for row 0.
             r.restoredBytes = 105;
             r.restoredAt = savedAt;
         }},
        {"back, gone and failed", {id[0], id[1]}, {id[3]}, {newFailure},
         [&](CleanupRecord& r) {
             r.recoveryItems = rows({2});
             // The old failure goes with row 1, which came back. The stopped-removal entry stays
             // because row 2 is still in the Trash, and the new failure is added after it.
             r.recoveryFailures = {stopped, newFailure};
             r.restoredItemCount = 3;
             // 5 + 100 + 200. Row 3 left the receipt as gone, so its 400 bytes are not counted as
             // restored.
             r.restoredBytes = 305;
             r.restoredAt = savedAt;
         }},
        {"all back or gone: the stopped-removal entry goes", {id[0], id[1]}, {id[2], id[3]}, {},
         [&](CleanupRecord& r) {
             r.recoveryItems.clear();
             r.recoveryFailures.clear();
             // Two of the four rows were only gone, yet the state is restored: no row is left and
             // something was put back.
             r.recoveryState = RecoveryState::restored;
             r.restoredItemCount = 3;
             r.restoredBytes = 305;
             r.restoredAt = savedAt;
         }},
        {"only failures: unchanged", {}, {}, {newFailure}, [](CleanupRecord&) {}},
        {"another receipt's ids: unchanged", {Uuid::random()}, {Uuid::random()}, {}, [](CleanupRecord&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupRecord expected = base;
        c.expect(expected);
        const auto result = Receipts::applyingRestoreProgress(
            RestoreProgress{base.id, c.restored, c.unavailable, c.failures, savedAt}, {neighbour, base});
        // The list keeps its length and order, with the neighbour still first.
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(encoded(result[0]), encoded(neighbour));
        EXPECT_EQ(encoded(result[1]), encoded(expected));
    }

    // Every row gone from the Trash and nothing ever put back: the items were
    // lost, not restored.
    CleanupRecord never = base;
    // The earlier restore is taken out, because any restored item would turn the final state into
    // restored.
    never.restoredItemCount = 0;
    never.restoredBytes = 0;
    never.restoredAt.reset();
    const auto lost = Receipts::applyingRestoreProgress(
        RestoreProgress{base.id, {}, {id[0], id[1], id[2], id[3]}, {}, savedAt}, {never});
    EXPECT_TRUE(lost[0].recoveryItems.empty());
    EXPECT_EQ(lost[0].recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(lost[0].restoredItemCount, 0);
    EXPECT_FALSE(lost[0].restoredAt);
    // The failure of row 1 stays here, since that row was gone and not restored. The
    // stopped-removal entry still goes, as no row is left.
    EXPECT_EQ(encoded(lost[0].recoveryFailures), encoded(std::vector<CleanupFailure>{oldFailure}));
}

// --- Deleting for good ---------------------------------------------------------------------

TEST_F(Recovery, DeletingForGoodRecordsWhatWentWhatStayedAndWhatWasAlreadyGone) {
    TessikModel& m = make();
    struct Case {
        const char* name;
        // Each case has caches of its own, because those of earlier cases have already left their
        // places.
        std::vector<std::size_t> caches;
        std::function<void(const CleanupRecord&)> before;  // done to the Trash first
        std::size_t rowsLeft;
        RecoveryState state;
        bool removedSomething;
    };
    const std::vector<Case> cases = {
        {"all already gone", {0},
         [](const CleanupRecord& r) { removeTree(r.recoveryItems[0].recoveryPath); }, 0, RecoveryState::unavailable,
         false},
        {"all removed", {1}, [](const CleanupRecord&) {}, 0, RecoveryState::unavailable, true},
        {"one refused", {2, 3},
         [](const CleanupRecord& r) {
             // A file added to the item after it went to the Trash makes the executor refuse that
             // item, while the other one is still deleted.
             std::ofstream(r.recoveryItems[1].recoveryPath + "/added") << std::string(100'000, 'x');
         },
         1, RecoveryState::partial, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanupRecord r = cleanUp(c.caches);
        c.before(r);
        // Cleared so that a value afterwards can only come from this deletion, and its absence
        // shows that nothing was removed.
        m.settings().editPreferences([](AppPreferences& p) { p.lastTrashChangeAt.reset(); });
        m.navigation().setNotice(std::nullopt);
        f.home.clock().advance(60);
        const std::size_t changesBefore = changes();

        m.trash().deleteCleanupForGood(r);
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::purging);
        f.settle();
        const CleanupRecord& after = receipt(r.id);
        EXPECT_EQ(after.recoveryItems.size(), c.rowsLeft);
        EXPECT_EQ(after.recoveryState, c.state);
        // The date is set even when every row was already gone, although the removed bytes are
        // then 0.
        EXPECT_EQ(after.permanentlyRemovedAt, f.home.clock().now());
        EXPECT_EQ(after.permanentlyRemovedBytes > 0, c.removedSomething);
        EXPECT_EQ(m.settings().preferences().lastTrashChangeAt.has_value(), c.removedSomething);
        // The window always counts as one change. The invalidation is added only if something was
        // removed, so the first case gives 1 and the others 2.
        EXPECT_EQ(changes(), changesBefore + (c.removedSomething ? 2 : 1));
        EXPECT_FALSE(f.session().changeStart(f.volumes[0].id));
        const std::string size = SharedFormatters::shared().bytes(after.permanentlyRemovedBytes);
        if (c.rowsLeft == 0) {
            EXPECT_EQ(m.navigation().notice().value(), "Deleted " + size + " for good. It can\u2019t be restored.");
        } else {
            EXPECT_EQ(m.navigation().notice().value(), "Deleted " + size + " for good. 1 item stayed in Trash; see the receipt.");
            ASSERT_EQ(after.recoveryFailures.size(), 1u);
            EXPECT_EQ(after.recoveryFailures[0].id, r.recoveryItems[1].id);
            EXPECT_TRUE(pathExistsNoFollow(r.recoveryItems[1].recoveryPath));
        }
        // Deleting must never bring an item back to where it came from, not even the one that was
        // refused.
        for (const RecoveryItem& row : r.recoveryItems) EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
        EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    }
}

// --- Emptying the Trash ----------------------------------------------------------------------

TEST_F(Recovery, EmptyingSavesTheBaselineFirstReconcilesAfterAndClosesItsWindowsWhateverTheAnswer) {
    // All four answers are played on the same receipt. Its rows go 3, 2, 2, 1, 0: the three
    // answers that remove a row use up exactly the three it starts with.
    TessikModel& m = make(true);
    const CleanupRecord r = cleanUp({0, 1, 2});
    // Failure entries of rows that go with the Trash go too; the stopped
    // removal's entry once no row is left.
    const CleanupFailure earlier{r.recoveryItems[0].id, r.recoveryItems[0].displayName, "was busy"};
    const CleanupFailure stopped{CleanupFailure::finalRemovalStoppedID, "", "final removal stopped"};
    m.receipts().modifyHistory([&](std::vector<CleanupRecord>& list) { list.front().recoveryFailures = {earlier, stopped}; });
    struct Case {
        TrashEmptyingResult answer;
        // The answer alone doesn't decide what happens to the receipt. A cancelled or failed
        // emptying may have removed items, and the rows must follow what is really in the Trash.
        bool removeFirstRow;
        std::optional<std::string> notice;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {TrashEmptyingResult::cancelled(), true,
         "Empty Trash was cancelled. Recovery records were checked for any changes.", std::nullopt},
        {TrashEmptyingResult::remainingItems(), false,
         "Some items are still in Trash. Check the Trash in Files for items that could not be removed.", std::nullopt},
        {TrashEmptyingResult::failed("Finder said no."), true, std::nullopt, "Finder said no."},
        {TrashEmptyingResult::emptied(), true, "Trash is empty. Available space has been refreshed.", std::nullopt},
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer.kind));
        const CleanupRecord before = receipt(r.id);
        // Starting to empty clears the old notice, which the check right after the call looks for.
        m.navigation().setNotice("left over");
        f.home.clock().advance(60);
        const std::size_t changesBefore = changes();
        m.trash().emptyTrash();
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::emptyingTrash);
        EXPECT_FALSE(m.navigation().notice().value());
        EXPECT_FALSE(m.review().trashEmptyingResult().value());
        // Runs the model until it has asked the service. From there the service holds its answer,
        // and the state in between can be checked.
        ASSERT_TRUE(pumpUntil([&] { return emptier->calls() > calls; }));
        ++calls;

        // Held: the baseline is on disk, one window is open per volume, and
        // nothing can stop the emptying or start beside it.
        EXPECT_FALSE(emptier->stopPossible());
        for (const StorageVolume& v : f.volumes) EXPECT_TRUE(f.session().changeStart(v.id)) << v.id;
        const auto text = readRegularFile(pendingCheckPath(), 1 << 20);
        ASSERT_TRUE(text);
        const Json file = json::parse(*text);
        const Json& entries = file.at("baseline").at("entries");
        ASSERT_TRUE(entries.is_array());
        // The baseline is written as one flat array in which each row's key is followed by its
        // value, so 3 rows give 6 entries. Even positions hold the ids and odd ones hold
        // wasPresent, hence the step of two.
        ASSERT_EQ(entries.size(), 2 * before.recoveryItems.size());
        for (std::size_t i = 0; i < entries.size(); i += 2) {
            EXPECT_EQ(entries[i].at("recordID"), r.id.string());
            EXPECT_TRUE(entries[i + 1].at("wasPresent").get<bool>());
        }
        // Reads the same file the way the program does, so that both the written form and the
        // loader are checked.
        auto check = HistoryStore(f.storeFolder.root()).loadPendingTrashCheck();
        ASSERT_TRUE(check);
        EXPECT_EQ(check->startedAt, f.home.clock().now());
        std::set<Uuid> baselineRows;
        for (const auto& [key, baseline] : check->baseline.entries) baselineRows.insert(key.itemID);
        std::set<Uuid> rows;
        for (const RecoveryItem& row : before.recoveryItems) rows.insert(row.id);
        EXPECT_EQ(baselineRows, rows);
        EXPECT_EQ(m.settings().preferences().lastTrashChangeAt, f.home.clock().now());
        // Neither call may have any effect now. The activity is checked at once, and the number of
        // service calls after the answer.
        m.trash().emptyTrash();
        m.cleanup().cancelCleanup();
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::emptyingTrash);

        // Moves the clock so that lastTrashChangeAt after the answer differs from the value set at
        // the start, which shows it is set a second time.
        f.home.clock().advance(5);
        emptier->answer(c.answer, c.removeFirstRow ? std::vector{before.recoveryItems[0].recoveryPath}
                                                   : std::vector<std::string>{});
        f.settle();
        EXPECT_EQ(emptier->calls(), calls);
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
        EXPECT_EQ(m.review().trashEmptyingResult().value(), c.answer);
        EXPECT_EQ(m.navigation().notice().value(), c.notice);
        EXPECT_EQ(m.navigation().errorMessage().value(), c.error);
        for (const StorageVolume& v : f.volumes) EXPECT_FALSE(f.session().changeStart(v.id)) << v.id;
        EXPECT_EQ(changes(), changesBefore + f.volumes.size() + 1);  // the windows and the invalidation
        EXPECT_EQ(m.settings().preferences().lastTrashChangeAt, f.home.clock().now());
        EXPECT_FALSE(pathExistsNoFollow(pendingCheckPath()));
        const CleanupRecord& after = receipt(r.id);
        EXPECT_EQ(after.recoveryItems.size(), before.recoveryItems.size() - (c.removeFirstRow ? 1 : 0));
        for (const RecoveryItem& row : after.recoveryItems)
            EXPECT_TRUE(!c.removeFirstRow || row.id != before.recoveryItems[0].id);
        // The first answer takes row 0 and with it the \"was busy\" entry. From then on only the
        // stopped-removal entry is left, until the last row goes.
        EXPECT_EQ(encoded(after.recoveryFailures),
                  encoded(after.recoveryItems.empty() ? std::vector<CleanupFailure>{} : std::vector{stopped}));
        EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
        m.navigation().setErrorMessage(std::nullopt);
    }
    EXPECT_TRUE(receipt(r.id).recoveryItems.empty());
}

TEST_F(Recovery, EmptyingThatCannotSaveTheReceiptsKeepsThePendingCheck) {
    TessikModel& m = make(true);
    const CleanupRecord r = cleanUp({0, 1});
    // The completion card shows a receipt that is no longer in the list.
    CleanupRecord elsewhere = r;
    // With a new id this copy matches no receipt in the history, so there is nothing to refresh
    // the card from, and it has to be cleared.
    elsewhere.id = Uuid::random();
    m.review().setLatestCleanup(elsewhere);

    FaultFs faults;
    int calls = 0;
    // When the service reports success, the failed save is the error shown. When the service
    // itself failed, its own message wins over the save's.
    for (const auto& [answer, error] :
         {std::pair{TrashEmptyingResult::emptied(),
                    std::string("Trash was checked, but Dravik could not save the updated recovery records. ") +
                        kIOError},
          std::pair{TrashEmptyingResult::failed("Finder said no."), std::string("Finder said no.")}}) {
        // Set again in each round, so that both saves of the receipts fail.
        faults.fail(fault::Operation::write, receiptsPath(), EIO, 1);
        m.trash().emptyTrash();
        ASSERT_TRUE(pumpUntil([&] { return emptier->calls() > calls; }));
        ++calls;
        // Takes the first row still in the model's receipt. The first round has removed one
        // already, so the second takes the other.
        emptier->answer(answer, {receipt(r.id).recoveryItems[0].recoveryPath});
        f.settle();
        EXPECT_EQ(m.navigation().errorMessage().value(), error);
        // The pending check is the only stored trace of what was in the Trash before, so it stays
        // until the receipts are saved.
        EXPECT_TRUE(HistoryStore(f.storeFolder.root()).loadPendingTrashCheck());
        EXPECT_FALSE(m.review().latestCleanup().value());
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    }
    // Reconciled in memory all the same; the file still has both rows.
    EXPECT_TRUE(receipt(r.id).recoveryItems.empty());
    EXPECT_EQ(storedReceipts().front().recoveryItems.size(), 2u);
}

TEST_F(Recovery, EmptyingIsRefusedWhileOtherWorkRunsOrAPlanIsUnderReview) {
    TessikModel& m = make(true);
    // Each function turns one obstacle on and off again, so that the next is tested alone.
    const std::vector<std::function<void(bool)>> busy = {
        [&](bool on) { m.activity().setScanning(on); },
        [&](bool on) { m.activity().setMaintainIsWorking(on); },
        [&](bool on) {
            m.activity().setCleanupActivity(on ? CleanupActivity::restoring : CleanupActivity::idle);
        },
        [&](bool on) {
            m.review().setActivePlan(on ? std::optional(m.volume().planner()->makePlan(
                                     *m.scan().snapshot(), {m.scan().snapshot()->candidates[0].id}, CleanupOrigin::manual))
                               : std::nullopt);
        },
    };
    for (const auto& set : busy) {
        set(true);
        // An emptying that starts clears the notice, so finding it unchanged shows the refusal
        // came before any state was touched.
        m.navigation().setNotice("kept");
        m.trash().emptyTrash();
        f.settle();
        EXPECT_EQ(m.navigation().notice().value(), "kept");
        EXPECT_EQ(emptier->calls(), 0);
        set(false);
    }
}

// --- All of it, with the real Trash service --------------------------------------------------

TEST_F(Recovery, RestoreDeleteForGoodAndEmptyTheTrashEndToEnd) {
    TessikModel& m = make();
    const CleanupRecord first = cleanUp({0, 1});
    const CleanupRecord second = cleanUp({2, 3});

    m.trash().restore(first, first.recoveryItems[0].id);
    f.settle();
    EXPECT_TRUE(pathExistsNoFollow(first.recoveryItems[0].originalPath));
    EXPECT_EQ(receipt(first.id).recoveryState, RecoveryState::partial);
    // trash-list reads the Trash independently of this program. Where it is not installed this
    // check is left out and the test goes on.
    if (runCommand({"trash-list", "--version"}).exitCode == 0) {
        const std::string listed = runCommand({"trash-list"}).output;
        // The space before and the line end after the path make it match a whole entry, not a part
        // of a longer path.
        EXPECT_EQ(listed.find(" " + first.recoveryItems[0].originalPath + "\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find(" " + first.recoveryItems[1].originalPath + "\n"), std::string::npos) << listed;
    }

    m.trash().deleteCleanupForGood(second);
    f.settle();
    EXPECT_EQ(receipt(second.id).recoveryState, RecoveryState::unavailable);
    for (const RecoveryItem& row : second.recoveryItems) EXPECT_FALSE(pathExistsNoFollow(row.recoveryPath));

    m.trash().emptyTrash();
    f.settle();
    EXPECT_EQ(m.navigation().notice().value(), "Trash is empty. Available space has been refreshed.");
    EXPECT_FALSE(m.navigation().errorMessage().value());
    EXPECT_TRUE(receipt(first.id).recoveryItems.empty());
    EXPECT_FALSE(pathExistsNoFollow(first.recoveryItems[1].recoveryPath));
    // The item restored at the start is no longer in the Trash, so emptying must leave it where it
    // is.
    EXPECT_TRUE(pathExistsNoFollow(first.recoveryItems[0].originalPath));
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    EXPECT_FALSE(pathExistsNoFollow(pendingCheckPath()));
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    // Stands after all the other checks, so a missing tool costs only the final listing.
    if (runCommand({"trash-list", "--version"}).exitCode != 0) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    EXPECT_EQ(runCommand({"trash-list"}).output, "");
}

}  // namespace
}  // namespace dravik::test

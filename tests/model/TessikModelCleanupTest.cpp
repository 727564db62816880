// Approved cleanups run by the real model over a fixture home: the real
// scanner, planner and executor, the freedesktop Trash in the home's
// XDG_DATA_HOME, and the real stores. A gated Trash holds each move until
// the test lets it through, so the journal can be read between items.
#include <gtest/gtest.h>

#include <future>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MissingTool.h"
#include "FaultFs.h"
#include "FixtureModel.h"
#include "GatedTrash.h"
#include "OutsidePrograms.h"
#include "ProcessProbe.h"
#include "core/FileInspection.h"
#include "core/json/JsonCoding.h"
#include "core/SharedFormatters.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Receipts have no equality; their stored form is what must match.
template <class T>
std::string encoded(const T& value) {
    return json::encodeCompact(Json(value));
}

// A model over a home with three caches, scanned by the model's own scanner.
class CleanupRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"com.alpha", "com.beta", "com.gamma"})
            paths.push_back(f.home.folder(std::string("Library/Caches/") + name, 12 * FixtureHome::kMiB, 30));
    }
    void TearDown() override { gate.permit(100); }

    // Builds the model; with `gated` every executor moves through the gate.
    // `scanGate`: what the startup volume's scanner calls before each category.
    TessikModel& make(bool gated, FileSystemScanner::CategoryGate scanGate = {}) {
        if (gated) {
            auto standard = TessikModel::standardServices(f.home.services());
            f.dependencies.makeServices = [standard, scanGate, this](const StorageVolume& v, const std::string& home) {
                TessikModel::VolumeServices s = standard(v, home);
                s.executor = std::make_shared<FileSystemCleanupExecutor>(
                    s.scanner->homeURL(), v.isStartup ? FileSystemScanScope::home() : FileSystemScanScope::volume(v.name),
                    gate);
                if (scanGate && v.isStartup)
                    s.scanner = std::make_shared<FileSystemScanner>(home, FileSystemScanScope::home(), v.id, v.name,
                                                                    scanGate, f.home.services());
                return s;
            };
        }
        TessikModel& m = f.make();
        f.settle();
        ScanSnapshot scan = m.volume().scanner()->scan(FileSystemScanner::Settings{}, {});
        // Only the three caches, in path order, so plans have a known order.
        std::erase_if(scan.candidates, [&](const ScanCandidate& c) {
            return std::find(paths.begin(), paths.end(), c.path) == paths.end();
        });
        std::sort(scan.candidates.begin(), scan.candidates.end(),
                  [](const ScanCandidate& a, const ScanCandidate& b) { return a.path < b.path; });
        EXPECT_EQ(scan.candidates.size(), 3u);
        m.scan().publishResults(scan);
        std::set<Uuid> all;
        for (const ScanCandidate& c : scan.candidates) all.insert(c.id);
        m.selectedCandidates().replace(all);
        return m;
    }
    CleanupPlan plan(std::set<Uuid> ids, CleanupOrigin origin = CleanupOrigin::manual) {
        return f.model().volume().planner()->makePlan(*f.model().scan().snapshot(), ids, origin);
    }
    CleanupPlan planOf(std::initializer_list<std::size_t> indices, CleanupOrigin origin = CleanupOrigin::manual) {
        std::set<Uuid> ids;
        for (std::size_t i : indices) ids.insert(f.model().scan().snapshot()->candidates.at(i).id);
        return plan(ids, origin);
    }
    void approve(const CleanupPlan& p, bool deleteForGoodAfter = false) {
        f.model().review().setActivePlan(p);
        f.model().cleanup().executeActivePlan(deleteForGoodAfter);
    }
    std::string journalPath() { return f.storeFolder.root() + "/cleanup-in-progress.json"; }
    std::string receiptsPath() { return f.storeFolder.root() + "/cleanup-history.json"; }
    std::optional<CleanupRecord> journal() {
        auto j = HistoryStore(f.storeFolder.root()).loadJournal();
        if (!j || !j->cleanupRecord()) return std::nullopt;
        return *j->cleanupRecord();
    }
    std::vector<CleanupRecord> storedReceipts() { return HistoryStore(f.storeFolder.root()).load(); }

    FixtureModel f;
    GatedTrash gate;
    std::vector<std::string> paths;
};

TEST_F(CleanupRun, ScannedPlannedAndApprovedItemsGoToTheTrashWithTheirReceiptAndMapMoves) {
    TessikModel& m = make(false);
    const ScanCandidate kept = m.scan().snapshot()->candidates[2];
    approve(planOf({0, 1}));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::executing);
    EXPECT_FALSE(m.review().activePlan().value());
    ASSERT_TRUE(m.review().cleanupSheetPlan().value());
    f.settle();

    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(m.activity().cleanupProgress().value());
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord& receipt = m.receipts().history()->front();
    EXPECT_EQ(encoded(*m.review().latestCleanup().value()), encoded(receipt));
    EXPECT_EQ(m.receipts().selectedHistoryID().value(), receipt.id);
    EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 2u);
    EXPECT_EQ(receipt.recoveryItems[0].originalPath, paths[0]);
    EXPECT_FALSE(pathExistsNoFollow(paths[0]));
    EXPECT_TRUE(pathExistsNoFollow(paths[2]));

    // The receipts file holds it; the journal is gone.
    const auto stored = storedReceipts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(encoded(stored[0]), encoded(receipt));
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));

    // The results lose what moved (saved too); a manual cleanup empties the selection.
    ASSERT_EQ(m.scan().snapshot()->candidates.size(), 1u);
    EXPECT_EQ(m.scan().snapshot()->candidates[0].id, kept.id);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());
    auto saved = SnapshotStore(f.storeFolder.root()).load(FixtureModel::kStartupID, false);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->candidates.size(), 1u);

    // The map's book holds the moves; its change window is closed.
    const auto& moves = f.session().recordedMoves();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].volumeID, FixtureModel::kStartupID);
    EXPECT_EQ(moves[0].move, (DiskMapMove{paths[0], receipt.recoveryItems[0].recoveryPath, receipt.recoveryItems[0].size}));
    EXPECT_FALSE(f.session().changeStart(FixtureModel::kStartupID));

    // Progress was announced once per category reached.
    ASSERT_EQ(f.announcer->announcements.size(), 1u);
    EXPECT_EQ(f.announcer->announcements[0].first, "Checking Application caches, 0 of 2 approved groups checked.");
    EXPECT_EQ(f.announcer->announcements[0].second, AnnouncementPriority::medium);

    if (runCommand({"trash-list", "--version"}).exitCode != 0) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    const std::string listed = runCommand({"trash-list"}).output;
    for (const auto& row : receipt.recoveryItems)
        EXPECT_NE(listed.find(" " + row.originalPath + "\n"), std::string::npos) << listed;
    EXPECT_EQ(listed.find(" " + paths[2] + "\n"), std::string::npos);
}

// The figures the sidebar and Settings show come from the volume list: it is
// read again once the cleanup ends, not an hour later.
TEST_F(CleanupRun, TheFreeSpaceShownFollowsTheDiskOnceACleanupEnds) {
    TessikModel& m = make(false);
    approve(planOf({0}));
    ASSERT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::executing);
    ASSERT_EQ(m.volume().selectedVolume()->id, f.volumes[0].id);
    const std::int64_t before = m.volume().selectedVolume()->available;
    f.volumes[0].available = before - 280'000'000;  // other programs wrote meanwhile
    EXPECT_EQ(m.volume().selectedVolume()->available, before);
    f.settle();
    ASSERT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_EQ(m.volume().selectedVolume()->available, before - 280'000'000);
    EXPECT_EQ(m.volume().availableVolumes()->front().available, before - 280'000'000);
}

TEST_F(CleanupRun, EachCheckpointIsInTheJournalBeforeTheNextMoveAndTheJournalGoesAfterTheReceipts) {
    TessikModel& m = make(true);
    const CleanupPlan p = planOf({0, 1, 2});
    removeTree(paths[1]);  // the middle item fails: [moved, failed, moved]
    approve(p);

    ASSERT_TRUE(gate.waitForArrival(1));
    // The journal names the first item before it moves.
    const auto ahead = HistoryStore(f.storeFolder.root()).loadJournal();
    ASSERT_TRUE(ahead && ahead->cleanupRecord() && ahead->pendingMove);
    EXPECT_TRUE(ahead->cleanupRecord()->recoveryItems.empty());
    EXPECT_EQ(ahead->pendingMove->row.originalPath, paths[0]);
    EXPECT_TRUE(f.session().changeStart(FixtureModel::kStartupID));  // the map knows the volume is changing
    gate.permit();
    ASSERT_TRUE(gate.waitForArrival(2));
    // The third move waits: the journal holds the first item, the failed
    // one and the one not reached yet.
    auto first = journal();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->planID, p.id);
    ASSERT_EQ(first->recoveryItems.size(), 1u);
    EXPECT_EQ(first->recoveryItems[0].originalPath, paths[0]);
    EXPECT_EQ(first->failures.size(), 2u);
    EXPECT_TRUE(m.receipts().history()->empty());
    EXPECT_FALSE(pathExistsNoFollow(receiptsPath()));

    gate.permit();
    f.settle();
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord& receipt = m.receipts().history()->front();
    EXPECT_EQ(receipt.id, first->id);
    EXPECT_EQ(receipt.recoveryItems.size(), 2u);
    ASSERT_EQ(receipt.failures.size(), 1u);
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    // A receipt with a failure leaves the results as they were.
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), 3u);
}

TEST_F(CleanupRun, JournalOrReceiptsThatCannotBeWrittenLoseNothingThatMoved) {
    TessikModel& m = make(false);
    FaultFs faults;
    // The journal cannot name the first item (the disk is full), so it stays
    // where it is and its row says why; the second moves, but its mark
    // cannot be written: one notice, and the run completes.
    // Writes: the first item named (fails), the second named, then marked (fails).
    faults.fail(fault::Operation::write, journalPath(), ENOSPC, 1);
    faults.before(fault::Operation::write, journalPath(), [&] {
        faults.before(fault::Operation::write, journalPath(), [&] {
            faults.before(fault::Operation::write, journalPath(),
                          [&] { faults.fail(fault::Operation::write, journalPath(), ENOSPC, 1); });
        });
    });
    approve(planOf({0, 1}));
    f.settle();
    ASSERT_TRUE(m.navigation().notice().value());
    EXPECT_EQ(*m.navigation().notice().value(),
              "Dravik couldn\u2019t save progress as it went (The operation couldn\u2019t be completed. No space left "
              "on device.). Let it finish before quitting, or check the Trash for what moved.");
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    ASSERT_EQ(m.receipts().history()->front().recoveryItems.size(), 1u);
    EXPECT_EQ(m.receipts().history()->front().recoveryItems[0].originalPath, paths[1]);
    ASSERT_EQ(m.receipts().history()->front().failures.size(), 1u);
    EXPECT_EQ(m.receipts().history()->front().failures[0].reason,
              "Dravik couldn\u2019t save its progress before moving this item (The operation couldn\u2019t be "
              "completed. No space left on device.), so it stayed where it is.");
    EXPECT_TRUE(pathExistsNoFollow(paths[0]));
    EXPECT_FALSE(pathExistsNoFollow(f.home.trashFiles() + "/../info/com.alpha.trashinfo"));
    EXPECT_FALSE(m.navigation().errorMessage().value());
    EXPECT_EQ(storedReceipts().size(), 1u);

    // The receipts write of the second run fails: the receipt stays in
    // memory, the journal on disk, and the rest of finishing runs.
    faults.fail(fault::Operation::write, receiptsPath(), EIO, 1);
    approve(planOf({0}));
    f.settle();
    ASSERT_EQ(m.receipts().history()->size(), 2u);
    ASSERT_TRUE(m.navigation().errorMessage().value());
    EXPECT_EQ(*m.navigation().errorMessage().value(),
              "Cleanup finished, but its history record could not be saved: The operation couldn\u2019t be completed. "
              "Input/output error.");
    EXPECT_EQ(storedReceipts().size(), 1u);
    auto left = journal();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->id, m.receipts().history()->front().id);
    // One move in each run; the first run's failure kept the results, the
    // second run took its item out of them.
    EXPECT_EQ(f.session().recordedMoves().size(), 2u);
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), 2u);
    EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
}

TEST_F(CleanupRun, StoppingAfterTheFirstItemGivesAReceiptWithTheRestAsFailures) {
    TessikModel& m = make(true);
    approve(planOf({0, 1, 2}));
    ASSERT_TRUE(gate.waitForArrival(1));
    m.cleanup().cancelCleanup();
    EXPECT_EQ(*m.navigation().notice().value(),
              "Cleanup will stop before the next item. Already moved items remain recoverable in Trash.");
    gate.permit();
    f.settle();

    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord& receipt = m.receipts().history()->front();
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    EXPECT_EQ(receipt.recoveryItems[0].originalPath, paths[0]);
    ASSERT_EQ(receipt.failures.size(), 2u);
    EXPECT_EQ(encoded(*m.review().latestCleanup().value()), encoded(receipt));
    EXPECT_TRUE(pathExistsNoFollow(paths[1]));
    EXPECT_TRUE(pathExistsNoFollow(paths[2]));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST_F(CleanupRun, APlanWhoseItemsAllFailIsRecordedWithoutCheckpointMapEditsOrDeletingForGood) {
    TessikModel& m = make(false);
    const CleanupPlan p = planOf({0, 1});
    removeTree(paths[0]);
    removeTree(paths[1]);
    approve(p, true);
    EXPECT_EQ(m.cleanup().pendingDeleteForGoodPlanID(), p.id);
    f.settle();

    ASSERT_EQ(m.receipts().history()->size(), 1u);
    EXPECT_TRUE(m.receipts().history()->front().recoveryItems.empty());
    EXPECT_EQ(m.receipts().history()->front().failures.size(), 2u);
    EXPECT_EQ(storedReceipts().size(), 1u);
    EXPECT_TRUE(f.session().recordedMoves().empty());
    EXPECT_TRUE(f.session().isStale(FixtureModel::kStartupID));
    EXPECT_FALSE(m.cleanup().pendingDeleteForGoodPlanID());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);  // no removal started
}

TEST_F(CleanupRun, RefusedApprovalsMoveNothing) {
    TessikModel& m = make(false);
    const std::string app = f.home.app(f.home.path("Apps/Tool.app"), "org.example.tool");
    struct Case {
        const char* what;
        std::function<CleanupPlan()> prepare;
        std::optional<std::string> error;
        bool planStays;
    };
    std::size_t running = 0;
    const std::vector<Case> cases{
        {"another cleanup-type activity runs",
         [&] {
             m.activity().setCleanupActivity(CleanupActivity::restoring);
             return planOf({0});
         },
         std::nullopt, true},
        {"the plan was made from an earlier scan",
         [&] {
             CleanupPlan p = planOf({0});
             p.snapshotID = Uuid::random();
             return p;
         },
         "This cleanup no longer matches a connected disk Dravik can write to. Reconnect it and scan again.", false},
        {"the plan names another volume",
         [&] {
             CleanupPlan p = planOf({0});
             p.volumeID = FixtureModel::kDataID;
             return p;
         },
         "This cleanup no longer matches a connected disk Dravik can write to. Reconnect it and scan again.", false},
        {"the app an uninstall removes is running",
         [&] {
             running = 1;
             CleanupPlan p = planOf({0}, CleanupOrigin::uninstall);
             p.items.front().path = app;
             return p;
         },
         "Quit the app first, then uninstall it again. Nothing was moved.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        running = 0;
        m.activity().setCleanupActivity(CleanupActivity::idle);
        const CleanupPlan p = c.prepare();
        f.workspace->setRunningApplicationCount("org.example.tool", static_cast<int>(running));
        m.review().setActivePlan(p);
        m.navigation().setErrorMessage(std::nullopt);
        m.cleanup().executeActivePlan(true);
        f.settle();
        EXPECT_EQ(m.navigation().errorMessage().value(), c.error);
        EXPECT_EQ(m.review().activePlan().value().has_value(), c.planStays);
        EXPECT_EQ(m.cleanup().pendingDeleteForGoodPlanID(),
                  c.planStays ? std::nullopt : std::optional(p.id));
        EXPECT_TRUE(m.receipts().history()->empty());
        for (const std::string& path : paths) EXPECT_TRUE(pathExistsNoFollow(path));
    }
}

TEST_F(CleanupRun, ARunThatFinishesAfterTheVolumeChangedKeepsItsReceiptAndLeavesTheNewVolumeAlone) {
    TessikModel& m = make(true);
    approve(planOf({0}));
    ASSERT_TRUE(gate.waitForArrival(1));

    // Meanwhile the disk was renamed: the volume's session starts over (and
    // the run is asked to stop, after the move under way).
    f.volumes[0].name = "Renamed";
    m.volume().refreshVolumes();
    ASSERT_EQ(m.volume().selectedVolume()->name, "Renamed");
    ScanSnapshot other = VolumeSession::emptyScan(m.volume().selectedVolume().value());
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = paths[0];  // same path: a stale run must not prune it from the new session
    other.candidates.push_back(c);
    m.scan().publishResults(other);
    m.selectedCandidates().replace({c.id});
    m.navigation().setSection(AppSection::overview);

    gate.permit();
    f.settle();
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    EXPECT_EQ(storedReceipts().size(), 1u);
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), 1u);
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), std::set<Uuid>{c.id});
    EXPECT_FALSE(m.review().latestCleanup().value());
    EXPECT_EQ(m.navigation().section().value(), AppSection::overview);
    EXPECT_TRUE(f.session().recordedMoves().empty());
    EXPECT_FALSE(f.session().changeStart(FixtureModel::kStartupID));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);  // through the task's end
}

TEST_F(CleanupRun, TheSelectionAfterARunDependsOnWhereThePlanCameFrom) {
    struct Case {
        const char* what;
        CleanupOrigin origin;
        bool separate;
        bool keepsRest;
    };
    const Case cases[] = {
        {"a cleanup from the main list", CleanupOrigin::manual, false, false},
        {"a separate plan", CleanupOrigin::manual, true, true},
        {"a Make Room cleanup", CleanupOrigin::makeRoom, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModel g;
        std::vector<std::string> own;
        for (const char* name : {"com.one", "com.two"})
            own.push_back(g.home.folder(std::string("Library/Caches/") + name, 12 * FixtureHome::kMiB, 30));
        TessikModel& m = g.make();
        g.settle();
        ScanSnapshot scan = m.volume().scanner()->scan(FileSystemScanner::Settings{}, {});
        std::erase_if(scan.candidates, [&](const ScanCandidate& x) { return x.path != own[0] && x.path != own[1]; });
        ASSERT_EQ(scan.candidates.size(), 2u);
        m.scan().publishResults(scan);
        m.selectedCandidates().replace({scan.candidates[0].id, scan.candidates[1].id});
        m.review().makeRoomDraft().setTargetGigabyteInput("77");
        if (c.separate) {
            // Handed over by id, as an agent hands its picks.
            m.review().prepareSeparateCleanupPlan({scan.candidates[0].id}, [](const std::optional<CleanupPlan>&) {});
            g.settle();
        } else {
            m.review().setActivePlan(m.volume().planner()->makePlan(scan, {scan.candidates[0].id}, c.origin));
        }
        ASSERT_TRUE(m.review().activePlan().value());
        m.cleanup().executeActivePlan(false);
        g.settle();
        EXPECT_EQ(m.selection().selectedCandidateIDs().value(),
                  c.keepsRest ? std::set<Uuid>{scan.candidates[1].id} : std::set<Uuid>{});
        EXPECT_EQ(m.review().makeRoomDraft().targetGigabyteInput().value() != "77", c.origin == CleanupOrigin::makeRoom);
    }
}

TEST_F(CleanupRun, APendingDeleteForGoodRunsOnlyForItsOwnPlan) {
    // Deleting for good checks the receipt's volume against the disk's real identity.
    f.volumes[0].id = FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    TessikModel& m = make(false);
    approve(planOf({0}), true);
    f.settle();
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord& receipt = m.receipts().history()->front();
    EXPECT_FALSE(m.cleanup().pendingDeleteForGoodPlanID());
    EXPECT_EQ(m.navigation().notice().value(), "Deleted " + SharedFormatters::shared().bytes(receipt.permanentlyRemovedBytes) +
                                      " for good. It can\u2019t be restored.");
    EXPECT_TRUE(receipt.recoveryItems.empty());
    ASSERT_EQ(f.session().recordedMoves().size(), 1u);
    EXPECT_FALSE(pathExistsNoFollow(f.session().recordedMoves()[0].move.to.value()));
    EXPECT_GT(receipt.permanentlyRemovedBytes, 0);
    EXPECT_EQ(receipt.recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(encoded(storedReceipts()), encoded(m.receipts().history().value()));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);

    // A refused approval leaves its request; a run of another plan finishing
    // (here Maintain Mode's) leaves it too.
    CleanupPlan stale = planOf({1});
    stale.snapshotID = Uuid::random();
    approve(stale, true);
    CleanupRecord other;
    other.id = Uuid::random();
    other.planID = Uuid::random();
    other.origin = CleanupOrigin::maintainMode;
    other.volumeID = f.volumes[0].id;
    bool finished = false;
    m.cleanup().finishCleanup(other, false, m.volume().generation().mark(), [&] { finished = true; });
    f.settle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(m.cleanup().pendingDeleteForGoodPlanID(), stale.id);
    EXPECT_EQ(m.receipts().history()->front().id, other.id);
    EXPECT_FALSE(m.review().latestCleanup().value());  // Maintain's runs show no completion
    EXPECT_TRUE(pathExistsNoFollow(paths[1]));
}

TEST_F(CleanupRun, StoppingForTheQuitWaitsForTheReceiptAndLeavesManualScansAlone) {
    // Once armed, the scanner waits before its next category until the
    // test lets it go (or it is stopped), handing over its stop token.
    std::atomic<bool> armed = false;
    std::promise<std::stop_token> started;
    std::future<std::stop_token> scanToken = started.get_future();
    std::mutex held;
    std::condition_variable_any opened;
    bool open = false;
    TessikModel& m = make(true, [&](ScanCategory, std::stop_token stop) {
        if (!armed.exchange(false)) return;
        started.set_value(stop);
        std::unique_lock lock(held);
        opened.wait(lock, stop, [&] { return open; });
    });
    const ScanSnapshot results = m.scan().snapshot().value();
    // Only a manual scan: nothing to wait for, the scan runs on.
    armed = true;
    m.scan().beginScan(ScanPurpose::manual(), true, true);
    ASSERT_TRUE(test::eventually([&] {
        f.executor->runPending();
        return scanToken.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    const std::stop_token scan = scanToken.get();
    EXPECT_FALSE(m.cleanup().stopCleanupBeforeQuitting());
    EXPECT_TRUE(m.activity().isQuitting());
    // A stop would have been asked for within the call.
    EXPECT_FALSE(scan.stop_requested());
    {
        std::lock_guard lock(held);
        open = true;
    }
    opened.notify_all();
    f.settle();
    ASSERT_FALSE(m.activity().isScanning().value());
    m.scan().publishResults(results);  // the plans below count on the three caches

    approve(planOf({0, 1}));
    ASSERT_TRUE(gate.waitForArrival(1));
    auto pending = m.cleanup().stopCleanupBeforeQuitting();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->isFinished());
    gate.permit();
    EXPECT_TRUE(pending->waitRunningMain([&] { f.executor->runPending(); },
                                         std::chrono::steady_clock::now() + test::kEventuallyLimit));
    ASSERT_EQ(storedReceipts().size(), 1u);
    EXPECT_EQ(storedReceipts()[0].recoveryItems.size(), 1u);
    EXPECT_EQ(storedReceipts()[0].failures.size(), 1u);
}

TEST_F(CleanupRun, CancellingDuringAnEmptyingOfTheTrashDoesNothing) {
    TessikModel& m = make(false);
    m.activity().setCleanupActivity(CleanupActivity::emptyingTrash);
    m.cleanup().cancelCleanup();
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::emptyingTrash);
}

TEST_F(CleanupRun, AModelReleasedMidRunLeavesTheJournalForRecovery) {
    make(true);
    approve(planOf({0, 1}));
    ASSERT_TRUE(gate.waitForArrival(1));
    gate.permit();
    ASSERT_TRUE(gate.waitForArrival(2));
    f.modelPointer().reset();  // cancels the run
    gate.permit();
    f.settle();
    // The item in progress finished its move and its checkpoint; nothing
    // else happened.
    auto left = journal();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->recoveryItems.size(), 2u);
    EXPECT_TRUE(storedReceipts().empty());
}

TEST_F(CleanupRun, TheNextModelOverTheSameFoldersTurnsTheCutOffRunIntoAReceipt) {
    make(true);
    approve(planOf({0, 1}));
    ASSERT_TRUE(gate.waitForArrival(1));
    gate.permit();
    ASSERT_TRUE(gate.waitForArrival(2));
    f.modelPointer().reset();
    gate.permit();
    f.settle();
    ASSERT_TRUE(journal());

    // The fixture's startup volume stands at "/" for the look at the Trash.
    TrashReceiptReconciliation::Probe probe = TrashReceiptReconciliation::Probe::live();
    probe.volumeIdentity = [](const std::string&) { return std::string(FixtureModel::kStartupID); };
    f.dependencies.trashProbe = probe;
    f.dependencies.loadInitialState = true;
    TessikModel& next = f.make();
    f.settle();
    EXPECT_EQ(next.navigation().notice().value(), "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.");
    ASSERT_EQ(next.receipts().history()->size(), 1u);
    const CleanupRecord& receipt = next.receipts().history()->front();
    ASSERT_EQ(receipt.recoveryItems.size(), 2u);
    for (const RecoveryItem& item : receipt.recoveryItems) {
        EXPECT_TRUE(pathExistsNoFollow(item.recoveryPath)) << item.recoveryPath;
        EXPECT_FALSE(pathExistsNoFollow(item.originalPath)) << item.originalPath;
    }
    EXPECT_EQ(encoded(storedReceipts()), encoded(next.receipts().history().value()));
    EXPECT_FALSE(pathExistsNoFollow(journalPath()));
    EXPECT_FALSE(pathExistsNoFollow(f.storeFolder.root() + "/empty-trash-in-progress.json"));
}

}  // namespace
}  // namespace dravik::test

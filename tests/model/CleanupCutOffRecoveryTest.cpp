// A cleanup run by the real model in a child process, killed with SIGKILL at
// a chosen step of one item's move (through the fault seam), then the next
// start of the model on the same home and stores: whatever went to the Trash
// is in the receipt, nothing else is (a run that moved nothing leaves none),
// the Trash keeps no record of ours without its item, no old build copies
// stay gathered in their build folder, the cleanup list is what it was less
// what moved, and undoing the receipt brings every file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>

#include "ChildProcess.h"
#include "FaultFs.h"
#include "FixtureModel.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "core/CleanupPlanner.h"
#include "core/FileInspection.h"
#include "core/FileSystemScanner.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/DeveloperToolScanner.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"
#include "platform/RelativeFileOperations.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

using Op = fault::Operation;

constexpr const char* kStopped = "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.";
constexpr const char* kNotReached = "Dravik stopped before this item was moved.";
constexpr int kKilled = 128 + SIGKILL;

// Kills the process right before the `at`th call of the fault seam, whatever
// it is; counts the calls when `at` is 0, telling `seen` of each.
class CutOffKillAtCall final : public fault::Injector {
public:
    using Seen = std::function<void(long call, Op, const std::string& path)>;
    explicit CutOffKillAtCall(long at, Seen seen = {}) : m_at(at), m_seen(std::move(seen)) { fault::install(this); }
    ~CutOffKillAtCall() override { fault::install(nullptr); }
    int before(Op operation, const std::string& path) override {
        const long call = ++m_calls;
        if (call == m_at) std::raise(SIGKILL);
        if (m_seen) m_seen(call, operation, path);
        return 0;
    }
    long calls() const { return m_calls; }

private:
    long m_at;
    Seen m_seen;
    std::atomic<long> m_calls{0};
};

std::vector<std::string> cutOffNamesIn(const std::string& folder) {
    auto dir = DirectoryHandle::open(folder);
    return dir ? entryNames(*dir) : std::vector<std::string>{};
}

// A model over a fixture home whose cleanup runs in a child process.
struct CutOffHome {
    CutOffHome() {
        f.home.useDeveloperTools(DeveloperToolScanner::shared());
        // The executor checks a receipt's volume against the disk's real identity.
        f.volumes[0].id =
            FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
        f.dependencies.makeServices = TessikModel::standardServices(f.home.services());
        services = f.dependencies.makeServices(f.volumes[0], f.home.home());
    }
    std::string trashFiles() { return f.home.trashFiles(); }
    std::string trashInfo() { return parentOf(f.home.trashFiles()) + "/info"; }
    static std::string parentOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }
    std::string journalPath() { return f.storeFolder.root() + "/cleanup-in-progress.json"; }

    // Another program's item in the Trash under `name`, from elsewhere.
    void foreignTrashItem(const std::string& name) {
        createDirectories(trashFiles(), 0700);
        createDirectories(trashInfo(), 0700);
        std::ofstream(trashFiles() + "/" + name) << "not ours";
        std::ofstream(trashInfo() + "/" + name + ".trashinfo")
            << "[Trash Info]\nPath=/elsewhere/" << name << "\nDeletionDate=2026-12-15T11:20:35\n";
        foreign.insert(name);
    }
    // Our Trash entries; another program's must be untouched.
    std::vector<std::string> oursIn(const std::string& folder, const std::string& suffix, const std::string& label) {
        std::vector<std::string> ours;
        for (const std::string& name : cutOffNamesIn(folder))
            if (!foreign.count(name.substr(0, name.size() - suffix.size()))) ours.push_back(name);
        for (const std::string& name : foreign)
            EXPECT_TRUE(pathExistsNoFollow(folder + "/" + name + suffix)) << label << ": another program's " << name;
        return ours;
    }

    // The files below each path, counted now.
    void countFiles() {
        for (const std::string& p : paths) fileCounts[p] = FileInspection::metrics(p).itemCount;
    }

    // The plan of the scanned candidates `picked`, made by the services the
    // model gives its startup volume, with old build copies listed as the
    // review lists them.
    CleanupPlan plan(const std::function<bool(const ScanCandidate&)>& picked) {
        FileSystemScanner::Settings settings;
        settings.profile = FileSystemScanProfile::makeRoomAggressive;
        const ScanSnapshot snapshot = services.scanner->scan(settings, {});
        std::set<Uuid> ids;
        for (const ScanCandidate& c : snapshot.candidates)
            if (picked(c)) ids.insert(c.id);
        return services.planner->makePlan(snapshot, ids, CleanupOrigin::manual)
            .listingParts(DeveloperToolScanner::shared(), {});
    }

    // In a child: the plan's cleanup with its journal written as the model
    // writes it (each item named ahead, then marked), the faults armed.
    // The model's worker threads do not survive a fork, so the child runs
    // the executor itself; the next start is the real model's.
    int runInChildUntilKilled(const CleanupPlan& plan, const std::function<void(FaultFs&)>& arm) {
        return runInChild([&] {
            FaultFs faults;
            arm(faults);
            runJournaled(plan);
            return 0;
        });
    }

    void runJournaled(const CleanupPlan& plan) {
        HistoryStore store(f.storeFolder.root(), f.home.clock());
        services.executor->execute(
            plan, Uuid::random(), {}, {},
            [&](const CleanupRecord& record) { store.saveJournal(CleanupJournal::cleanup(record)); }, {},
            [&](const CleanupRecord& record, const PendingTrashMove& pending) {
                store.saveJournal(CleanupJournal::cleanup(record, pending));
            });
    }

    // The next start, after the kill.
    TessikModel& restart() {
        if (f.modelPointer()) {
            f.modelPointer().reset();
            f.settle();
        }
        f.dependencies.loadInitialState = true;
        TrashReceiptReconciliation::Probe probe = TrashReceiptReconciliation::Probe::live();
        probe.volumeIdentity = [id = f.volumes[0].id](const std::string& path) {
            return path == "/" ? id : std::string("unknown");
        };
        f.dependencies.trashProbe = probe;
        TessikModel& m = f.make();
        f.settle();
        return m;
    }

    // What a start after a kill left, in the terms a person would judge it.
    struct Recovered {
        CleanupRecord receipt;  // the cut-off receipt; empty when the run was killed before its first journal
        int movedOutsideReceipt = 0;  // items the Trash has, or their place lacks, that the receipt does not list
        int orphanRecords = 0;        // Trash records of ours without their item, or items without theirs
        std::int64_t strandedFiles = 0;  // files left gathered in a carrier inside a build folder
    };

    // What every start after a kill must show: the journal folded into a
    // receipt (none when the run was killed before its first journal: then
    // nothing had changed) that lists an item exactly when it is in the Trash.
    Recovered expectRecovered(const std::string& label) {
        TessikModel& m = f.model();
        EXPECT_FALSE(pathExistsNoFollow(journalPath())) << label;
        Recovered r;
        if (m.receipts().history()->empty()) {
            EXPECT_EQ(m.navigation().notice().value(), std::nullopt) << label;
        } else {
            EXPECT_EQ(m.navigation().notice().value(), std::optional<std::string>(kStopped)) << label;
            r.receipt = m.receipts().history()->front();
        }
        std::set<std::string> inReceipt, landed;
        for (const RecoveryItem& row : r.receipt.recoveryItems) {
            inReceipt.insert(row.mergesInto.value_or(row.originalPath));
            landed.insert(row.recoveryPath.substr(row.recoveryPath.find_last_of('/') + 1));
            EXPECT_TRUE(pathExistsNoFollow(row.recoveryPath)) << label << ": " << row.displayName;
        }
        for (const std::string& p : paths)
            if (!inReceipt.count(p) && !pathExistsNoFollow(p)) {
                ++r.movedOutsideReceipt;
                ADD_FAILURE() << label << ": " << p << " is neither in place nor in the receipt";
            }
        const auto files = oursIn(trashFiles(), "", label);
        for (const std::string& name : files) {
            if (!landed.count(name)) {
                ++r.movedOutsideReceipt;
                ADD_FAILURE() << label << ": " << name << " is in the Trash but not in the receipt";
            }
            if (!pathExistsNoFollow(trashInfo() + "/" + name + ".trashinfo")) {
                ++r.orphanRecords;
                ADD_FAILURE() << label << ": " << name << " is in the Trash without its record";
            }
        }
        for (const std::string& record : oursIn(trashInfo(), ".trashinfo", label))
            if (!pathExistsNoFollow(trashFiles() + "/" + record.substr(0, record.size() - std::string_view(".trashinfo").size()))) {
                ++r.orphanRecords;
                ADD_FAILURE() << label << ": orphan record " << record;
            }
        // No old build copies stay gathered in a build folder.
        for (const std::string& p : paths)
            for (const std::string& name : cutOffNamesIn(p))
                if (BuildCopyMover::isCarrierName(name)) {
                    r.strandedFiles += FileInspection::metrics(p + "/" + name).itemCount;
                    ADD_FAILURE() << label << ": " << p << "/" << name << " is left gathered";
                }
        return r;
    }

    // Undoes the whole receipt: every file is back where it was. Returns the
    // number of files that are not.
    std::int64_t expectUndone(const CleanupRecord& receipt, const std::string& label) {
        if (!receipt.recoveryItems.empty()) {
            f.model().trash().restore(receipt);
            f.settle();
        }
        EXPECT_EQ(f.model().navigation().errorMessage().value(), std::nullopt) << label;
        std::int64_t lost = 0;
        for (const std::string& p : paths) {
            const std::int64_t now = pathExistsNoFollow(p) ? FileInspection::metrics(p).itemCount : 0;
            EXPECT_EQ(now, fileCounts[p]) << label << ": " << p;
            lost += std::max<std::int64_t>(0, fileCounts[p] - now);
        }
        EXPECT_TRUE(oursIn(trashFiles(), "", label).empty()) << label;
        EXPECT_TRUE(oursIn(trashInfo(), ".trashinfo", label).empty()) << label;
        return lost;
    }

    FixtureModel f;
    TessikModel::VolumeServices services;
    std::vector<std::string> paths;
    std::map<std::string, std::int64_t> fileCounts;
    std::set<std::string> foreign;  // names in the Trash of another program's items
};

// Where a child dies: right before the `nth` `operation` on the journal,
// on the Trash record of the cut item, on the item itself or on a path
// inside it.
struct Cut {
    enum class At { journal, record, item, inside };
    // Whether another program holds the cut item's name in the Trash: from
    // before the run, or taken just as this run claims it.
    enum class Collision { none, taken, takenAtTheClaim };
    const char* name;
    Op operation;
    At at;
    int nth;
    bool moved;  // whether the cut item reached the Trash
    std::string inside = {};
    std::size_t item = 1;  // the plan item cut
    Collision collision = Collision::none;

    void arm(FaultFs& faults, CutOffHome& h, const std::string& item, const std::string& trashName) const {
        const std::string path = at == At::journal  ? h.journalPath()
                                 : at == At::record ? h.trashInfo() + "/" + trashName + ".trashinfo"
                                 : at == At::item   ? item
                                                    : item + "/" + inside;
        faults.beforeNth(operation, path, nth, [] { std::raise(SIGKILL); });
    }
};

// Three caches, cut around the move of one. The journal is written before
// each item moves, naming it (and marking the one before it moved), and once
// after the last: the cut item's move is preceded by journal write `item + 1`
// and marked by the next.
TEST(CleanupCutOff, EveryCutAroundOneItemsMoveIsRecoveredIntoTheReceipt) {
    using At = Cut::At;
    using C = Cut::Collision;
    const std::vector<Cut> cuts = {
        {"before the journal names it", Op::write, At::journal, 2, false},
        {"while the journal that names it is written", Op::rename, At::journal, 2, false},
        {"between the journal and the Trash record", Op::create, At::record, 1, false},
        {"with the Trash record claimed but empty", Op::write, At::record, 1, false},
        {"between the Trash record and the rename", Op::rename, At::item, 1, false},
        {"between the rename and the journal's mark", Op::write, At::journal, 3, true},
        {"the last item, between the rename and the journal's mark", Op::write, At::journal, 4, true, {}, 2},
        {"its Trash name taken, between the rename and the journal's mark", Op::write, At::journal, 3, true, {}, 1,
         C::taken},
        {"its Trash name taken as it is claimed, between the record and the rename", Op::rename, At::item, 1, false,
         {}, 1, C::takenAtTheClaim},
        {"its Trash name taken as it is claimed, between the rename and the journal's mark", Op::write, At::journal,
         4, true, {}, 1, C::takenAtTheClaim},
    };
    for (const Cut& cut : cuts) {
        CutOffHome h;
        for (const char* name : {"com.alpha", "com.beta", "com.gamma"})
            h.paths.push_back(h.f.home.folder(std::string("Library/Caches/") + name, 2 * FixtureHome::kMiB, 30));
        h.countFiles();
        const CleanupPlan plan = h.plan(
            [&](const ScanCandidate& c) { return std::find(h.paths.begin(), h.paths.end(), c.path) != h.paths.end(); });
        ASSERT_EQ(plan.items.size(), 3u) << cut.name;
        const std::string cutItem = plan.items[cut.item].path;
        const std::string cutName = cutItem.substr(cutItem.find_last_of('/') + 1);
        // Another program's item holds the name: ours takes the next one.
        const std::string trashName = cut.collision == Cut::Collision::none ? cutName : cutName + " 2";
        if (cut.collision == Cut::Collision::taken) h.foreignTrashItem(cutName);
        const int code = h.runInChildUntilKilled(plan, [&](FaultFs& x) {
            if (cut.collision == Cut::Collision::takenAtTheClaim)
                x.before(Op::create, h.trashInfo() + "/" + cutName + ".trashinfo",
                         [&] { h.foreignTrashItem(cutName); });
            cut.arm(x, h, cutItem, trashName);
        });
        ASSERT_EQ(code, kKilled) << cut.name;
        if (cut.collision == Cut::Collision::takenAtTheClaim) h.foreign.insert(cutName);

        h.restart();
        const CleanupRecord receipt = h.expectRecovered(cut.name).receipt;
        const auto cutRow = std::find_if(receipt.recoveryItems.begin(), receipt.recoveryItems.end(),
                                         [&](const RecoveryItem& r) { return r.originalPath == cutItem; });
        EXPECT_EQ(cutRow != receipt.recoveryItems.end(), cut.moved) << cut.name;
        if (cutRow != receipt.recoveryItems.end()) {
            EXPECT_EQ(cutRow->recoveryPath, h.trashFiles() + "/" + trashName) << cut.name;
        }
        EXPECT_EQ(pathExistsNoFollow(cutItem), !cut.moved) << cut.name;
        const auto cutRows = std::count_if(receipt.failures.begin(), receipt.failures.end(),
                                            [&](const CleanupFailure& f) { return f.displayName == cutName; });
        EXPECT_EQ(cutRows, cut.moved ? 0 : 1) << cut.name;
        for (const CleanupFailure& row : receipt.failures) EXPECT_EQ(row.reason, kNotReached) << cut.name;
        h.expectUndone(receipt, cut.name);
    }
}

// Two cleanups cut off one after the other, the first recovered at the start
// before the second ran (and its journal found again, as when removing it
// had failed): each keeps its own receipt, the earlier one as it was, and
// undoing both brings every file back.
TEST(CleanupCutOff, TwoCutOffCleanupsKeepTheirOwnReceipts) {
    CutOffHome h;
    for (const char* name : {"com.alpha", "com.beta", "com.gamma", "com.delta"})
        h.paths.push_back(h.f.home.folder(std::string("Library/Caches/") + name, 2 * FixtureHome::kMiB, 30));
    h.countFiles();
    auto planOf = [&](std::set<std::string> picked) {
        return h.plan([&](const ScanCandidate& c) { return picked.count(c.path) > 0; });
    };
    auto kill = [] { std::raise(SIGKILL); };

    // Both items moved, the last not yet marked (the journal's third write).
    const CleanupPlan first = planOf({h.paths[0], h.paths[1]});
    ASSERT_EQ(h.runInChildUntilKilled(first, [&](FaultFs& x) { x.beforeNth(Op::write, h.journalPath(), 3, kill); }),
              kKilled);
    const std::string firstJournal = readRegularFile(h.journalPath(), 1 << 20).value_or("");
    ASSERT_FALSE(firstJournal.empty());
    h.restart();
    ASSERT_EQ(h.f.model().receipts().history()->size(), 1u);
    const CleanupRecord earlier = h.f.model().receipts().history()->front();
    EXPECT_EQ(earlier.recoveryItems.size(), 2u);

    // The same journal found again: its receipt is already kept.
    AtomicFile::write(h.journalPath(), firstJournal, 0600);
    h.restart();
    EXPECT_EQ(h.f.model().navigation().notice().value(), std::nullopt);
    ASSERT_EQ(h.f.model().receipts().history()->size(), 1u);
    EXPECT_EQ(json::encodeCompact(Json(h.f.model().receipts().history()->front())), json::encodeCompact(Json(earlier)));
    EXPECT_FALSE(pathExistsNoFollow(h.journalPath()));

    // The first item moved, not yet marked (the second write); the other not reached.
    const CleanupPlan second = planOf({h.paths[2], h.paths[3]});
    ASSERT_EQ(h.runInChildUntilKilled(second, [&](FaultFs& x) { x.beforeNth(Op::write, h.journalPath(), 2, kill); }),
              kKilled);
    h.restart();
    EXPECT_EQ(h.f.model().navigation().notice().value(), std::optional<std::string>(kStopped));
    const std::vector<CleanupRecord> receipts = h.f.model().receipts().history().value();
    ASSERT_EQ(receipts.size(), 2u);
    const auto later = std::find_if(receipts.begin(), receipts.end(),
                                    [&](const CleanupRecord& r) { return r.id != earlier.id; });
    ASSERT_NE(later, receipts.end());
    EXPECT_EQ(json::encodeCompact(Json(receipts[later == receipts.begin() ? 1 : 0])), json::encodeCompact(Json(earlier)));
    ASSERT_EQ(later->recoveryItems.size(), 1u);
    EXPECT_EQ(later->recoveryItems[0].originalPath, second.items[0].path);
    ASSERT_EQ(later->failures.size(), 1u);
    EXPECT_EQ(later->failures[0].reason, kNotReached);
    EXPECT_EQ(cutOffNamesIn(h.trashFiles()).size(), 3u);
    EXPECT_EQ(cutOffNamesIn(h.trashInfo()).size(), 3u);

    for (const CleanupRecord& receipt : receipts) {
        h.f.model().trash().restore(receipt);
        h.f.settle();
    }
    EXPECT_EQ(h.f.model().navigation().errorMessage().value(), std::nullopt);
    for (const std::string& p : h.paths) EXPECT_EQ(FileInspection::metrics(p).itemCount, h.fileCounts[p]) << p;
    EXPECT_TRUE(cutOffNamesIn(h.trashFiles()).empty());
    EXPECT_TRUE(cutOffNamesIn(h.trashInfo()).empty());
}

// Kills the process right before the `nth` call of the fault seam that
// `matches`.
class CutOffKillAt final : public fault::Injector {
public:
    using Match = std::function<bool(Op, const std::string& path)>;
    CutOffKillAt(Match matches, int nth) : m_matches(std::move(matches)), m_nth(nth) { fault::install(this); }
    ~CutOffKillAt() override { fault::install(nullptr); }
    int before(Op operation, const std::string& path) override {
        if (m_matches(operation, path) && ++m_seen == m_nth) std::raise(SIGKILL);
        return 0;
    }

private:
    Match m_matches;
    int m_nth;
    std::atomic<int> m_seen{0};
};

// An item of the cleanup list or of a plan as the person tells them apart:
// its path, and whether it is the item whole or its old build copies.
std::string listedAs(const std::string& path, bool oldBuildCopies) {
    return path + (oldBuildCopies ? " (old build copies)" : "");
}

std::set<std::string> cleanupList(const TessikModel& m) {
    std::set<std::string> listed;
    for (const ScanCandidate& c : m.selection().selectedCandidates()) listed.insert(listedAs(c.path, c.selection.has_value()));
    return listed;
}

// The review the cleanup list opens: its items in the sheet's groups, in
// the sheet's order ("Added by you", then "Picked for you", when both are
// there; else one group), and its total beside the selection bar's.
struct ListedReview {
    std::vector<std::set<std::string>> groups;
    std::int64_t total = 0;
    std::int64_t barTotal = 0;
    CleanupPlan plan;
};

ListedReview reviewOfTheCleanupList(FixtureModel& f) {
    TessikModel& m = f.model();
    ListedReview review;
    review.barTotal = m.selection().selectedSize();
    m.review().prepareCleanupPlan();
    f.settle();
    if (!m.review().activePlan().value()) {
        ADD_FAILURE() << "no review opened: " << m.navigation().errorMessage().value().value_or("");
        return review;
    }
    review.plan = *m.review().activePlan().value();
    std::set<std::string> added, picked;
    for (const CleanupPlanItem& item : review.plan.items) {
        const bool pickedForYou = review.plan.pickedForYou && review.plan.pickedForYou->count(item.id);
        (pickedForYou ? picked : added).insert(listedAs(item.path, item.selection.has_value()));
        review.total += item.expectedSize;
    }
    for (std::set<std::string>* group : {&added, &picked})
        if (!group->empty()) review.groups.push_back(*group);
    m.review().closeCleanupSheet();
    return review;
}

// `before` without what the receipt moved.
std::set<std::string> without(std::set<std::string> before, const CleanupRecord& receipt) {
    for (const RecoveryItem& row : receipt.recoveryItems)
        before.erase(row.mergesInto ? listedAs(*row.mergesInto, true) : listedAs(row.originalPath, false));
    return before;
}

// A person's cleanup of what the scan picked (caches, logs and the old build
// copies of a Cargo folder recently built, whose folder as a whole waits for
// the person's review) run by a fresh child killed before the first, the
// second and the last item's move; the next start, its automatic refresh
// and the review it opens show the cleanup list and its groups as they were
// before the run, less what moved, and no item the person never chose. The
// word that the cleanup stopped stays while the refresh reports.
TEST(CleanupCutOff, TheNextStartKeepsTheCleanupListOfBeforeTheRunLessWhatMoved) {
    struct Cut {
        const char* name;
        int record;  // the Trash record made last: that item was not moved
        bool last;   // the record of the plan's last item
    };
    const Cut cuts[] = {{"before the first move", 1, false},
                        {"after the first item moved", 2, false},
                        {"before the last item moved", 0, true}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        CutOffHome h;
        for (const char* name : {"com.alpha", "com.beta"})
            h.paths.push_back(h.f.home.folder(std::string("Library/Caches/") + name, 6 * FixtureHome::kMiB, 30));
        h.paths.push_back(h.f.home.folder("Library/Logs/Editor", FixtureHome::kMiB, 45));
        const std::string target = h.f.home.cargoTarget("code/rusty/target", 110 * FixtureHome::kMiB);
        h.f.home.file("code/rusty/target/debug/build.log", 4096, 1);  // built yesterday: the folder is for review
        h.paths.push_back(target);
        h.countFiles();

        TessikModel& first = h.restart();
        first.navigation().setShowOnboarding(false);
        first.scan().beginScan(ScanPurpose::manual(), false, false);
        h.f.settle();
        const auto whole = std::find_if(first.scan().snapshot()->candidates.begin(), first.scan().snapshot()->candidates.end(),
                                        [&](const ScanCandidate& c) { return c.path == target && !c.selection; });
        ASSERT_NE(whole, first.scan().snapshot()->candidates.end());
        ASSERT_EQ(whole->safety, SafetyLevel::review);
        const Uuid scanned = first.scan().snapshot()->id;
        const std::set<std::string> listedBefore = cleanupList(first);
        ASSERT_TRUE(listedBefore.count(listedAs(target, true)));
        const ListedReview before = reviewOfTheCleanupList(h.f);
        ASSERT_EQ(before.plan.items.size(), h.paths.size());
        ASSERT_EQ(before.groups, std::vector<std::set<std::string>>{listedBefore});
        EXPECT_EQ(before.total, before.barTotal);

        // The person reviewed for a minute: the run's receipt is newer than the saved scan.
        ScanSnapshot saved = first.scan().snapshot().value();
        saved.completedAt = saved.completedAt - 60;
        SnapshotStore(h.f.storeFolder.root()).save(saved, saved.volumeID.value_or(h.f.volumes[0].id));
        const int record = cut.last ? static_cast<int>(before.plan.items.size()) : cut.record;
        const std::string records = h.trashInfo() + "/";
        ASSERT_EQ(runInChild([&] {
                      CutOffKillAt kill([&](Op op, const std::string& path) {
                          return op == Op::create && path.starts_with(records);
                      }, record);
                      h.runJournaled(before.plan);
                      return 0;
                  }),
                  kKilled);

        TessikModel& next = h.restart();
        const CutOffHome::Recovered recovered = h.expectRecovered(cut.name);
        EXPECT_EQ(recovered.receipt.recoveryItems.size(), static_cast<std::size_t>(record - 1));
        next.navigation().setShowOnboarding(false);
        next.navigation().setSection(AppSection::clean);
        // The child's receipt is dated by the system's clock: the refresh comes well after it.
        h.f.home.clock().advance(60);
        next.scan().refreshCleanupResultsIfNeeded();  // as the Clean page does when it shows
        h.f.settle();
        EXPECT_EQ(next.scan().snapshot()->id != scanned, record > 1) << "refreshed after a receipt";

        const std::set<std::string> expected = without(listedBefore, recovered.receipt);
        EXPECT_EQ(cleanupList(next), expected);
        const ListedReview after = reviewOfTheCleanupList(h.f);
        EXPECT_EQ(after.groups, std::vector<std::set<std::string>>{expected});
        EXPECT_EQ(after.total, after.barTotal);
        EXPECT_EQ(next.navigation().notice().value(),
                  record > 1 ? std::optional<std::string>(kStopped) : std::nullopt);
        h.expectUndone(recovered.receipt, cut.name);
    }
}

const ScanCandidate* cutOffBuildCopies(TessikModel& m) {
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.selection) return &c;
    return nullptr;
}

// The old build copies of a Cargo target folder, cut off at each step of
// their gathering into one carrier and of the carrier's move: at the next
// start they are back in place (and offered again by the next scan), or in
// the Trash and in the receipt.
TEST(CleanupCutOff, OldBuildCopiesCutOffWhileGatheredGoBackOrJoinTheReceipt) {
    const std::string carrier = "rusty old build copies";
    using At = Cut::At;
    const std::vector<Cut> cuts = {
        {"before the journal names the build folder", Op::write, At::journal, 1, false},
        {"with the carrier made, before the journal names it", Op::write, At::journal, 2, false},
        {"in the middle of the gathering", Op::rename, At::inside, 1, false,
         "debug/deps/libapp-0123456789abcdef.rlib"},
        {"gathered, before the journal names its Trash name", Op::write, At::journal, 3, false},
        {"between the Trash record and the rename", Op::rename, At::inside, 1, false, carrier},
        {"between the rename and the journal's mark", Op::write, At::journal, 4, true},
    };
    for (const Cut& cut : cuts) {
        CutOffHome h;
        const std::string target = h.f.home.cargoTarget("code/rusty/target", 30 * FixtureHome::kMiB);
        h.paths.push_back(target);
        h.countFiles();
        const CleanupPlan plan = h.plan([](const ScanCandidate& c) { return c.selection.has_value(); });
        ASSERT_EQ(plan.items.size(), 1u) << cut.name;
        const int code = h.runInChildUntilKilled(plan, [&](FaultFs& x) { cut.arm(x, h, target, carrier); });
        ASSERT_EQ(code, kKilled) << cut.name;

        TessikModel& m = h.restart();
        const CleanupRecord receipt = h.expectRecovered(cut.name).receipt;
        // A run cut off before its copies reached the Trash changed nothing: no receipt.
        ASSERT_EQ(m.receipts().history()->size(), cut.moved ? 1u : 0u) << cut.name;
        if (cut.moved) {
            ASSERT_EQ(receipt.recoveryItems.size(), 1u) << cut.name;
            EXPECT_EQ(receipt.recoveryItems[0].mergesInto, target) << cut.name;
            EXPECT_TRUE(receipt.failures.empty()) << cut.name;
        }
        if (!cut.moved) {
            EXPECT_EQ(FileInspection::metrics(target).itemCount, h.fileCounts[target]) << cut.name;
            // The next scan offers them again.
            h.f.publishScan(FileSystemScanProfile::makeRoomAggressive);
            EXPECT_NE(cutOffBuildCopies(m), nullptr) << cut.name;
        }
        h.expectUndone(receipt, cut.name);
    }
}

// A home of caches, logs and a Cargo target folder, cleaned in a child
// killed at a random call of the fault seam (any file operation of the run,
// its journal's included), 30 times with a fixed seed; each next start must
// leave every moved item in its receipt, no record of ours without its item,
// no gathered copies, and an undo that brings every file back.
TEST(CleanupCutOff, ThirtyRandomKillsLoseNothingAndKeepEveryMovedItemInItsReceipt) {
    auto layOut = [](CutOffHome& h) {
        for (const char* name : {"com.alpha", "com.beta", "com.gamma", "com.delta"})
            h.paths.push_back(h.f.home.folder(std::string("Library/Caches/") + name, FixtureHome::kMiB, 30));
        h.paths.push_back(h.f.home.folder("Library/Logs/Editor", FixtureHome::kMiB, 45));
        h.paths.push_back(h.f.home.cargoTarget("code/rusty/target", 30 * FixtureHome::kMiB));
        h.countFiles();
    };
    auto planned = [](const ScanCandidate& c) {
        return c.selection.has_value() || c.category == ScanCategory::caches || c.category == ScanCategory::logs;
    };

    // How many calls a whole run makes, the call of its first move, and the
    // calls on the Cargo folder (its old build copies gathered and moved).
    long total = 0, firstMove = 0, cargoFirst = 0, cargoLast = 0;
    {
        CutOffHome h;
        layOut(h);
        const CleanupPlan plan = h.plan(planned);
        ASSERT_EQ(plan.items.size(), h.paths.size());
        const std::string target = h.paths.back() + "/";
        const std::string counted = h.f.storeFolder.root() + "/calls";
        ASSERT_EQ(runInChild([&] {
                      long calls = 0, moved = 0, first = 0, last = 0;
                      {
                          CutOffKillAtCall counter(0, [&](long call, Op operation, const std::string& path) {
                              const bool inCargo = path.starts_with(target);
                              const bool isItem = std::find(h.paths.begin(), h.paths.end(), path) != h.paths.end();
                              if (!moved && operation == Op::rename && (isItem || inCargo)) moved = call;
                              if (inCargo) {
                                  if (!first) first = call;
                                  last = call;
                              }
                          });
                          h.runJournaled(plan);
                          calls = counter.calls();
                      }
                      std::ofstream(counted) << calls << ' ' << moved << ' ' << first << ' ' << last;
                      return 0;
                  }),
                  0);
        std::ifstream(counted) >> total >> firstMove >> cargoFirst >> cargoLast;
        ASSERT_GT(total, 100);
        ASSERT_GT(firstMove, 0);
        ASSERT_GT(cargoLast, cargoFirst);
    }

    std::mt19937 random(128);
    int killed = 0, beforeFirstMove = 0, duringCargo = 0, everyMovedInReceipt = 0, orphanRecords = 0;
    std::int64_t filesLost = 0, strandedFiles = 0;
    for (int run = 0; run < 30; ++run) {
        const long at = std::uniform_int_distribution<long>(1, total)(random);
        const std::string label = "kill at call " + std::to_string(at) + " of " + std::to_string(total);
        CutOffHome h;
        layOut(h);
        const CleanupPlan plan = h.plan(planned);
        const int code = runInChild([&] {
            CutOffKillAtCall kill(at);
            h.runJournaled(plan);
            return 0;
        });
        if (code == kKilled) ++killed;
        if (at <= firstMove) ++beforeFirstMove;
        if (at >= cargoFirst && at <= cargoLast) ++duringCargo;
        h.restart();
        const CutOffHome::Recovered r = h.expectRecovered(label);
        if (r.movedOutsideReceipt == 0) ++everyMovedInReceipt;
        orphanRecords += r.orphanRecords;
        strandedFiles += r.strandedFiles;
        filesLost += h.expectUndone(r.receipt, label);
    }
    std::cout << "30 random kills (" << killed << " killed, at calls 1 to " << total << "; "
              << beforeFirstMove << " before the first move at call " << firstMove << ", " << duringCargo
              << " during the Cargo folder's old build copies at calls " << cargoFirst << " to " << cargoLast
              << "): " << filesLost << " files lost, " << everyMovedInReceipt
              << " of 30 runs with every moved item in its receipt, " << orphanRecords << " orphan info records, "
              << strandedFiles << " stranded build copies\n";
    EXPECT_EQ(killed, 30);
    EXPECT_EQ(filesLost, 0);
    EXPECT_EQ(everyMovedInReceipt, 30);
    EXPECT_EQ(orphanRecords, 0);
    EXPECT_EQ(strandedFiles, 0);
}

}  // namespace
}  // namespace dravik::test

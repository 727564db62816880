// A cleanup run by the real model in a child process, killed with SIGKILL at
// a chosen step of one item's move (through the fault seam), then the next
// start of the model on the same home and stores: whatever went to the Trash
// is in the receipt, nothing else is, the Trash keeps no record of ours
// without its item, no old build copies stay gathered in their build folder,
// and undoing the receipt brings every file back.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <random>

#include "ChildProcess.h"
#include "FaultFs.h"
#include "FixtureModel.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/HistoryStore.h"
#include "core/CleanupPlanner.h"
#include "core/FileInspection.h"
#include "core/FileSystemScanner.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/DeveloperToolScanner.h"
#include "platform/DirectoryHandle.h"
#include "platform/RelativeFileOperations.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

using Op = fault::Operation;

constexpr const char* kStopped = "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.";
constexpr const char* kNotReached = "Dravik stopped before this item was moved.";
constexpr int kKilled = 128 + SIGKILL;

// Kills the process right before the `nth` `operation` on `path`.
void killOnNth(FaultFs& faults, Op operation, const std::string& path, int nth) {
    if (nth <= 1) {
        faults.before(operation, path, [] { std::raise(SIGKILL); });
        return;
    }
    faults.before(operation, path, [&faults, operation, path, nth] { killOnNth(faults, operation, path, nth - 1); });
}

// Kills the process right before the `at`th call of the fault seam, whatever
// it is; counts the calls when `at` is 0.
class CutOffKillAtCall final : public fault::Injector {
public:
    explicit CutOffKillAtCall(long at) : m_at(at) { fault::install(this); }
    ~CutOffKillAtCall() override { fault::install(nullptr); }
    int before(Op, const std::string&) override {
        if (++m_calls == m_at) std::raise(SIGKILL);
        return 0;
    }
    long calls() const { return m_calls; }

private:
    long m_at;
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
                CleanupJournal journal = CleanupJournal::cleanup(record);
                journal.pendingMove = pending;
                store.saveJournal(journal);
            });
    }

    // The next start, after the kill.
    TessikModel& restart() {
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

    // What every start after a kill must show; returns the cut-off receipt
    // (none when the run was killed before its first journal: then nothing
    // had changed).
    CleanupRecord expectRecovered(const std::string& label) {
        TessikModel& m = f.model();
        EXPECT_FALSE(pathExistsNoFollow(journalPath())) << label;
        CleanupRecord receipt;
        if (m.receipts().history()->empty()) {
            EXPECT_EQ(m.navigation().notice().value(), std::nullopt) << label;
        } else {
            EXPECT_EQ(m.navigation().notice().value(), std::optional<std::string>(kStopped)) << label;
            receipt = m.receipts().history()->front();
        }
        // The receipt holds an item exactly when it is in the Trash.
        std::set<std::string> inReceipt;
        for (const RecoveryItem& row : receipt.recoveryItems) {
            inReceipt.insert(row.mergesInto.value_or(row.originalPath));
            EXPECT_TRUE(pathExistsNoFollow(row.recoveryPath)) << label << ": " << row.displayName;
        }
        for (const std::string& p : paths) {
            if (inReceipt.count(p)) continue;
            EXPECT_TRUE(pathExistsNoFollow(p)) << label << ": " << p << " is neither in place nor in the receipt";
        }
        const auto files = cutOffNamesIn(trashFiles());
        EXPECT_EQ(files.size(), receipt.recoveryItems.size()) << label;
        // Every record has its item and every item its record.
        for (const std::string& record : cutOffNamesIn(trashInfo())) {
            const std::string name = record.substr(0, record.size() - std::string(".trashinfo").size());
            EXPECT_TRUE(pathExistsNoFollow(trashFiles() + "/" + name)) << label << ": orphan record " << record;
        }
        for (const std::string& name : files)
            EXPECT_TRUE(pathExistsNoFollow(trashInfo() + "/" + name + ".trashinfo")) << label << ": " << name;
        // No old build copies stay gathered in a build folder.
        for (const std::string& p : paths)
            for (const std::string& name : cutOffNamesIn(p))
                EXPECT_FALSE(BuildCopyMover::isCarrierName(name)) << label << ": " << p << "/" << name;
        return receipt;
    }

    // Undoes the whole receipt: every file is back where it was.
    void expectUndone(const CleanupRecord& receipt, const std::string& label) {
        if (!receipt.recoveryItems.empty()) {
            f.model().trash().restore(receipt);
            f.settle();
        }
        EXPECT_EQ(f.model().navigation().errorMessage().value(), std::nullopt) << label;
        for (const std::string& p : paths) {
            ASSERT_TRUE(pathExistsNoFollow(p)) << label << ": " << p;
            EXPECT_EQ(FileInspection::metrics(p).itemCount, fileCounts[p]) << label << ": " << p;
        }
        EXPECT_TRUE(cutOffNamesIn(trashFiles()).empty()) << label;
    }

    FixtureModel f;
    TessikModel::VolumeServices services;
    std::vector<std::string> paths;
    std::map<std::string, std::int64_t> fileCounts;
};

// Where a child dies: right before the `nth` `operation` on the journal,
// on the Trash record of the cut item, on the item itself or on a path
// inside it.
struct Cut {
    enum class At { journal, record, item, inside };
    const char* name;
    Op operation;
    At at;
    int nth;
    bool moved;  // whether the cut item reached the Trash
    std::string inside = {};

    void arm(FaultFs& faults, CutOffHome& h, const std::string& item, const std::string& trashName) const {
        const std::string path = at == At::journal  ? h.journalPath()
                                 : at == At::record ? h.trashInfo() + "/" + trashName + ".trashinfo"
                                 : at == At::item   ? item
                                                    : item + "/" + inside;
        killOnNth(faults, operation, path, nth);
    }
};

// Three caches; the cut is around the move of the plan's second item, whose
// journal writes are the third (named ahead) and the fourth (marked).
TEST(CleanupCutOff, EveryCutAroundOneItemsMoveIsRecoveredIntoTheReceipt) {
    using At = Cut::At;
    const std::vector<Cut> cuts = {
        {"before the journal names it", Op::write, At::journal, 3, false},
        {"between the journal and the Trash record", Op::create, At::record, 1, false},
        {"with the Trash record claimed but empty", Op::write, At::record, 1, false},
        {"between the Trash record and the rename", Op::rename, At::item, 1, false},
        {"between the rename and the journal's mark", Op::write, At::journal, 4, true},
    };
    for (const Cut& cut : cuts) {
        CutOffHome h;
        for (const char* name : {"com.alpha", "com.beta", "com.gamma"})
            h.paths.push_back(h.f.home.folder(std::string("Library/Caches/") + name, 2 * FixtureHome::kMiB, 30));
        h.countFiles();
        const CleanupPlan plan = h.plan(
            [&](const ScanCandidate& c) { return std::find(h.paths.begin(), h.paths.end(), c.path) != h.paths.end(); });
        ASSERT_EQ(plan.items.size(), 3u) << cut.name;
        // The second item of the plan, so that one moved before it.
        const std::string cutItem = plan.items[1].path;
        const std::string cutName = cutItem.substr(cutItem.find_last_of('/') + 1);
        const int code =
            h.runInChildUntilKilled(plan, [&](FaultFs& x) { cut.arm(x, h, cutItem, cutName); });
        ASSERT_EQ(code, kKilled) << cut.name;

        h.restart();
        const CleanupRecord receipt = h.expectRecovered(cut.name);
        const bool cutInReceipt = std::any_of(receipt.recoveryItems.begin(), receipt.recoveryItems.end(),
                                               [&](const RecoveryItem& r) { return r.originalPath == cutItem; });
        EXPECT_EQ(cutInReceipt, cut.moved) << cut.name;
        EXPECT_EQ(pathExistsNoFollow(cutItem), !cut.moved) << cut.name;
        const auto cutRows = std::count_if(receipt.failures.begin(), receipt.failures.end(),
                                            [&](const CleanupFailure& f) { return f.displayName == cutName; });
        EXPECT_EQ(cutRows, cut.moved ? 0 : 1) << cut.name;
        for (const CleanupFailure& row : receipt.failures) EXPECT_EQ(row.reason, kNotReached) << cut.name;
        h.expectUndone(receipt, cut.name);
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
        const CleanupRecord receipt = h.expectRecovered(cut.name);
        ASSERT_EQ(receipt.recoveryItems.size(), cut.moved ? 1u : 0u) << cut.name;
        if (m.receipts().history()->empty()) {
            EXPECT_EQ(cut.name, std::string("before the journal names the build folder"));
        } else if (cut.moved) {
            EXPECT_EQ(receipt.recoveryItems[0].mergesInto, target) << cut.name;
            EXPECT_TRUE(receipt.failures.empty()) << cut.name;
        } else {
            ASSERT_EQ(receipt.failures.size(), 1u) << cut.name;
            EXPECT_EQ(receipt.failures[0].reason, kNotReached) << cut.name;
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
// killed at a random call of the fault seam (any file operation of the run),
// 30 times with a fixed seed; each next start must leave every moved item in
// its receipt, no record of ours without its item, no gathered copies, and
// an undo that brings every file back.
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

    // How many calls a whole run makes.
    long total = 0;
    {
        CutOffHome h;
        layOut(h);
        const CleanupPlan plan = h.plan(planned);
        ASSERT_EQ(plan.items.size(), h.paths.size());
        const std::string counted = h.f.storeFolder.root() + "/calls";
        ASSERT_EQ(runInChild([&] {
                      long calls = 0;
                      {
                          CutOffKillAtCall counter(0);
                          h.services.executor->execute(plan, Uuid::random(), {});
                          calls = counter.calls();
                      }
                      std::ofstream(counted) << calls;
                      return 0;
                  }),
                  0);
        std::ifstream(counted) >> total;
        ASSERT_GT(total, 100);
    }

    std::mt19937 random(128);
    int killed = 0, recovered = 0;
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
        h.restart();
        const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        const CleanupRecord receipt = h.expectRecovered(label);
        h.expectUndone(receipt, label);
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore)
            ++recovered;
    }
    std::cout << "30 random kills: " << killed << " killed mid-run, " << recovered
              << " of 30 recovered with every moved item in its receipt, no orphan record, no gathered copies and "
                 "every file back after undo\n";
    EXPECT_EQ(recovered, 30);
}

}  // namespace
}  // namespace dravik::test

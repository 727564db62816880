/*
 * Tests a whole disk scan from the saved map it shows first to the files it leaves behind. A scan
 * runs on its own thread and hands snapshots to a stream: a preview if one is saved, live
 * progress, then the result. The checkpoint and the finished map on disk, together with the change
 * journal, decide which branches the next scan reads again. The first half scripts branch sizes
 * through a fake volume; the second scans real folders and records which ones were opened. Faults,
 * kills and cancellation check what remains on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ChildReport.h"
#include "CountingDirectorySource.h"
#include "FaultFs.h"
#include "ManualClock.h"
#include "MountNamespace.h"
#include "PersistenceFixtures.h"
#include "ScanTestSupport.h"
#include "ScriptedChangeJournal.h"
#include "TempTree.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/StableToken.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/WholeDiskScanner.h"
#include "platform/PosixError.h"
#include "platform/linux/FanotifyChangeJournal.h"

namespace dravik {
namespace {

using Provenance = DiskMapSnapshotProvenance;
using ScanResult = NativeDiskUsageScanner::ScanResult;

const Date kStart = Date::since1970(1'800'000'000);

std::vector<DiskMapInventorySnapshot> drain(DiskMapSnapshotStream& stream) {
    // next() blocks until a snapshot arrives and returns nothing once the stream has ended, so
    // draining also waits for the scan to finish.
    std::vector<DiskMapInventorySnapshot> out;
    while (auto s = stream.next()) out.push_back(std::move(*s));
    return out;
}

std::vector<Provenance> provenances(const std::vector<DiskMapInventorySnapshot>& snapshots) {
    std::vector<Provenance> out;
    for (const auto& s : snapshots) out.push_back(s.provenance);
    return out;
}

// A volume "/vol" of three branches whose sizes the test sets, scanned by a
// fake that reports progress once and finishes every branch it is given.
class FakeVolume {
public:
    test::TempTree tree;
    // Time moves only when a test advances it, so saved start and capture dates can be compared
    // exactly, such as kStart + 60 for a second scan.
    test::ManualClock clock{kStart};
    test::ScriptedChangeJournal journal;
    NativeDiskUsageScanner::ScanPlan plan = test::planOf("/vol", {"/vol/a", "/vol/b", "/vol/c"});
    std::map<std::string, std::int64_t> sizes{{"/vol/a", 100}, {"/vol/b", 200}, {"/vol/c", 300}};
    std::map<std::string, std::int64_t> shared;  // externally shared bytes per branch
    DiskMapAccessLevel access = DiskMapAccessLevel::full;
    // Stands for which folder is found at a path. Changing an entry between scans makes the saved
    // state of that branch unusable, and the branch is read again.
    std::map<std::string, DiskMapFolderIdentity> identities{
        {"/vol/a", {1, 1}}, {"/vol/b", {2, 2}}, {"/vol/c", {3, 3}}};
    // Runs inside the fake scan after its progress report (e.g. to cancel).
    std::function<void(const DiskScanCancellation&)> duringScan;
    // Runs on the scan's thread while the plan is being made, so a test can hold the scan before
    // any branch is read.
    std::function<void()> duringPlanning;

    // Separates what one scan had to read from what it was given as already known. Together the
    // two sets show which branches were reused.
    struct ScanCall {
        std::vector<std::string> branches;
        std::set<std::string> startingStates;
    };

    std::string directory() const { return tree.path("support"); }
    std::vector<ScanCall> calls() const {
        // The scan thread appends to this list while the test thread may read it, so the caller
        // gets a copy made under the lock.
        std::lock_guard guard(m_mutex);
        return m_calls;
    }
    int plans() const { return m_plans.load(); }

    // The callbacks capture this object and the environment points at its clock and journal, so
    // the volume must outlive any stream made from it. Declaring the stream after the volume in a
    // test ensures that.
    DiskMapScanEnvironment environment() {
        DiskMapScanEnvironment env(std::make_shared<const NativeDiskUsageScanner>(test::volumeScanner()), journal);
        env.cacheDirectory = directory();
        env.clock = &clock;
        env.volumeIdentity = [](const std::string&) { return std::string("VOL"); };
        env.volumeName = [](const std::string&) { return std::string("Volume"); };
        env.accessLevel = [this](const std::string&) { return access; };
        env.makePlan = [this](const std::string& root, int depth) {
            EXPECT_EQ(root, "/vol");
            EXPECT_EQ(depth, 4);
            ++m_plans;
            if (duringPlanning) duringPlanning();
            return plan;
        };
        // A path missing from the map has no identity, as if the folder could not be found.
        env.folderIdentity = [this](const std::string& path) -> std::optional<DiskMapFolderIdentity> {
            auto it = identities.find(path);
            if (it == identities.end()) return std::nullopt;
            return it->second;
        };
        // Records the request, reports progress with the branches half read, runs the test's hook,
        // then returns the final states. The hook therefore runs when one live report has already
        // gone out but the result doesn't exist yet.
        env.scan = [this](const NativeDiskUsageScanner::ScanPlan& p, const std::string&,
                          const std::map<std::string, DiskMapBranchProgress>& starting,
                          const std::vector<NativeDiskUsageScanner::Branch>& toScan,
                          const DiskScanCancellation& cancellation, const NativeDiskUsageScanner::ScanProgress& progress) {
            ScanCall call;
            for (const auto& b : toScan) call.branches.push_back(b.path);
            for (const auto& [path, state] : starting) call.startingStates.insert(path);
            {
                std::lock_guard guard(m_mutex);
                m_calls.push_back(call);
            }
            // Starting from the states handed in keeps reused branches in the result. With a
            // reused and b and c to scan, the map still has all three branches.
            auto states = starting;
            for (const auto& b : toScan) states[b.path] = stateOf(b.path, false);
            progress(result(p, states));
            if (duringScan) duringScan(cancellation);
            // A cancelled scan is cut off in its last branch.
            for (const auto& b : toScan)
                states[b.path] = stateOf(b.path, !cancellation.isCancelled() || b.path != toScan.back().path);
            ScanResult final = result(p, states);
            // Counts as finished only if the scan was not cancelled and each planned branch has a
            // finished state, whether read now or carried over.
            final.isFinished = !cancellation.isCancelled() && std::all_of(p.branches.begin(), p.branches.end(), [&](const auto& b) {
                return states.count(b.path) && states.at(b.path).attemptFinished;
            });
            final.isComplete = final.isFinished && final.readFailureCount == 0;
            return final;
        };
        env.domainTotals = [](const std::vector<DiskMapNode>& nodes) {
            // The total holds the number of nodes, not bytes, so a test can tell from the value 3
            // that the callback was given the three branches.
            return std::vector<StorageDomainTotal>{{StorageDomain::other, static_cast<std::int64_t>(nodes.size())}};
        };
        env.overviewKindTotals = [](const DiskMapNode& root) {
            return std::map<OverviewStorageKind, std::int64_t>{{OverviewStorageKind::system, root.size}};
        };
        return env;
    }

    // reuse is the greatest age in seconds at which a saved map may replace a scan, and notBefore
    // the earliest start date it may have. With the defaults a scan is made however fresh the
    // saved map is.
    std::vector<DiskMapInventorySnapshot> scan(double reuse = 0, std::optional<Date> notBefore = std::nullopt) {
        auto stream = WholeDiskScanner::snapshots("/vol", 4, environment(), reuse, notBefore, DiskScanPace::foreground());
        return drain(stream);
    }

    std::optional<DiskMapCheckpointRecord> checkpoint() const { return DiskMapCheckpointStore::read("VOL", directory()); }
    std::optional<DiskMapCacheRecord> cache() const { return DiskMapCacheStore::accepted("VOL", "/vol", 4, directory()); }

private:
    DiskMapBranchProgress stateOf(const std::string& path, bool finished) const {
        // An unfinished branch shows half its bytes. The first progress report of a full scan thus
        // holds 50 + 100 + 150 = 300 of 600 bytes, which tells partial and final maps apart by
        // size.
        DiskMapBranchProgress p = test::progressOf(path, finished ? sizes.at(path) : sizes.at(path) / 2, finished);
        p.rootIdentity = identities.count(path) ? std::optional(identities.at(path)) : std::nullopt;
        p.vanishedReadCount = 0;
        if (shared.count(path)) p.externallySharedBytes = shared.at(path);
        return p;
    }
    ScanResult result(const NativeDiskUsageScanner::ScanPlan& p,
                      const std::map<std::string, DiskMapBranchProgress>& states) const {
        ScanResult r;
        std::vector<DiskMapNode> nodes;
        // Branches without a state are left out of the tree instead of appearing with size 0.
        for (const auto& b : p.branches)
            if (states.count(b.path)) nodes.push_back(states.at(b.path).node);
        r.root = test::rootOver(p.rootPath, nodes);
        r.branchStates = states;
        return r;
    }

    // Mutable so that calls() can lock it from a const method.
    mutable std::mutex m_mutex;
    std::vector<ScanCall> m_calls;
    std::atomic<int> m_plans{0};
};

TEST(WholeDiskScanner, WithoutHistoryScansEverythingAndSavesTheFinishedMap) {
    FakeVolume volume;
    const auto snapshots = volume.scan();
    ASSERT_EQ(provenances(snapshots), (std::vector<Provenance>{Provenance::livePartial, Provenance::validated}));

    const auto& live = snapshots[0];
    ASSERT_TRUE(live.progress);
    // All three branches are reported half read, so bytes have been found but no folder is
    // finished.
    EXPECT_EQ(live.progress->finishedFolders, 0);
    EXPECT_EQ(live.progress->totalFolders, 3);
    EXPECT_EQ(live.progress->bytesFound, 50 + 100 + 150);
    EXPECT_FALSE(live.progress->fraction) << "no expected sizes";
    EXPECT_EQ(live.progress->pass, 1);
    EXPECT_TRUE(live.domainTotals.empty());
    EXPECT_EQ(live.scanStartedAt, kStart);
    // The journal position belongs to the scan's start. The finished map below is saved with the
    // same ID, and a later scan asks the journal for changes since it.
    EXPECT_EQ(live.validatedEventID, 1u);

    const auto& final = snapshots[1];
    EXPECT_TRUE(final.isComplete);
    EXPECT_TRUE(final.isFinished);
    EXPECT_FALSE(final.progress);
    EXPECT_EQ(final.root.size, 600);
    EXPECT_EQ(final.volumeID, "VOL");
    EXPECT_EQ(final.accessLevel, DiskMapAccessLevel::full);
    EXPECT_EQ(final.domainTotals, (std::vector<StorageDomainTotal>{{StorageDomain::other, 3}}));
    EXPECT_EQ(final.overviewKindTotals.at(OverviewStorageKind::system), 600);

    const auto cache = volume.cache();
    // Having the scan's files read back from disk checks what was really saved, not what the
    // scanner still holds in memory.
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->createdAt, final.capturedAt);
    EXPECT_EQ(cache->startedAt, kStart);
    EXPECT_EQ(cache->eventID, 1u);
    EXPECT_EQ(cache->branches.size(), 3u);
    EXPECT_EQ(cache->root, final.root);
    const auto checkpoint = volume.checkpoint();
    ASSERT_TRUE(checkpoint);
    // isTerminal says that the scan came to its own end, while isFinished() concerns the branches.
    // A cancelled scan leaves a checkpoint that isn't terminal.
    EXPECT_TRUE(checkpoint->isTerminal);
    EXPECT_TRUE(checkpoint->isFinished());
}

TEST(WholeDiskScanner, ShowsTheSavedMapFirstAndEndsEarlyOnlyOnAFreshOne) {
    FakeVolume volume;
    volume.scan();
    // Only the cache file: its preview.
    removeFile(DiskMapCheckpointStore::fileURL("VOL", volume.directory()));
    volume.clock.advance(3600);
    // The map is 3600 seconds old and up to 86400 are allowed, so the stream ends after the
    // preview.
    auto snapshots = volume.scan(86400);
    ASSERT_EQ(provenances(snapshots), std::vector<Provenance>{Provenance::cachedPreview});
    EXPECT_TRUE(snapshots[0].isComplete);
    EXPECT_TRUE(snapshots[0].isFinished);
    EXPECT_EQ(snapshots[0].capturedAt, kStart);
    EXPECT_EQ(snapshots[0].scanStartedAt, kStart);
    EXPECT_EQ(snapshots[0].root.size, 600);
    EXPECT_EQ(volume.plans(), 1) << "no plan, no file written";
    EXPECT_FALSE(volume.checkpoint());

    // A request for a map started later than the saved one scans again.
    snapshots = volume.scan(86400, kStart + 1);
    // The saved map started at kStart, one second before the date asked for. Its age alone would
    // have passed, but a map begun too early may miss changes the caller wants to see.
    EXPECT_EQ(provenances(snapshots), (std::vector<Provenance>{Provenance::cachedPreview, Provenance::livePartial,
                                                                Provenance::validated}));
    // A changed access level scans again; the terminal checkpoint (as new
    // as the cache file) is the preview now.
    volume.access = DiskMapAccessLevel::limited;
    snapshots = volume.scan(86400);
    // The preview still appears, labelled with the full access it was captured under. It just
    // doesn't count as an answer for limited access, so a progress report and a result follow.
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].provenance, Provenance::cachedPreview);
    EXPECT_EQ(snapshots[0].accessLevel, DiskMapAccessLevel::full);
    // With reuse 0 a fresh map is shown and scanned again all the same.
    EXPECT_EQ(volume.scan().size(), 3u);
}

TEST(WholeDiskScanner, ATerminalCheckpointCarryingAPreviewHasNoKnownStart) {
    FakeVolume volume;
    DiskMapCheckpointRecord saved =
        test::checkpointOf("VOL", volume.plan, {{"/vol/a", 100}, {"/vol/b", 200}, {"/vol/c", 300}}, kStart - 100);
    saved.isTerminal = true;
    // The record now holds a preview map with a capture date but no start date for it. The
    // checkpoint's own start, kStart - 100, belongs to a different scan and can't stand in.
    saved.previewRoot = saved.root;
    saved.previewCapturedAt = kStart - 90;
    ASSERT_TRUE(DiskMapCheckpointStore::save(saved, volume.directory()));
    EXPECT_EQ(provenances(volume.scan(86400)), std::vector<Provenance>{Provenance::cachedPreview});
    // Even a date earlier than both saved dates forces a scan, because an unknown start can't be
    // shown to satisfy it. The scan before this one ended at the preview, so the saved record is
    // still in place.
    EXPECT_EQ(volume.scan(86400, kStart - 1000).size(), 3u) << "too old for any date asked";
}

TEST(WholeDiskScanner, ResumesAnInterruptedScanRescanningOnlyWhatChanged) {
    FakeVolume volume;
    volume.scan();
    // A later scan, reading everything again, is cut off in branch c.
    volume.journal.setHistory(false);
    {
        std::mutex m;
        std::condition_variable cv;
        bool reported = false;
        // Holds the scan after its progress report until the cancellation reaches it, so the scan
        // can't complete before the test cancels. The wait is bounded, and a lost cancellation
        // fails the test instead of hanging it.
        volume.duringScan = [&](const DiskScanCancellation& cancellation) {
            {
                std::lock_guard guard(m);
                reported = true;
            }
            cv.notify_all();
            ASSERT_TRUE(test::eventually([&] { return cancellation.isCancelled(); }));
        };
        volume.clock.advance(60);
        // Declared after the mutex, the condition and the flag, so it is destroyed before them.
        // Its end waits for the scan thread, which uses all three through the hook.
        auto stream =
            WholeDiskScanner::snapshots("/vol", 4, volume.environment(), 0, std::nullopt, DiskScanPace::foreground());
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return reported; });
        lock.unlock();
        stream.cancel();
    }
    // Not terminal, so the next scan can resume from it: a and b are finished and c is saved half
    // read.
    ASSERT_FALSE(volume.checkpoint()->isTerminal);
    EXPECT_TRUE(volume.cache()) << "the finished map of the first scan stays";

    // Since then only b changed, and something in the cache folder.
    volume.duringScan = nullptr;
    volume.journal.setHistory(true);
    // The second event is the scanner's own saving, which lies in no branch and must not cause any
    // reading. done() closes the list of past changes.
    volume.journal.script({{"/vol/b/new", 0},
                           {volume.directory() + "/disk-map-progress-v1-VOL.json", 0},
                           test::ScriptedChangeJournal::done()});
    volume.clock.advance(60);
    // However young, an unfinished checkpoint shown first never ends the scan early.
    const auto snapshots = volume.scan(86400);
    ASSERT_EQ(provenances(snapshots), (std::vector<Provenance>{Provenance::cachedPreview, Provenance::livePartial,
                                                                Provenance::validated}));
    // The checkpoint carries the larger map of the first scan as its preview.
    EXPECT_EQ(snapshots[0].capturedAt, kStart);
    // The interrupted map holds 100 + 200 + 150 = 450 bytes, less than the 600 of the first scan,
    // so showing it would make the disk appear to shrink.
    EXPECT_EQ(snapshots[0].root.size, 600);
    EXPECT_FALSE(snapshots[0].scanStartedAt);
    const auto calls = volume.calls();
    ASSERT_EQ(calls.size(), 3u);
    // b is read because the journal names it and c because it was cut off. Only a is both finished
    // and unchanged, so it alone is handed over as a starting state.
    EXPECT_EQ(calls[2].branches, (std::vector<std::string>{"/vol/b", "/vol/c"}));
    EXPECT_EQ(calls[2].startingStates, std::set<std::string>{"/vol/a"});
    // Reused branches count as finished, and the fraction comes from saved sizes.
    ASSERT_TRUE(snapshots[1].progress);
    EXPECT_EQ(snapshots[1].progress->finishedFolders, 1);
    ASSERT_TRUE(snapshots[1].progress->fraction);
    EXPECT_NEAR(*snapshots[1].progress->fraction, 1.0 / 3, 1e-5);
    EXPECT_EQ(snapshots[2].root.size, 600);
    // The question to the journal starts at the saved event ID, so changes made between the two
    // scans are included.
    EXPECT_EQ(volume.journal.requests().back().since, 1u);
    EXPECT_EQ(volume.journal.requests().back().root, "/vol");
}

TEST(WholeDiskScanner, WithoutAnAnswerFromTheJournalEverythingIsScannedAgain) {
    FakeVolume volume;
    volume.scan();
    volume.journal.setHistory(false);
    volume.clock.advance(60);
    const auto snapshots = volume.scan();
    EXPECT_EQ(snapshots.front().provenance, Provenance::cachedPreview);
    // Without history nothing proves that a saved branch is still current. The old map serves as
    // the preview, but none of its branches is carried over.
    EXPECT_EQ(volume.calls().back().branches.size(), 3u);
    EXPECT_TRUE(volume.calls().back().startingStates.empty());
}

TEST(WholeDiskScanner, RunsASecondFullPassWhenSharedBytesMoved) {
    FakeVolume volume;
    // This first scan reads all branches together and needs one pass even with shared bytes. It
    // gives the next scan a saved amount to compare with.
    volume.shared["/vol/a"] = 5'000'000;
    volume.scan();
    volume.shared["/vol/b"] = 2'000'000;  // b now shares bytes with files outside it
    volume.journal.script({{"/vol/b", 0}, test::ScriptedChangeJournal::done()});
    volume.clock.advance(60);
    const auto snapshots = volume.scan();
    // The five are the preview, the first pass's progress, its result, the second pass's progress
    // and the final map. The first pass's result remains a live partial because another pass is
    // still to come.
    ASSERT_EQ(provenances(snapshots), (std::vector<Provenance>{Provenance::cachedPreview, Provenance::livePartial,
                                                                Provenance::livePartial, Provenance::livePartial,
                                                                Provenance::validated}));
    EXPECT_EQ(snapshots[1].progress->pass, 1);
    EXPECT_EQ(snapshots[2].progress->pass, 1) << "the first pass's result, between the passes";
    EXPECT_EQ(snapshots[2].progress->finishedFolders, 3);
    EXPECT_EQ(snapshots[3].progress->pass, 2);
    const auto calls = volume.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].branches, std::vector<std::string>{"/vol/b"});
    // The second pass reads all three branches with no starting states. Reusing a or c would keep
    // sizes worked out under the earlier sharing.
    EXPECT_EQ(calls[2].branches.size(), 3u);
    EXPECT_TRUE(calls[2].startingStates.empty());

    // Nothing moved: one pass.
    volume.clock.advance(60);
    EXPECT_EQ(volume.scan().size(), 3u);
    // Four calls in total: the first scan, the two passes of the second, and a single pass now
    // that the shared bytes match the saved ones.
    EXPECT_EQ(volume.calls().size(), 4u);
}

// A scan whose service fails ends the stream after what it delivered, with
// the reason: never as if it had finished.
TEST(WholeDiskScanner, AFailingScanEndsTheStreamWithItsReason) {
    FakeVolume failing;
    // Thrown on the scan's thread after the progress report, so exactly one snapshot is out before
    // the failure. The error has to reach the consumer through the stream rather than end the
    // process.
    failing.duringScan = [](const DiskScanCancellation&) { throw PosixError(EIO, "/vol/b"); };
    auto stream = WholeDiskScanner::snapshots("/vol", 4, failing.environment(), 0, std::nullopt, DiskScanPace::foreground());
    EXPECT_EQ(provenances(drain(stream)), std::vector<Provenance>{Provenance::livePartial});
    // Read after draining, when the stream has ended. The reason names the path and the system's
    // text for the error.
    EXPECT_EQ(stream.failure(), "/vol/b: Input/output error");

    FakeVolume fine;
    auto finished = WholeDiskScanner::snapshots("/vol", 4, fine.environment(), 0, std::nullopt, DiskScanPace::foreground());
    EXPECT_EQ(provenances(drain(finished)).back(), Provenance::validated);
    EXPECT_EQ(finished.failure(), std::nullopt);
}

TEST(WholeDiskScanner, CancellingBeforeTheScanWritesNothing) {
    FakeVolume volume;
    std::mutex m;
    std::condition_variable cv;
    bool planning = false, cancelled = false;
    // Stops the scan thread inside planning until the test has cancelled. Without this handshake
    // the scan could reach its first branch before the cancellation and write a checkpoint.
    volume.duringPlanning = [&] {
        std::unique_lock lock(m);
        planning = true;
        cv.notify_all();
        cv.wait(lock, [&] { return cancelled; });
    };
    {
        auto stream =
            WholeDiskScanner::snapshots("/vol", 4, volume.environment(), 0, std::nullopt, DiskScanPace::background());
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return planning; });
            // Cancelled while the lock is held and before the flag is set, so the planner can't
            // leave its wait until the cancellation is in effect.
            stream.cancel();
            cancelled = true;
            cv.notify_all();
        }
        // A cancelled stream ends without a snapshot, not even a partial one.
        EXPECT_FALSE(stream.next());
    }  // the stream's end waits for the scan thread
    EXPECT_TRUE(volume.calls().empty());
    EXPECT_FALSE(volume.checkpoint());
    EXPECT_FALSE(volume.cache());
}

TEST(WholeDiskScanner, CancellingDuringTheScanLeavesOneResumableCheckpointAndNoFinalMap) {
    FakeVolume volume;
    std::vector<DiskMapInventorySnapshot> seen;
    {
        std::atomic<bool> reported{false};
        volume.duringScan = [&](const DiskScanCancellation& cancellation) {
            reported = true;
            ASSERT_TRUE(test::eventually([&] { return cancellation.isCancelled(); }));
        };
        auto stream =
            WholeDiskScanner::snapshots("/vol", 4, volume.environment(), 0, std::nullopt, DiskScanPace::foreground());
        // Blocks until the live report arrives, which proves the scan has begun. The hook then
        // holds it there until the cancellation in the next line.
        seen.push_back(*stream.next());
        stream.cancel();
        EXPECT_FALSE(stream.next());
    }  // the stream's end waits for the scan to wind down
    EXPECT_EQ(seen[0].provenance, Provenance::livePartial);
    const auto checkpoint = volume.checkpoint();
    ASSERT_TRUE(checkpoint);
    EXPECT_FALSE(checkpoint->isTerminal);
    EXPECT_EQ(checkpoint->sequence, 2u) << "the first report's checkpoint, then the last state";
    // The partial tree goes into the checkpoint alone. Saving it as a finished map would let a
    // later scan take half-read sizes for the whole disk.
    EXPECT_FALSE(volume.cache());
}

// The end of a scan writes the checkpoint and the finished map, then syncs
// their folder once. A process killed at any step of that leaves files the
// next scan loads: each old or new and whole.
TEST(WholeDiskScanner, AScanKilledWhileSavingItsEndLeavesLoadableFiles) {
    // Names which of the second scan's checkpoints is expected to survive the kill: the one saved
    // with its progress report or the one saved at its end.
    enum class Saved { progress, end };
    struct Case {
        const char* name;
        fault::Operation operation;
        bool onCheckpoint;  // else the finished map's file, or their folder
        int nth;
        Saved checkpoint;
        bool newMap;
    };
    // The scan's first save is its progress report's checkpoint, with its
    // own rename and folder sync.
    const Case cases[] = {
        {"before the end's checkpoint is renamed", fault::Operation::rename, true, 2, Saved::progress, false},
        {"between the two renames", fault::Operation::rename, false, 1, Saved::end, false},
        {"before the folder's sync", fault::Operation::sync, false, 2, Saved::end, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVolume volume;
        volume.scan();
        volume.clock.advance(60);
        volume.sizes["/vol/a"] = 1000;  // the second scan's map: 1,500 bytes
        // Without a new identity the saved 100 bytes of a would be reused and the new size never
        // read. With it the total becomes 1000 + 200 + 300 = 1500.
        volume.identities["/vol/a"] = {1, 2};  // changed since: read again
        const std::string checkpointFile = DiskMapCheckpointStore::fileURL("VOL", volume.directory());
        const std::string mapFile = DiskMapCacheStore::fileURL("VOL", volume.directory());
        // A rename is matched by the name the file ends up with and a sync by the folder, so the
        // target depends on the operation.
        const std::string target =
            c.operation == fault::Operation::sync ? volume.directory() : (c.onCheckpoint ? checkpointFile : mapFile);
        // The kill needs a process of its own, or it would take the test program with it. What the
        // child wrote to disk remains for the parent to inspect.
        const int code = test::runInChild([&] {
            // Installed after the first scan, which ran in the parent, so the nth operation counts
            // within the second scan alone.
            test::FaultFs faults;
            faults.beforeNth(c.operation, target, c.nth, [] { ::kill(::getpid(), SIGKILL); });
            volume.scan();
            return 0;
        });
        // The usual way to report death by a signal as an exit code. It also proves that the
        // chosen step was reached, since a scan that ran to its end would return 0.
        ASSERT_EQ(code, 128 + SIGKILL) << "killed while saving";

        const auto checkpoint = DiskMapCheckpointStore::load("VOL", "/vol", 4, 13, volume.directory());
        ASSERT_TRUE(checkpoint);
        // Holds for all three cases: even the earliest kill comes after the second scan has saved
        // its progress checkpoint.
        EXPECT_EQ(checkpoint->generationStartedAt, kStart + 60);
        EXPECT_EQ(checkpoint->isTerminal, c.checkpoint == Saved::end);
        if (c.checkpoint == Saved::end) {
            EXPECT_EQ(checkpoint->root.size, 1500);
        }
        const auto map = volume.cache();
        ASSERT_TRUE(map);
        // A kill between the two renames leaves a new checkpoint beside the old map of 600 bytes.
        // Each file is whole by itself, but the pair need not come from the same scan.
        EXPECT_EQ(map->root.size, c.newMap ? 1500 : 600);
        EXPECT_EQ(map->startedAt, c.newMap ? kStart + 60 : kStart);

        // The next scan starts from them and saves its own end.
        volume.clock.advance(60);
        const auto next = volume.scan();
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next.front().provenance, Provenance::cachedPreview);
        EXPECT_EQ(next.back().provenance, Provenance::validated);
        // Whichever files survived, the following scan arrives at the same 1500 bytes.
        EXPECT_EQ(volume.cache()->root.size, 1500);
    }
}

TEST(WholeDiskScanner, AFinishedMapThatCannotBeWrittenLeavesTheOldOneAndStillEndsTheScan) {
    FakeVolume volume;
    volume.scan();
    volume.clock.advance(60);
    volume.sizes["/vol/a"] = 1000;
    volume.identities["/vol/a"] = {1, 2};
    const std::string before = test::fileText(DiskMapCacheStore::fileURL("VOL", volume.directory()));
    std::vector<DiskMapInventorySnapshot> snapshots;
    {
        // The block confines the fault to this scan, so the files are read normally afterwards.
        test::FaultFs faults;
        faults.fail(fault::Operation::write, DiskMapCacheStore::fileURL("VOL", volume.directory()), ENOSPC);
        snapshots = volume.scan();
    }
    ASSERT_FALSE(snapshots.empty());
    // The result is handed on from memory, so a full disk costs the saved copy but not the map the
    // consumer sees.
    EXPECT_EQ(snapshots.back().provenance, Provenance::validated);
    EXPECT_EQ(snapshots.back().root.size, 1500);
    EXPECT_EQ(test::fileText(DiskMapCacheStore::fileURL("VOL", volume.directory())), before);
    // The checkpoint was written before the map's file failed, so the new map is still on disk for
    // the next scan.
    EXPECT_TRUE(volume.checkpoint()->isTerminal);
    EXPECT_EQ(volume.checkpoint()->root.size, 1500);
}

// The folder of both files is synced once, after both renames and before
// the finished map is handed on.
TEST(WholeDiskScanner, TheEndOfAScanSyncsItsFilesFolderOnceBeforeShowingTheMap) {
    FakeVolume volume;
    volume.scan();
    volume.clock.advance(60);
    const std::string folder = volume.directory();
    // Installed after the first scan, so the log covers the file operations of the second alone.
    test::FaultFs faults;
    auto stream = WholeDiskScanner::snapshots("/vol", 4, volume.environment(), 0, std::nullopt,
                                              DiskScanPace::foreground());
    std::vector<std::string> steps;
    while (auto s = stream.next()) {
        if (s->provenance != Provenance::validated) continue;
        // The log is read the moment the final snapshot is received. A sync made after the
        // handover could still be missing here, which is how the order is checked.
        for (const auto& line : faults.log())
            if (line.rfind("rename ", 0) == 0 || line == "sync " + folder) steps.push_back(line);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "rename " + DiskMapCheckpointStore::fileURL("VOL", folder),  // the progress report's
                         "sync " + folder,
                         "rename " + DiskMapCheckpointStore::fileURL("VOL", folder),
                         "rename " + DiskMapCacheStore::fileURL("VOL", folder),
                         "sync " + folder,
                     }));
}

TEST(WholeDiskScanner, ASlowConsumerGetsOnlyTheNewestFourSnapshots) {
    auto cancellation = std::make_shared<DiskScanCancellation>();
    DiskMapSnapshotStream::Channel channel(cancellation);
    for (int i = 0; i < 10; ++i) {
        DiskMapInventorySnapshot s;
        // The failure count serves as a serial number to recognise the snapshots by.
        s.readFailureCount = i;
        channel.yield(std::move(s));
    }
    channel.finish();
    channel.yield(DiskMapInventorySnapshot());  // after the end: dropped
    std::vector<int> delivered;
    while (auto s = channel.next()) delivered.push_back(s->readFailureCount);
    // Ten snapshots meet a buffer of four with nobody reading, so 0 to 5 are pushed out by newer
    // ones. The producer doesn't wait for a slow reader, and the latest state is kept.
    EXPECT_EQ(delivered, (std::vector<int>{6, 7, 8, 9}));
    EXPECT_TRUE(cancellation->isCancelled()) << "the stream's end cancels the scan";
}

TEST(WholeDiskScanner, FoldersWithoutAVolumeIdentityGetMapsOfTheirOwn) {
    FakeVolume volume;
    auto env = volume.environment();
    // Replaces one callback and leaves the rest of the fake environment as it was.
    env.volumeIdentity = [](const std::string&) { return std::string(StorageVolumeIdentity::kHomeVolume); };
    auto stream = WholeDiskScanner::snapshots("/vol", 4, env, 0, std::nullopt, DiskScanPace::foreground());
    const auto snapshots = drain(stream);
    // The fallback identity is the same for any folder without one, so the scanned path is
    // appended. Otherwise the maps of two such folders would share a file.
    EXPECT_EQ(snapshots.back().volumeID, "home-volume:/vol");
    EXPECT_TRUE(DiskMapCacheStore::accepted("home-volume:/vol", "/vol", 4, volume.directory()));
}

// --- on a real folder tree

class RealTreeScan : public ::testing::Test {
protected:
    test::TempTree tree;
    CountingDirectorySource source;
    test::ScriptedChangeJournal journal;
    // Built from the tree, so it has to be declared after it: members are initialized in the order
    // of declaration.
    std::string root = tree.makeDir("vol");

    void SetUp() override { populate(); }
    // Gives each branch 8192 + 4096 bytes in two folders. It is separate from SetUp because the
    // test on its own file system has to fill the root a second time.
    void populate() {
        for (const char* branch : {"a", "b", "c"}) {
            tree.makeAllocatedFile(std::string("vol/") + branch + "/one", 8192);
            tree.makeAllocatedFile(std::string("vol/") + branch + "/sub/two", 4096);
        }
    }
    DiskMapScanEnvironment environment(const ChangeJournal& history) {
        // The real scanner runs here, on a directory source that notes the folders it opens.
        DiskMapScanEnvironment env(std::make_shared<const NativeDiskUsageScanner>(test::volumeScanner(source)), history);
        env.cacheDirectory = tree.path("support");
        env.volumeIdentity = [](const std::string&) { return std::string("TREE"); };
        return env;
    }
    std::vector<DiskMapInventorySnapshot> scan() { return scan(journal); }
    std::vector<DiskMapInventorySnapshot> scan(const ChangeJournal& history) {
        auto stream =
            WholeDiskScanner::snapshots(root, 4, environment(history), 0, std::nullopt, DiskScanPace::foreground());
        return drain(stream);
    }
    // The folders of the branches that the last scan opened.
    std::set<std::string> branchFoldersOpened() {
        std::set<std::string> opened;
        // takeOpened() also empties the record, so a test calls it just before a scan to forget
        // earlier reads. The root itself is left out, as it lies in no branch and has to be listed
        // to find them.
        for (const auto& path : source.takeOpened())
            for (const char* branch : {"/a", "/b", "/c"})
                if (path.starts_with(root + branch)) opened.insert(path);
        return opened;
    }
};

TEST_F(RealTreeScan, FirstScanThenPreviewThenResumeOfTheChangedBranch) {
    auto snapshots = scan();
    ASSERT_FALSE(snapshots.empty());
    const auto first = snapshots.back();
    EXPECT_EQ(first.provenance, Provenance::validated);
    // A lower bound, because the file system may allocate more than was asked for and folders can
    // take space themselves.
    EXPECT_GE(first.root.size, 3 * (8192 + 4096));
    ASSERT_TRUE(DiskMapCacheStore::accepted("TREE", root, 4, tree.path("support")));
    EXPECT_EQ(DiskMapCheckpointStore::fileURL("TREE", tree.path("support")),
              tree.path("support") + "/disk-map-progress-v1-TREE-" + stableToken("TREE") + ".json");

    snapshots = scan();
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots.front().provenance, Provenance::cachedPreview);
    EXPECT_EQ(snapshots.front().root, first.root);
    EXPECT_EQ(snapshots.back().provenance, Provenance::validated);

    // Branch b gains a file; the history names it (and the cache folder).
    tree.makeAllocatedFile("vol/b/three", 65536);
    journal.script({{root + "/b", 0}, {tree.path("support"), 0}, test::ScriptedChangeJournal::done()});
    // Forgets what the two scans before this one opened, so that the next check sees the resumed
    // scan alone.
    source.takeOpened();
    snapshots = scan();
    EXPECT_EQ(branchFoldersOpened(), (std::set<std::string>{root + "/b", root + "/b/sub"})) << "only the changed branch";
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots.back().provenance, Provenance::validated);
    // The preview's size plus the new file: a and c come from the saved state and b is read
    // afresh, yet the total covers all three.
    EXPECT_GE(snapshots.back().root.size, first.root.size + 65536);
}

TEST_F(RealTreeScan, RepeatsOfAFolderReadItsBranchOnceAndAFullJournalReadsThemAll) {
    scan();
    // A busy folder, named again and again.
    std::vector<test::ScriptedChangeJournal::Event> repeats(500, {root + "/b/sub", 0});
    repeats.push_back(test::ScriptedChangeJournal::done());
    // All 500 events name b/sub, yet the unit of rereading is the branch, so b itself is opened
    // along with it and the other two stay untouched.
    journal.script(repeats);
    source.takeOpened();
    auto snapshots = scan();
    EXPECT_EQ(branchFoldersOpened(), (std::set<std::string>{root + "/b", root + "/b/sub"}));
    EXPECT_EQ(snapshots.back().provenance, Provenance::validated);

    // A journal past its memory names the whole root as changed.
    journal.script({{root, ChangeJournal::kMustScanSubDirs}, test::ScriptedChangeJournal::done()});
    source.takeOpened();
    snapshots = scan();
    // The flag tells the scanner that details were lost below the named folder. As that folder is
    // the root, no saved branch can be relied on.
    EXPECT_EQ(branchFoldersOpened(), (std::set<std::string>{root + "/a", root + "/a/sub", root + "/b", root + "/b/sub",
                                                            root + "/c", root + "/c/sub"}))
        << "every branch read again";
    EXPECT_EQ(snapshots.back().provenance, Provenance::validated);
}

TEST_F(RealTreeScan, AFolderMovedToAnotherBranchIsMappedWhereItIsNow) {
    scan();
    // A move is a change of both parents, as the journal reports it.
    std::filesystem::rename(root + "/b/sub", root + "/c/moved");
    journal.script({{root + "/b", 0}, {root + "/c", 0}, test::ScriptedChangeJournal::done()});
    // Copies the tree out of the temporary list of snapshots, so the node pointers taken from it
    // below stay valid.
    const auto moved = scan().back().root;
    ASSERT_NE(moved.node(root + "/c/moved"), nullptr);
    EXPECT_GE(moved.node(root + "/c/moved")->size, 4096);
    // The old path disappears because b is read again too. With c alone reread, the folder would
    // be counted in both branches.
    EXPECT_EQ(moved.node(root + "/b/sub"), nullptr);

    // Later changes in the moved folder are named by its new path.
    tree.makeAllocatedFile("vol/c/moved/later", 65536);
    journal.script({{root + "/c/moved", 0}, test::ScriptedChangeJournal::done()});
    source.takeOpened();
    const auto later = scan().back().root;
    // The change lies in c/moved, so the whole of c is read, including its untouched sub. Nothing
    // in b is opened, although the folder once lived there.
    EXPECT_EQ(branchFoldersOpened(), (std::set<std::string>{root + "/c", root + "/c/moved", root + "/c/sub"}));
    EXPECT_GE(later.node(root + "/c/moved")->size, 4096 + 65536);
}

TEST_F(RealTreeScan, ResumesOnlyTheChangedBranchWithTheSystemsHistory) {
    // An exit code of its own lets the parent tell a refused journal, which skips the test, from a
    // failed check.
    constexpr int kJournalRefused = 78;
    // The checks run in a child process, where a failed expectation would not reach this test. The
    // report lies beside the root, not below it, so the file system mounted there doesn't hide it.
    test::ChildReport report(tree.path("report"));
    // On a file system of its own, whose history holds only the test's changes.
    const int code = test::runOnOwnTmpfs(root, [&] {
        // Started before the files are created, so that the history reaches back to the beginning
        // of the first scan.
        auto history = FanotifyChangeJournal::start();
        if (!history) return kJournalRefused;
        // The new file system covers the files that SetUp made under the root, so the branches are
        // created again inside it.
        populate();
        auto snapshots = scan(*history);
        const DiskMapNode first = snapshots.back().root;
        report.check(snapshots.back().provenance == Provenance::validated, "the first scan is validated");

        source.takeOpened();
        snapshots = scan(*history);
        report.check(snapshots.front().provenance == Provenance::cachedPreview, "the saved map is shown first");
        // Compares real history with real files: the scanner's own saving goes to a folder outside
        // the root and must not show up as a change.
        report.check(branchFoldersOpened().empty(), "nothing changed, nothing read again");

        tree.makeAllocatedFile("vol/b/three", 65536);
        snapshots = scan(*history);
        report.check(branchFoldersOpened() == std::set<std::string>{root + "/b", root + "/b/sub"},
                     "only the changed branch is read again");
        report.check(snapshots.back().provenance == Provenance::validated, "the resumed scan is validated");
        report.check(snapshots.back().root.size >= first.size + 65536, "the new file is counted");

        // A folder whose path the journal found, moved to another branch,
        // and changed there afterwards.
        tree.makeAllocatedFile("vol/b/sub/more", 8192);
        // Lets the journal learn the folder under its old path before the move. Only then can a
        // later event show whether the path is looked up afresh.
        scan(*history);
        std::filesystem::rename(root + "/b/sub", root + "/c/moved");
        scan(*history);
        tree.makeAllocatedFile("vol/c/moved/later", 65536);
        source.takeOpened();
        snapshots = scan(*history);
        report.check(branchFoldersOpened() == std::set<std::string>{root + "/c", root + "/c/moved", root + "/c/sub"},
                     "the branch the folder was moved to is read again");
        const DiskMapNode* moved = snapshots.back().root.node(root + "/c/moved");
        // The folder holds its first file, the one added before the move and the one added after
        // it: 4096 + 8192 + 65536 = 77824 bytes at least.
        report.check(moved && moved->size >= 4096 + 8192 + 65536, "the moved folder with its new file");
        return report.finish();
    });
    // The refusals are handled first because both are nonzero codes, which the last check would
    // report as failures.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "no mount namespace";
    if (code == kJournalRefused) GTEST_SKIP() << "fanotify refused (needs CAP_SYS_ADMIN)";
    report.addFailures();
    EXPECT_EQ(code, 0);
}

TEST_F(RealTreeScan, AnUnreadableRootEndsWithOnePartialResult) {
    test::FaultFs faults;
    // Makes access fail for the root and all that lies below it, so the scan can't even find out
    // which branches exist.
    faults.failSubtree(root, EACCES);
    const auto snapshots = scan();
    ASSERT_FALSE(snapshots.empty());
    const auto& final = snapshots.back();
    // The scan still ends with a snapshot, but one marked as partial and unfinished, so it can't
    // pass for a map of an empty disk.
    EXPECT_EQ(final.provenance, Provenance::partialResult);
    EXPECT_FALSE(final.isFinished);
    EXPECT_GE(final.readFailureCount, 1);
    EXPECT_TRUE(final.domainTotals.empty());
    EXPECT_FALSE(DiskMapCacheStore::accepted("TREE", root, 4, tree.path("support")));
    const auto checkpoint = DiskMapCheckpointStore::read("TREE", tree.path("support"));
    ASSERT_TRUE(checkpoint);
    // Terminal here means that the scan reached its end, not that it saw everything. The planning
    // flag records that the list of branches was incomplete.
    EXPECT_TRUE(checkpoint->isTerminal);
    EXPECT_FALSE(checkpoint->planningWasComplete);
}

}  // namespace
}  // namespace dravik

/*
 * Follows a map session through its states: a start shows a map of candidates, a saved preview or
 * live snapshots may refine it, and a validated snapshot followed by the end of the source
 * finishes the scan. The tests feed snapshots by hand and pump the main-thread queue, so they
 * decide when each result arrives. They also cover when a start keeps the map on show or scans
 * again, which failures reset the session, how a refresh returns to the open folder, and how
 * changes made during a scan withhold its story and context. Results computed before a reset must
 * not be published after it.
 */
#include <gtest/gtest.h>

#include "SessionTestSupport.h"

namespace dravik {
namespace {

using Provenance = DiskMapSnapshotProvenance;
using test::dataVolume;
using test::SessionHarness;

// The total is fixed at ten folders, so progress(3, 0.3) appears in the published log as
// "progress=3/10".
DiskMapScanProgress progress(int finished, std::optional<double> fraction, int pass = 1) {
    DiskMapScanProgress p;
    p.finishedFolders = finished;
    p.totalFolders = 10;
    p.fraction = fraction;
    p.pass = pass;
    return p;
}

DiskMapInventorySnapshot live(Date capturedAt, DiskMapScanProgress p) {
    auto s = test::inventory(capturedAt, Provenance::livePartial);
    s.progress = p;
    return s;
}

// Counts the Story checkpoints a scan records.
struct StoryLog {
    std::vector<DiskMapInventorySnapshot> recorded;
    // The returned function keeps a pointer to this log, so the log has to exist whenever the scan
    // records a story.
    DiskMapSession::RecordStorageStory function() {
        return [this](const DiskMapInventorySnapshot& s, const StorageSnapshot&) { recorded.push_back(s); };
    }
};

// Runs one scan of the data volume through its states to Finished.
class MappedSession : public ::testing::Test {
protected:
    SessionHarness h;
    DiskMapSession& s = h.make();
    StoryLog story;

    // The map of candidates needs no inventory, so a test can wait for it before it yields the
    // first snapshot.
    bool candidatesMapShown() {
        return h.pumpUntil([&] { return s.presentation().value().has_value(); });
    }
    void finishScan(Date capturedAt) {
        auto finished = test::inventory(capturedAt, Provenance::validated);
        // The walk is dated to the second before the capture. Tests with changes advance the clock
        // first, which keeps this span clear of windows that have already closed.
        finished.scanStartedAt = capturedAt - 1;
        h.scans.yield(finished);
        h.scans.end();
        ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    }
};

TEST_F(MappedSession, AScanRunsFromCandidatesMapThroughSavedMapToFinished) {
    // Attached before the start, so that the log holds the order of values from "isScanning=1" on.
    test::PublishedLog log(s);
    h.start(dataVolume(), {test::candidate("/Volumes/Data/Users/cache", 5000)}, story.function());
    // Scan started: a new worker, nothing on show yet.
    EXPECT_TRUE(s.isScanning().value());
    EXPECT_TRUE(s.hasContext());
    EXPECT_FALSE(s.presentation().value());

    // Candidates map.
    ASSERT_TRUE(candidatesMapShown());
    EXPECT_FALSE(s.isRefreshingSavedMap().value());
    EXPECT_FALSE(s.isPartialResult().value());
    EXPECT_FALSE(s.lastMappedAt().value());
    ASSERT_TRUE(s.overviewSnapshot().value());
    EXPECT_EQ(s.overviewSnapshot().value()->volumeID, test::kVolumeID);

    // Refreshing saved map: stays so for the rest of the scan.
    auto preview = test::inventory(h.now() - 5000, Provenance::cachedPreview);
    // An incomplete preview shows as a partial result while the scan goes on.
    preview.isComplete = false;
    h.scans.yield(preview);
    ASSERT_TRUE(h.pumpUntil([&] { return s.isRefreshingSavedMap().value(); }));
    EXPECT_TRUE(s.isPartialResult().value());
    h.scans.yield(live(h.now(), progress(3, 0.3)));
    ASSERT_TRUE(h.pumpUntil([&] { return s.mappingProgress().value().has_value(); }));
    EXPECT_TRUE(s.isRefreshingSavedMap().value());

    // Finished.
    h.clock->advance(60);
    const Date captured = h.now();
    finishScan(captured);
    EXPECT_FALSE(s.isRefreshingSavedMap().value());
    EXPECT_FALSE(s.mappingProgress().value());
    EXPECT_EQ(s.lastMappedAt().value(), captured);
    EXPECT_FALSE(s.isPartialResult().value());
    ASSERT_NE(s.root(), nullptr);
    EXPECT_EQ(s.root()->id, "disk://root");
    // Three snapshots arrived and one story was recorded: the preview and the live one leave no
    // checkpoint.
    ASSERT_EQ(story.recorded.size(), 1u);
    EXPECT_EQ(story.recorded[0].provenance, Provenance::validated);
    EXPECT_TRUE(s.hasContext());

    const auto calls = h.scans.calls();
    ASSERT_EQ(calls.size(), 1u);
    // Nothing is known to have changed, so the first scan may reuse a saved map and has no date
    // which that map must be newer than.
    EXPECT_TRUE(calls[0].reusable);
    EXPECT_FALSE(calls[0].notBefore);
    EXPECT_EQ(calls[0].mountPath, test::kMount);
    EXPECT_EQ(calls[0].pace, DiskScanPace::foreground()) << "the feed binds the scan's pace around the source";

    // The held files are read on their own time, before or after the end.
    std::vector<std::string> lines = log.lines();
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("heldFiles="); });
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("isScanning=1"), at("isRefreshingSavedMap=1"));
    EXPECT_LT(at("isRefreshingSavedMap=1"), at("progress=3/10"));
    EXPECT_LT(at("progress=3/10"), at("lastMappedAt"));
    // The capture date is published last, so whoever reacts to it finds the other values settled.
    EXPECT_EQ(lines.back(), "lastMappedAt");
}

TEST_F(MappedSession, AMapOnShowStaysForADayAndOnlyTakesNewCandidatesMeanwhile) {
    h.start(dataVolume(), {}, story.function());
    ASSERT_TRUE(candidatesMapShown());
    const Date captured = h.now();
    finishScan(captured);
    const auto presentationBefore = s.presentation().value();
    h.settle();

    // Same volume, worker present, map young: one worker update, no scan.
    h.clock->setNow(captured + DiskMapSession::kFinishedMapLifetime - 1);
    // One second short of its lifetime the map still stands. The new candidates reach it through
    // the worker: its candidate table changes while the number of scans stays at one.
    h.start(dataVolume(), {test::candidate("/Volumes/Data/Users/x", 10)});
    h.settle();
    EXPECT_EQ(h.scans.calls().size(), 1u);
    EXPECT_FALSE(s.isScanning().value());
    EXPECT_NE(s.presentation().value()->candidatesByNodeID, presentationBefore->candidatesByNodeID);

    // A total of 0 or less is ignored, candidates included.
    test::PublishedLog log(s);
    auto empty = dataVolume();
    empty.total = 0;
    h.start(empty, {});
    h.settle();
    EXPECT_TRUE(log.lines().empty());

    // A day after the capture the map is old: a new scan that reads the volume.
    h.clock->setNow(captured + DiskMapSession::kFinishedMapLifetime);
    EXPECT_TRUE(s.finishedMapIsOld());
    // At exactly its lifetime the map is old. This start must read the volume instead of reusing a
    // saved map, and the stale mark is used up as the scan begins.
    h.start(dataVolume(), {});
    EXPECT_TRUE(s.isScanning().value());
    EXPECT_FALSE(s.finishedMapIsOld()) << "no map is old while a scan runs";
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 2; }));
    EXPECT_FALSE(h.scans.calls()[1].reusable);
    EXPECT_FALSE(s.isStale(test::kVolumeID)) << "the scan took the mark";
}

TEST_F(MappedSession, StartingAgainScansExactlyWhenTheMapCannotStand) {
    struct Case {
        const char* name;
        // Edits the session or the volume between two starts. A new name or mount path makes the
        // map unfit; other available bytes or another isInternal flag do not.
        std::function<void(DiskMapSession&, StorageVolume&)> before;
        bool scans;
    };
    const Case cases[] = {
        {"same volume", [](DiskMapSession&, StorageVolume&) {}, false},
        {"other available bytes and flags", [](DiskMapSession&, StorageVolume& v) { v.available = 1, v.isInternal = true; }, false},
        {"another name", [](DiskMapSession&, StorageVolume& v) { v.name = "Renamed"; }, true},
        {"another mount path", [](DiskMapSession&, StorageVolume& v) { v.mountPath = "/Volumes/Data 1"; }, true},
        {"invalidated outside a scan", [](DiskMapSession& s, StorageVolume&) { s.invalidate(test::kVolumeID); }, true},
        {"another volume invalidated", [](DiskMapSession& s, StorageVolume&) { s.invalidate("Other"); }, false},
    };
    for (const auto& c : cases) {
        SessionHarness h;
        auto& s = h.make();
        h.start();
        ASSERT_TRUE(h.pumpUntil([&] { return s.presentation().value().has_value(); }));
        h.scans.yield(test::inventory(h.now(), Provenance::validated));
        h.scans.end();
        ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
        auto volume = dataVolume();
        c.before(s, volume);
        h.start(volume);
        EXPECT_EQ(s.isScanning().value(), c.scans) << c.name;
        EXPECT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == (c.scans ? 2u : 1u); })) << c.name;
    }
}

TEST_F(MappedSession, AScanWithoutAnInventoryLeavesTheCandidatesMapAndNoStandingResult) {
    h.start(dataVolume(), {test::candidate("/Volumes/Data/a", 10)}, story.function());
    ASSERT_TRUE(candidatesMapShown());
    // The source ends without a snapshot. The candidates map stays on show, but the context goes,
    // and without it the next start scans instead of keeping the map.
    h.scans.end();
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    EXPECT_FALSE(s.hasContext());
    EXPECT_FALSE(s.lastMappedAt().value());
    EXPECT_TRUE(s.presentation().value());
    EXPECT_TRUE(story.recorded.empty());
    h.start();
    EXPECT_TRUE(s.isScanning().value());
}

TEST_F(MappedSession, ADisconnectedOrReplacedVolumeDropsTheMapping) {
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    auto gone = dataVolume();
    gone.isConnected = false;
    // A volume marked as disconnected resets the session within the call, with no pump needed.
    h.start(gone);
    EXPECT_FALSE(s.isScanning().value());
    EXPECT_FALSE(s.presentation().value());
    EXPECT_FALSE(s.hasContext());

    // Another volume at the mount path: the worker refuses and the scan task resets.
    h.volumeGone = true;
    h.start();
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    EXPECT_FALSE(s.hasContext());
    EXPECT_FALSE(s.presentation().value());
    // Read after the reset. If the number moved while the remaining work settles, a second reset
    // would have run.
    const auto generation = s.generation();
    h.settle();
    EXPECT_EQ(s.generation(), generation);

    // A focus of the current generation that meets the same refusal resets too.
    h.volumeGone = false;
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    // Set once the candidates map is up, so that it is the focus that meets the refusal.
    h.volumeGone = true;
    s.focus("disk://root");
    ASSERT_TRUE(h.pumpUntil([&] { return !s.hasContext(); }));
    EXPECT_FALSE(s.isScanning().value());
}

TEST_F(MappedSession, AnyOtherFailureIsLoggedAndEndsTheScanLikeAFinishedOne) {
    auto logged = [&](const std::string& message) {
        const auto entries = h.log->entries();
        return std::find(entries.begin(), entries.end(), std::pair<std::string, std::string>{"DiskMap", message}) !=
               entries.end();
    };
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    // An unreadable identity is not the same as a replaced volume: it ends the scan and is logged,
    // but the map is kept. The flag is set after the candidates map is up, so that there is
    // something to keep.
    h.identityUnreadable = true;
    h.scans.yield(test::inventory(h.now(), Provenance::validated));
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    EXPECT_TRUE(s.presentation().value()) << "the map applied before the failure stands";
    EXPECT_TRUE(logged("The storage map of /Volumes/Data stopped: the volume's identity could not be read"));

    // A focus that fails so keeps the map too, and says why.
    s.focus("disk://root");
    ASSERT_TRUE(h.pumpUntil(
        [&] { return logged("Focusing the storage map failed: the volume's identity could not be read"); }));
    EXPECT_TRUE(s.presentation().value());
}

TEST_F(MappedSession, RefreshReadsTheVolumeAndKeepsTheMappedOverview) {
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    finishScan(h.now());
    h.settle();
    const auto overview = s.overviewSnapshot().value();
    ASSERT_TRUE(overview);

    // Refresh scans although the map has just been made. It asks for a walk that may not reuse a
    // saved map, and it hands its own pace on to the source.
    s.refresh(dataVolume(), {test::candidate("/Volumes/Data/b", 10)}, StorageSnapshot{1'000'000, 400'000},
              DiskScanPace::background(), {});
    EXPECT_FALSE(s.presentation().value()) << "the old map disappears at once";
    ASSERT_TRUE(candidatesMapShown());
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 2; }));
    EXPECT_FALSE(h.scans.calls()[1].reusable);
    EXPECT_EQ(h.scans.calls()[1].pace, DiskScanPace::background());
    // A map of candidates alone never replaces the mapped Overview of the volume.
    EXPECT_EQ(s.overviewSnapshot().value(), overview);
}

TEST_F(MappedSession, RefreshKeepsTheFolderOnShowWhileItStillExists) {
    const std::string mount = test::kMount;
    const std::string users = mount + "/Users";
    const std::string deep = users + "/a/deep";
    // Builds Users/a with "other" inside and "deep" on request. "other" is in both forms, so "a"
    // still has content when "deep" is missing.
    const auto mapWith = [&](Provenance provenance, bool withDeep) {
        auto s = test::inventory(h.now(), provenance);
        std::vector<DiskMapNode> inside{
            test::folder(users + "/a/other", 40'000, {test::folder(users + "/a/other/file", 40'000)})};
        if (withDeep) inside.push_back(test::folder(deep, 60'000, {test::folder(deep + "/file", 60'000)}));
        s.root = test::folder(mount, 100'000,
                              {test::folder(users, 100'000, {test::folder(users + "/a", 100'000, std::move(inside))})});
        return s;
    };
    // An empty string stands for no map, so a wait on a path also covers the moment after a
    // refresh when nothing is on show.
    const auto shown = [&] {
        const auto& p = s.presentation().value();
        return p ? p->currentNode->path : std::string();
    };
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    h.scans.yield(mapWith(Provenance::validated, true));
    h.scans.end();
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    s.focus("usage://" + deep);
    ASSERT_TRUE(h.pumpUntil([&] { return shown() == deep; })) << shown();

    // Refresh remembers the folder in view. The partial map lacks it, so its parent opens; the
    // validated map has it and the view goes back. The remembered folder therefore has to outlast
    // the parent shown in between.
    s.refresh(dataVolume(), {}, StorageSnapshot{1'000'000, 400'000}, DiskScanPace::foreground(), {});
    h.scans.yield(mapWith(Provenance::livePartial, false));
    EXPECT_TRUE(h.pumpUntil([&] { return shown() == users + "/a"; })) << "the nearest folder mapped so far: " << shown();
    h.scans.yield(mapWith(Provenance::validated, true));
    h.scans.end();
    EXPECT_TRUE(h.pumpUntil([&] { return shown() == deep; })) << "back in the folder once it is mapped: " << shown();
    // Each refresh below after the scan before it ended: an end it had not
    // read yet would end the next one instead.
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));

    // Gone from the disk: the map opens at the nearest folder left.
    s.refresh(dataVolume(), {}, StorageSnapshot{1'000'000, 400'000}, DiskScanPace::foreground(), {});
    h.scans.yield(mapWith(Provenance::validated, false));
    h.scans.end();
    EXPECT_TRUE(h.pumpUntil([&] { return shown() == users + "/a"; })) << shown();
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));

    // Whatever the person opens during the refresh stands.
    s.refresh(dataVolume(), {}, StorageSnapshot{1'000'000, 400'000}, DiskScanPace::foreground(), {});
    h.scans.yield(mapWith(Provenance::livePartial, false));
    ASSERT_TRUE(h.pumpUntil([&] { return shown() == users + "/a"; }));
    // Opening a folder by hand ends the return: the final map holds the remembered folder, yet the
    // view stays at Users.
    s.focus("usage://" + users);
    ASSERT_TRUE(h.pumpUntil([&] { return shown() == users; }));
    h.scans.yield(mapWith(Provenance::validated, true));
    h.scans.end();
    // The path is already right at this point, so a wait on it would pass before the last map
    // arrived.
    h.settle();
    EXPECT_EQ(shown(), users);
}

// The focus's result and a later update that reuses the focused
// presentation reach the main thread in the other order: the later one is
// applied first, the focus is then dropped as older, and the folder must
// still be on show.
TEST_F(MappedSession, AFocusOvertakenByALaterUpdateStillShowsItsFolder) {
    const std::string users = std::string(test::kMount) + "/Users";
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    auto mapped = test::inventory(h.now(), Provenance::validated);
    mapped.root = test::folder(test::kMount, 100'000,
                               {test::folder(users, 100'000, {test::folder(users + "/file", 100'000)})});
    h.scans.yield(mapped);
    h.scans.end();
    // Empties the main-thread queue, so that the counts below belong to the focus and the update
    // alone.
    h.settle();
    s.focus("usage://" + users);
    // This waits without running the queue, which keeps the focus's result pending.
    ASSERT_TRUE(test::eventually([&] { return h.executor->pendingCount() == 1; }));
    h.start();  // the map on show stays: an update with the same candidates and storage
    // With no task running, both results have been computed and lie in the queue, the focus before
    // the update.
    ASSERT_TRUE(test::eventually([&] { return h.tasks.runningCount() == 0; }));
    ASSERT_EQ(h.executor->pendingCount(), 2u);
    // Applies the update first. The focus's result that runPending then delivers is older and gets
    // dropped, so the update itself must carry the focused folder.
    ASSERT_TRUE(h.executor->runNewest());
    h.executor->runPending();
    const auto& shown = s.presentation().value();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->currentNode->path, users);
}

TEST_F(MappedSession, AScanDuringAChangeRecordsNoStoryAndScansAgainNextTime) {
    const Uuid change = s.beginChange(test::kVolumeID);
    h.start(dataVolume(), {}, story.function());
    // The window was open before the start, so the scan counts as invalidated from its first
    // moment.
    EXPECT_TRUE(s.invalidatedDuringScan());
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 1; }));
    EXPECT_FALSE(h.scans.calls()[0].reusable) << "the change marked the volume stale";
    // The mark is taken; while the window stays open no saved map is fresh.
    s.reset();
    // This scan may reuse a saved map again, because the one before used up the stale mark. The
    // open window, however, gives the distant future as the last change, and no saved map can be
    // newer than that.
    h.start(dataVolume(), {}, story.function());
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 2; }));
    EXPECT_TRUE(h.scans.calls()[1].reusable);
    EXPECT_EQ(h.scans.calls()[1].notBefore, Date::distantFuture());
    s.endChange(change);
    h.clock->advance(10);
    // The walk covers the last second, and the window closed ten seconds before its end, so the
    // two spans do not touch. The story is withheld because the change fell within the scan, and
    // the context is dropped so that the next start scans again.
    finishScan(h.now());
    EXPECT_TRUE(story.recorded.empty());
    EXPECT_FALSE(s.hasContext());
    EXPECT_FALSE(s.invalidatedDuringScan());
    EXPECT_TRUE(s.lastMappedAt().value()) << "the result is still shown";

    // A change that begins while the next scan runs has the same effect.
    h.start(dataVolume(), {}, story.function());
    ASSERT_TRUE(candidatesMapShown());
    // The window opens and closes at one instant, and that is enough to invalidate the running
    // scan.
    s.endChange(s.beginChange(test::kVolumeID));
    h.clock->advance(10);
    finishScan(h.now());
    EXPECT_TRUE(story.recorded.empty());
    EXPECT_FALSE(s.hasContext());
}

TEST_F(MappedSession, TheNotBeforeDateIsTheLaterOfTheModelsAndTheBooks) {
    const Date recorded = h.now();
    s.record({DiskMapMove{"/Volumes/Data/a", std::nullopt, 5}}, "VOL");
    // The book dates its change at `recorded` and the model answers 100 seconds later, so the
    // model's date has to win.
    s.setLastDiskChange([&](const StorageVolume&) { return std::optional(recorded + 100); });
    s.refresh(dataVolume(), {}, StorageSnapshot{1'000'000, 400'000}, DiskScanPace::foreground(), {});
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 1; }));
    EXPECT_FALSE(h.scans.calls()[0].reusable) << "refresh and the recorded move marked it stale";
    // Ending without a snapshot drops the context, so the plain start below scans again. It may
    // reuse a saved map, since the first scan used up the stale mark, and so the date comes into
    // play.
    h.scans.end();
    ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
    h.start();
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 2; }));
    EXPECT_TRUE(h.scans.calls()[1].reusable);
    EXPECT_EQ(h.scans.calls()[1].notBefore, recorded + 100);
}

TEST_F(MappedSession, TheFractionNeverFallsWithinOnePass) {
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    // After 0.5 a sent 0.4 still shows 0.5. A missing fraction shows as missing and also clears
    // the floor, so 0.45 is then shown although 0.5 came earlier. Pass 2 begins anew at 0.1.
    const struct {
        DiskMapScanProgress sent;
        std::optional<double> shown;
    } steps[] = {
        {progress(5, 0.5), 0.5},
        {progress(6, 0.4), 0.5},
        {progress(7, std::nullopt), std::nullopt},
        {progress(8, 0.45), 0.45},
        {progress(1, 0.1, 2), 0.1},  // a new pass may start lower
    };
    bool first = true;
    for (const auto& step : steps) {
        h.scans.yield(live(h.now(), step.sent));
        if (first) {
            // Candidates map to Scanning with results: a partial map, no saved map.
            ASSERT_TRUE(h.pumpUntil([&] { return s.isPartialResult().value(); }));
            EXPECT_FALSE(s.isRefreshingSavedMap().value());
            first = false;
        }
        // Waits for the folder count because it differs at each step, while the shown fraction can
        // stay the same.
        ASSERT_TRUE(h.pumpUntil([&] {
            const auto& p = s.mappingProgress().value();
            return p && p->finishedFolders == step.sent.finishedFolders;
        }));
        EXPECT_EQ(s.mappingProgress().value()->fraction, step.shown) << step.sent.finishedFolders;
        EXPECT_EQ(s.mappingProgress().value()->pass, step.sent.pass);
    }
}

TEST_F(MappedSession, LateResultsOfAnOldGenerationAreDropped) {
    h.finder.setFiles({HeldFile{42, 7, "/Volumes/Data/log", 5000, {{100, "app"}}}});
    h.finder.hold(true);
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    ASSERT_TRUE(h.pumpUntil([&] { return h.finder.searchCount() == 1 && h.scans.calls().size() == 1; }));
    // A snapshot whose progress and update are on their way to the main thread.
    h.scans.yield(live(h.now(), progress(3, 0.3)));
    // The snapshot has left the source and its result waits for the main thread, where nothing
    // runs it before the reset. That makes it late, like the answer of the held search.
    ASSERT_TRUE(test::eventually([&] { return h.scans.drained() && h.executor->pendingCount() > 0; }));
    s.reset();
    // Attached after the reset, so a line here could come from the held search or the pending
    // snapshot alone.
    test::PublishedLog log(s);
    h.finder.hold(false);  // the search answers after the reset
    h.settle();
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(s.heldFiles().value().empty());
    EXPECT_TRUE(h.scans.stopped());
}

TEST_F(MappedSession, ReleasingTheSessionStopsItsScan) {
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    ASSERT_TRUE(h.pumpUntil([&] { return h.scans.calls().size() == 1; }));
    // No reset is called: releasing the session has to stop the walk by itself.
    h.session.reset();
    EXPECT_TRUE(h.pumpUntil([&] { return h.scans.stopped(); }));
    h.settle();
}

TEST_F(MappedSession, RepeatedRequestsDuringAScanShareItAndSpaceTheHeldFileSearch) {
    h.start(dataVolume(), {}, {}, DiskScanPace::foreground());
    ASSERT_TRUE(candidatesMapShown());
    ASSERT_TRUE(h.pumpUntil([&] { return h.finder.searchCount() == 1; }));
    // The first search ran at second 0. The request at second 29 starts none and the one at second
    // 30 does, so searches are at least thirty seconds apart.
    h.clock->advance(29);
    h.start(dataVolume(), {test::candidate("/Volumes/Data/c", 1)}, {}, DiskScanPace::background());
    h.clock->advance(1);
    h.start(dataVolume(), {}, {}, DiskScanPace::background());
    ASSERT_TRUE(h.pumpUntil([&] { return h.finder.searchCount() == 2 && h.scans.calls().size() == 1; }));
    EXPECT_EQ(h.finder.searches[0], (std::set<std::uint64_t>{42}));
    ASSERT_EQ(h.scans.calls().size(), 1u);
    // The running scan keeps the pace it was started with, although both later requests ask for
    // background.
    EXPECT_EQ(h.scans.calls()[0].pace, DiskScanPace::foreground());
    EXPECT_TRUE(s.isScanning().value());
}

TEST_F(MappedSession, MovesRecordedForTheMappedVolumeEditTheMapOnShow) {
    h.start();
    ASSERT_TRUE(candidatesMapShown());
    finishScan(h.now());
    h.settle();
    ASSERT_NE(s.root(), nullptr);
    // Puts the move after the capture; at the same instant it would touch the walk's span, whose
    // bounds are included.
    h.clock->advance(5);
    s.record({DiskMapMove{"/Volumes/Data/Users", std::nullopt, 100'000}}, test::kVolumeID);
    ASSERT_TRUE(h.pumpUntil([&] { return s.root()->node(std::string("/Volumes/Data/Users")) == nullptr; }));
    EXPECT_TRUE(s.isStale(test::kVolumeID));
    EXPECT_TRUE(s.hasContext()) << "a recorded move edits the map; it does not drop it";
}

}  // namespace
}  // namespace dravik

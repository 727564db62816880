/*
 * Runs a whole model over the fixture's fakes and checks how its parts react to each other when it
 * is built, when volumes change or are switched, when a disk-change hook fires and when it is
 * released. A test prepares the fixture, calls make(), and then works through the parts directly.
 * Posted work lands only at settle(), so expectations before it cover what a call does at once,
 * and those after it cover the loads the call started. What steers construction, such as stored
 * preferences or replaced dependencies, has to be in place before make().
 */
#include <gtest/gtest.h>

#include <limits>

#include "FixtureModel.h"
#include "cleanup/StorageVolumeCatalog.h"
#include "platform/AtomicFile.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureModel::kStartupID;
constexpr const char* kDataID = FixtureModel::kDataID;

// The plan carries an ID and nothing else, which is enough for tests that ask only whether a plan
// is open and which one it is.
CleanupPlan aPlan() {
    CleanupPlan plan;
    plan.id = Uuid::random();
    return plan;
}

// A saved scan of a volume with one candidate that has its file identity.
ScanSnapshot savedScan(const StorageVolume& volume, bool withIdentity = true) {
    // Starting from the volume's own empty scan ties the snapshot to that volume, which it must
    // match to be adopted after loading.
    ScanSnapshot s = VolumeSession::emptyScan(volume);
    s.status = ScanStatus::ready;
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = volume.mountPath + "/cache";
    c.displayName = "cache";
    c.size = 5000;
    // Leaving the identity out makes a scan of the data volume unfit for adoption;
    // SavedScansThatDoNotQualifyAreDroppedSilently relies on that.
    if (withIdentity) c.fileSystemIdentity = FileSystemIdentity{7, 9};
    s.candidates.push_back(c);
    return s;
}

// A model that starts on the data volume, stored as the last one used.
TessikModel& startOnData(FixtureModel& f) {
    // The preference is stored before make(), because the model looks up its last volume when it
    // starts.
    AppPreferences p;
    p.lastVolumeID = kDataID;
    f.storePreferences(p);
    return f.make();
}

// --- Construction -------------------------------------------------------------

TEST(TessikModelCreation, OverTheRealCatalogSelectsTheStartupVolumeWithItsServices) {
    FixtureModel f;
    f.dependencies.volumeProvider = nullptr;  // the running system's volumes
    f.dependencies.volumeIdentity = nullptr;
    f.dependencies.storageAt = nullptr;
    f.dependencies.exists = nullptr;
    TessikModel& m = f.make();

    const StorageVolume& selected = m.volume().selectedVolume().value();
    EXPECT_TRUE(selected.isStartup);
    EXPECT_EQ(selected.mountPath, "/");
    // ID and mount path are joined so that one comparison covers both, together with the order and
    // the count. Other fields stay out of it, free space among them, which can change between two
    // readings of a running system.
    std::vector<std::string> listed, catalog;
    for (const auto& v : m.volume().availableVolumes().value()) listed.push_back(v.id + " " + v.mountPath);
    for (const auto& v : StorageVolumeCatalog::mountedVolumes()) catalog.push_back(v.id + " " + v.mountPath);
    EXPECT_EQ(listed, catalog);
    EXPECT_EQ(m.scan().snapshot()->status, ScanStatus::neverScanned);
    EXPECT_EQ(m.scan().snapshot()->volumeID, selected.id);
    // The startup volume has no root path in its scan or its planner, although it is mounted at
    // "/"; its scanner works from the home folder instead.
    EXPECT_EQ(m.scan().snapshot()->volumeRootPath, std::nullopt);
    // Checked fatally because the expectations below dereference the scanner and the planner.
    ASSERT_TRUE(m.volume().scanner() && m.volume().executor() && m.volume().planner());
    EXPECT_EQ(m.volume().scanner()->homeURL(), f.home.home());
    EXPECT_EQ(m.volume().scanner()->scope(), FileSystemScanScope::home());
    EXPECT_EQ(m.volume().planner()->volumeRootPath(), std::nullopt);
    EXPECT_EQ(m.volume().scanVolumeID(), selected.id);
    EXPECT_TRUE(m.volume().validateSelectedVolumeForRead());
}

TEST(TessikModelCreation, PostsTheLoadOnlyWhenAskedAndWiresTheNeighbours) {
    {
        // The inner scope ends this fixture and its model before the second one is built.
        FixtureModel f;
        f.dependencies.loadInitialState = false;
        f.make();
        EXPECT_EQ(f.executor->pendingCount(), 0u);
    }
    FixtureModel f;
    f.dependencies.loadInitialState = true;
    TessikModel& m = f.make();
    EXPECT_EQ(f.executor->pendingCount(), 1u);  // the load runs after create() returned
    f.settle();

    // Child changes reach the model's own change signal.
    const auto before = m.settings().changes().value();
    // The counter was read after settle(), so changes made by the load are already in it. Of the
    // four calls below three count: the first savings value, the speed test and the partitioning
    // state.
    f.compression->savings.set(10);
    f.compression->savings.set(10);  // repeated savings are dropped
    f.speedTest->start(FixtureModel::dataVolume());
    f.partitioning->working.set("Resizing");
    EXPECT_EQ(m.settings().changes().value(), before + 3);

    f.partitioning->onNotice("Partition added.");
    EXPECT_EQ(m.navigation().notice().value(), "Partition added.");
    EXPECT_TRUE(f.driveHealth->alertsEnabled());
    m.settings().editPreferences([](AppPreferences& p) { p.driveHealthAlerts = false; });
    EXPECT_FALSE(f.driveHealth->alertsEnabled());
    // Alerts are switched on again so that the false seen after the release comes from the model
    // going away and not from the preference.
    m.settings().editPreferences([](AppPreferences& p) { p.driveHealthAlerts = true; });

    // The fixture holds the model, so m dangles from here on and only the fixture's own objects
    // may be used.
    f.modelPointer().reset();
    EXPECT_FALSE(f.driveHealth->alertsEnabled());  // the model is gone
    // The hook is still installed after the release. This passes if the call simply returns, as no
    // navigation is left to show the notice.
    f.partitioning->onNotice("ignored");
}

// --- State writers ------------------------------------------------------------

TEST(TessikModelState, ThePlanObserverAndTheHistoryVersion) {
    FixtureModel f;
    TessikModel& m = f.make();

    // Opening a plan puts it on the sheet and clears the page it was opened from, so that page has
    // to be set after the plan. Closing the plan touches neither, which the second half shows.
    m.review().setCleanupReviewOpenedFrom(AppSection::makeRoom);
    const CleanupPlan plan = aPlan();
    m.review().setActivePlan(plan);
    EXPECT_EQ(m.review().cleanupSheetPlan().value()->id, plan.id);
    EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), std::nullopt);
    m.review().setCleanupReviewOpenedFrom(AppSection::clean);
    m.review().setActivePlan(std::nullopt);
    EXPECT_EQ(m.review().cleanupSheetPlan().value()->id, plan.id);  // the sheet goes on showing the outcome
    EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), AppSection::clean);

    // Two writes take the version to 2; setting an empty list counts as a write too.
    m.receipts().setHistory({});
    m.receipts().modifyHistory([](auto& history) { history.push_back(CleanupRecord{}); });
    EXPECT_EQ(m.receipts().historyVersion(), 2u);

    // Receipts whose version starts at its end, on the model's own parts.
    Receipts atTheEnd(m.environment(), m.volume(), m.selectedCandidates(), m.navigation(), m.activity(),
                      std::numeric_limits<std::uint64_t>::max());
    // The version is unsigned and wraps around: the largest 64-bit value plus one gives 0. That
    // still differs from the value before, so a comparison of versions notices the write.
    atTheEnd.setHistory({});
    EXPECT_EQ(atTheEnd.historyVersion(), 0u);
}

// --- Reconciling the selected volume ------------------------------------------

TEST(TessikModelVolumes, RefreshReconcilesTheSelectedVolume) {
    // tornDown is read off the service generation and planKept off the active plan. They are
    // separate columns because a volume that turns read-only keeps its services and still loses
    // its plan.
    struct Case {
        const char* what;
        std::function<void(std::vector<StorageVolume>&)> change;
        std::optional<std::string> notice;
        bool tornDown;
        bool planKept;
    };
    // Index 1 is the data volume, the selected one, and also the last, so pop_back() disconnects
    // it. New free space leaves everything alone, while a new mount path, name or startup flag
    // replaces the services. The notice for a rename already uses the new name.
    const std::vector<Case> cases{
        {"unchanged", [](auto&) {}, std::nullopt, false, true},
        {"new free space", [](auto& v) { v[1].available -= 1; }, std::nullopt, false, true},
        {"now read-only", [](auto& v) { v[1].isWritable = false; }, std::nullopt, false, false},
        {"gone", [](auto& v) { v.pop_back(); },
         "Data was disconnected. Its receipts are kept; connect it again to continue.", true, false},
        {"remounted elsewhere", [](auto& v) { v[1].mountPath = "/media/data1"; },
         "Data was reconnected at a new location. Scan it again before cleaning.", true, false},
        {"renamed", [](auto& v) { v[1].name = "Archive"; },
         "Archive changed, so its earlier scan was set aside. Scan it again before cleaning.", true, false},
        {"startup flag", [](auto& v) { v[1].isStartup = true; },
         "Data changed, so its earlier scan was set aside. Scan it again before cleaning.", true, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own fixture, since a torn-down service or a notice left by one case
        // would colour the next.
        FixtureModel f;
        TessikModel& m = startOnData(f);
        f.settle();
        m.review().setActivePlan(aPlan());
        // Both baselines are taken after settle() so that work done while starting up is not
        // counted against the refresh.
        const auto generation = m.volume().storageServiceGeneration();
        const auto floorChecks = f.maintainHooks->floorChecks.size();
        // This edits only the list the provider hands out; the model learns of it in
        // refreshVolumes().
        c.change(f.volumes);

        m.volume().refreshVolumes();
        EXPECT_EQ(m.navigation().notice().value(), c.notice) << c.what;
        EXPECT_EQ(m.volume().storageServiceGeneration() != generation, c.tornDown) << c.what;
        EXPECT_EQ(m.review().activePlan()->has_value(), c.planKept) << c.what;
        // One floor check follows each refresh, whether the volume was kept, changed or lost.
        EXPECT_EQ(f.maintainHooks->floorChecks.size(), floorChecks + 1) << c.what;
    }
}

TEST(TessikModelVolumes, ADisconnectIsToldOnceAndTheReconnectRebuildsTheServices) {
    FixtureModel f;
    TessikModel& m = startOnData(f);
    f.settle();
    // A copy, because pop_back() destroys the element and the same volume is needed again for the
    // reconnect.
    const auto data = f.volumes[1];

    f.volumes.pop_back();
    m.volume().refreshVolumes();
    EXPECT_FALSE(m.volume().selectedVolume()->isConnected);
    EXPECT_EQ(m.volume().selectedVolume()->id, kDataID);
    EXPECT_EQ(m.volume().scanner(), nullptr);
    EXPECT_EQ(m.volume().availableVolumes()->size(), 2u);  // the disconnected copy stays listed
    EXPECT_EQ(f.session().generation() > 0, true);

    // The old notice would otherwise still stand, and silence could not be told from a repeated
    // message.
    m.navigation().setNotice(std::nullopt);
    m.volume().refreshVolumes();
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);  // silent while it stays away
    EXPECT_FALSE(m.volume().validateSelectedVolumeForRead());
    EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect Data before scanning or reviewing its files.");

    f.volumes.push_back(data);
    ASSERT_TRUE(f.dependencies.snapshotStore);
    // The scan has to be in the store before the refresh, because the reconnect starts loading it.
    // The load lands at settle(), where its notice replaces the one about the reconnect.
    f.dependencies.snapshotStore->save(savedScan(data), kDataID);
    m.volume().refreshVolumes();
    EXPECT_EQ(m.navigation().notice().value(), "Data is connected again.");
    EXPECT_TRUE(m.volume().selectedVolume()->isConnected);
    EXPECT_NE(m.volume().scanner(), nullptr);
    f.settle();
    EXPECT_EQ(m.navigation().notice().value(), "Loaded the saved scan for Data. Scan again before approving stale results.");
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), 1u);
    // Adopting this scan also selects its one candidate, with no call to toggleSelection().
    EXPECT_EQ(m.selection().selectedCandidateIDs()->size(), 1u);
}

// --- Switching ---------------------------------------------------------------

TEST(TessikModelVolumes, ASwitchIsRefusedWhileWorkBoundToTheVolumeRuns) {
    // Each entry sets up a single kind of work, so a refusal shows that this kind alone is enough.
    // The entries are functions run after settle() because four of them reach into a model that
    // must exist by then.
    const std::vector<std::pair<const char*, std::function<void(FixtureModel&)>>> conditions{
        {"scanning", [](FixtureModel& f) { f.model().activity().setScanning(true); }},
        {"cleanup", [](FixtureModel& f) { f.model().activity().setCleanupActivity(CleanupActivity::preparing); }},
        {"maintain", [](FixtureModel& f) { f.model().activity().setMaintainIsWorking(true); }},
        {"open plan", [](FixtureModel& f) { f.model().review().setActivePlan(aPlan()); }},
        {"speed test", [](FixtureModel& f) { f.speedTest->start(FixtureModel::dataVolume()); }},
        {"partitioning", [](FixtureModel& f) { f.partitioning->busy = true; }},
    };
    for (const auto& [what, condition] : conditions) {
        FixtureModel f;
        TessikModel& m = f.make();
        f.settle();
        condition(f);
        // Read after the condition is set up, so that only the attempted switch could move it.
        const auto generation = m.volume().storageServiceGeneration();
        m.volume().selectVolume(kDataID);
        EXPECT_EQ(m.navigation().notice().value(), "Finish what Dravik is doing before switching disks.") << what;
        // A refusal comes before any teardown: the selection and the services must both be as they
        // were, or the running work would lose its volume.
        EXPECT_EQ(m.volume().selectedVolume()->id, kStartupID) << what;
        EXPECT_EQ(m.volume().storageServiceGeneration(), generation) << what;
    }
}

TEST(TessikModelVolumes, AnAcceptedSwitchTearsDownAndAdoptsOnlyTheNewVolumesSavedScan) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    const StorageVolume data = f.volumes[1];
    // Both volumes get a saved scan, so adopting the wrong one would show up in the snapshot's
    // volume ID. They are stored after settle(), too late for the load at startup.
    f.dependencies.snapshotStore->save(savedScan(f.volumes[0]), kStartupID);
    f.dependencies.snapshotStore->save(savedScan(data), kDataID);
    // The draft and the inspected item are state the switch has to drop; the draft goes from "12"
    // back to "5".
    m.review().makeRoomDraft().setTargetGigabyteInput("12");
    m.selection().setInspectedCandidateID(Uuid::random());
    const auto generation = m.volume().storageServiceGeneration();
    const auto wakeups = f.maintainHooks->wakeups;

    // A saved scan of the startup volume still on its way arrives after the switch.
    m.volume().selectVolume(kStartupID);  // already selected: nothing at all
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
    f.session().beginChange(kStartupID);
    m.volume().selectVolume(kDataID);
    EXPECT_EQ(m.navigation().notice().value(), "Now managing Data. Nothing has been scanned or changed.");
    // An accepted switch moves the generation by two. The baseline was read before the selection
    // of the current volume, which adds nothing to it.
    EXPECT_EQ(m.volume().storageServiceGeneration(), generation + 2);
    EXPECT_EQ(m.volume().scanVolumeID(), kDataID);
    // Away from the startup volume the scanner works from the mount path instead of the user's
    // home.
    EXPECT_EQ(m.volume().scanner()->homeURL(), "/media/data");
    EXPECT_EQ(m.selection().inspectedCandidateID().value(), std::nullopt);
    EXPECT_EQ(m.review().makeRoomDraft().targetGigabyteInput().value(), "5");
    // The saved scan is still on its way here, so the snapshot is an empty one for the new volume
    // until settle() delivers the load.
    EXPECT_EQ(m.scan().snapshot()->status, ScanStatus::neverScanned);
    EXPECT_EQ(f.maintainHooks->wakeups, wakeups + 1);
    // A second store over the same defaults reads what was really written, not what the model
    // remembers.
    EXPECT_EQ(PreferencesStore(*f.defaults, {}).load().lastVolumeID, kDataID);
    EXPECT_FALSE(f.session().hasContext());

    f.settle();
    EXPECT_EQ(m.scan().snapshot()->volumeID, kDataID);
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), 1u);
    EXPECT_EQ(m.navigation().notice().value(), "Loaded the saved scan for Data. Scan again before approving stale results.");

    // Two switches in a row: only the volume selected last adopts its scan.
    m.volume().selectVolume(kStartupID);
    // Both loads are still outstanding when this switch happens. The startup volume's scan then
    // arrives at a model that has moved on and must not replace the data volume's.
    m.volume().selectVolume(kDataID);
    f.settle();
    EXPECT_EQ(m.scan().snapshot()->volumeID, kDataID);
}

TEST(TessikModelVolumes, SavedScansThatDoNotQualifyAreDroppedSilently) {
    FixtureModel f;
    const StorageVolume data = f.volumes[1];
    ScanSnapshot otherRoot = savedScan(data);
    // The volume is mounted at /media/data, so a scan recorded under another root does not belong
    // to it even though the volume ID matches.
    otherRoot.volumeRootPath = "/media/old";
    for (const ScanSnapshot& saved : {savedScan(data, false), otherRoot}) {
        FixtureModel g;
        TessikModel& m = g.make();
        g.settle();
        g.dependencies.snapshotStore->save(saved, kDataID);
        m.volume().selectVolume(kDataID);
        g.settle();
        EXPECT_EQ(m.scan().snapshot()->status, ScanStatus::neverScanned);
        // The notice from the switch still stands: a saved scan that is turned down reports
        // nothing.
        EXPECT_EQ(m.navigation().notice().value(), "Now managing Data. Nothing has been scanned or changed.");
    }
}

// --- Read and write checks -------------------------------------------------------

// --- Map hooks -------------------------------------------------------------------

TEST(TessikModelMapHooks, MapReadingsRefreshTheVolumesOnlyWhenTheyDifferEnough) {
    // The deltas are added to the selected volume's own figures. A reading leads to a refresh when
    // free space differs by at least 50,000,000 bytes in either direction and the totals by at
    // most 67,108,864. Both limits are inclusive, hence the rows one byte to either side.
    struct Case {
        const char* what;
        std::int64_t totalDelta;
        std::int64_t availableDelta;
        bool refreshes;
    };
    const Case cases[] = {
        {"49,999,999 bytes", 0, 49'999'999, false},
        {"50,000,000 bytes", 0, 50'000'000, true},
        {"fewer free bytes", 0, -50'000'000, true},
        {"totals 67,108,864 apart", 67'108'864, 50'000'000, true},
        {"totals one byte further", 67'108'865, 50'000'000, false},
        {"totals one byte further below", -67'108'865, 50'000'000, false},
    };
    for (const Case& c : cases) {
        // A new fixture per case also keeps the 30 s wait after one refresh from swallowing the
        // next case's reading.
        FixtureModel f;
        TessikModel& m = f.make();
        const StorageVolume& v = m.volume().selectedVolume().value();
        const int calls = f.providerCalls;
        m.storage().mapDidReadStorage(StorageSnapshot{v.total + c.totalDelta, v.available + c.availableDelta});
        EXPECT_EQ(f.providerCalls > calls, c.refreshes) << c.what;
    }

    FixtureModel f;
    TessikModel& m = f.make();
    // A copy this time, since the refreshes below may replace the volume inside the model.
    const StorageVolume v = m.volume().selectedVolume().value();
    int calls = f.providerCalls;
    m.storage().mapDidReadStorage(StorageSnapshot{0, v.available + 60'000'000});
    EXPECT_EQ(f.providerCalls, calls);  // a total of 0 is no reading

    // The rejected reading did not start the wait: this one arrives at the same clock time and
    // goes through.
    m.storage().mapDidReadStorage(StorageSnapshot{v.total, v.available + 60'000'000});
    EXPECT_EQ(f.providerCalls, calls + 1);
    f.home.clock().advance(29);
    m.storage().mapDidReadStorage(StorageSnapshot{v.total, v.available + 60'000'000});
    EXPECT_EQ(f.providerCalls, calls + 1);  // within 30 s of the last
    // 29 + 1 = 30 s after the last refresh is enough. The reading ignored at 29 s did not restart
    // the wait.
    f.home.clock().advance(1);
    m.storage().mapDidReadStorage(StorageSnapshot{v.total, v.available + 60'000'000});
    EXPECT_EQ(f.providerCalls, calls + 2);

    f.volumes.clear();
    m.volume().refreshVolumes();  // the startup volume is now disconnected
    // Counted afresh because refreshVolumes() asks the provider itself.
    calls = f.providerCalls;
    // 60 s is well past the wait, so only the lost connection can hold the reading back.
    f.home.clock().advance(60);
    m.storage().mapDidReadStorage(StorageSnapshot{v.total, v.available + 60'000'000});
    EXPECT_EQ(f.providerCalls, calls);
}

TEST(TessikModelMapHooks, TheSessionLearnsTheLastDiskChangeFromTheReceiptsFile) {
    FixtureModel f;
    TessikModel& m = f.make();
    // The function belongs to the session, which outlasts the model; the last check depends on
    // that.
    const auto& ask = f.session().lastDiskChange();
    const StorageVolume startup = f.volumes[0];
    EXPECT_EQ(ask(startup), std::nullopt);  // no receipts file yet, no Trash change

    CleanupRecord moved;
    moved.id = Uuid::random();
    moved.completedAt = Date::sinceReferenceDate(1000);
    moved.movedItemCount = 1;
    CleanupRecord nothingMoved = moved;
    nothingMoved.completedAt = Date::sinceReferenceDate(5000);
    nothingMoved.movedItemCount = 0;
    CleanupRecord restored = moved;
    restored.volumeID = kDataID;
    restored.restoredAt = Date::sinceReferenceDate(9000);
    // For the startup volume 1000 counts, from a record with no volume ID set; 5000 is later but
    // moved no items. For the data volume the restore at 9000 counts, not the completion at 1000.
    f.dependencies.historyStore->save({moved, nothingMoved, restored});
    EXPECT_EQ(ask(startup), Date::sinceReferenceDate(1000));
    EXPECT_EQ(ask(f.volumes[1]), Date::sinceReferenceDate(9000));

    // The Trash change at 2000 is later than the receipt at 1000 and so becomes the answer.
    m.settings().editPreferences([](AppPreferences& p) { p.lastTrashChangeAt = Date::sinceReferenceDate(2000); });
    EXPECT_EQ(ask(startup), Date::sinceReferenceDate(2000));  // whatever the volume

    // A receipts file that cannot be read gives a date later than any scan instead of "no change
    // known", so a failed read cannot pass an old scan off as current.
    AtomicFile::write(f.dependencies.historyStore->fileURL(), "{ not json");
    EXPECT_EQ(ask(startup), Date::distantFuture());

    // A readable file is put back first, so the empty answer below can only come from the missing
    // model.
    f.dependencies.historyStore->save({moved});
    f.modelPointer().reset();
    EXPECT_EQ(ask(startup), std::nullopt);  // the model is gone
}

TEST(TessikModelMapHooks, ContainerChangesOpenOneWindowPerVolumeAndRecordMoves) {
    FixtureModel f;
    f.make();
    // make() installs these callbacks. They are checked fatally since calling an empty
    // std::function throws.
    ASSERT_TRUE(f.containers->callbacks.onDiskChangeStarting);
    ASSERT_TRUE(f.virtualMachines->callbacks.onDiskChangeStarting);

    // Windows are counted per volume, not per path: three paths under /media/data open one. The
    // returned function closes the change and has to be called when the work is over.
    auto end = f.containers->callbacks.onDiskChangeStarting({"/media/data/a", "/media/data/b", "/media/data/c/d"});
    EXPECT_EQ(f.session().changeWindowCount(), 1u);
    EXPECT_TRUE(f.session().isStale(kDataID));
    EXPECT_EQ(f.session().changeStart(kDataID).has_value(), true);
    end();
    // The count covers windows opened so far, so ending one does not lower it.
    EXPECT_EQ(f.session().changeWindowCount(), 1u);
    EXPECT_TRUE(f.session().lastChange(kDataID).has_value());

    // One path lies on the startup volume and one on the data volume, so two windows are added: 1
    // + 2 = 3.
    auto both = f.virtualMachines->callbacks.onDiskChangeStarting({"/home/a", "/media/data/x"});
    EXPECT_EQ(f.session().changeWindowCount(), 3u);
    both();

    f.containers->callbacks.onDiskChange({DiskMapMove{"/media/data/image", std::nullopt, 100},
                                          DiskMapMove{"/home/x/vm", std::nullopt, 50}});
    ASSERT_EQ(f.session().recordedMoves().size(), 2u);

    f.modelPointer().reset();
    // Even without a model the hook returns something callable, because its caller will call it
    // regardless. No window opens, and the count stays at 3.
    auto none = f.containers->callbacks.onDiskChangeStarting({"/media/data/z"});
    none();
    EXPECT_EQ(f.session().changeWindowCount(), 3u);
}

TEST(TessikModelMapHooks, CapacityReadingsWaitForTheLoadAndTheNewestGenerationWins) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    m.volume().refreshVolumes();
    f.settle();
    EXPECT_EQ(m.storage().capacityRecordGeneration(), 0u);  // not loaded yet: nothing recorded
    EXPECT_TRUE(m.storage().capacityHistory()->empty());

    m.storage().loadCapacityHistory([] {});
    f.settle();
    // Two refreshes in a row take the generation to 2 before settle() runs. Each covers two
    // volumes, four readings in all, yet the history ends with two entries because a volume keeps
    // one per day.
    m.volume().refreshVolumes();
    m.volume().refreshVolumes();
    EXPECT_EQ(m.storage().capacityRecordGeneration(), 2u);
    f.settle();
    EXPECT_EQ(m.storage().capacityHistory()->size(), 2u);  // one per connected volume and day

    f.volumes.clear();
    m.volume().refreshVolumes();
    f.settle();
    EXPECT_EQ(m.storage().capacityRecordGeneration(), 2u);  // no connected volume: nothing recorded
}

// --- Release -----------------------------------------------------------------------

TEST(TessikModelRelease, JobsQueuedForAReleasedModelDoNothing) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    f.dependencies.snapshotStore->save(savedScan(f.volumes[1]), kDataID);
    m.volume().selectVolume(kDataID);
    m.storage().loadCapacityHistory([] {});
    // The capacity history must have finished loading here, as a refresh before that records
    // nothing and would leave no reading queued at the release.
    f.settle();
    m.volume().refreshVolumes();
    m.storage().mapDidReadStorage(StorageSnapshot{1, 1});

    std::weak_ptr<TessikModel> weak = f.modelPointer();
    f.modelPointer().reset();
    // Expiring right at the reset shows that no queued job holds a strong reference; one that did
    // would keep the model alive until settle().
    EXPECT_TRUE(weak.expired());
    f.settle();  // the load of the saved scan and the readings finish against nothing
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace dravik::test

/*
 * Builds the model's parts on demand over one shared environment and takes them down again in a
 * fixed order. Each accessor asks the accessors of the parts its constructor takes, so one call
 * builds whatever is still lacking below it, and later calls return the same object. A null
 * pointer is the only sign that a part is not built, which is why release() can clear them all and
 * the next use starts afresh. settle() and release() both run the manual main thread in a polling
 * loop, since nothing else runs what the tasks post to it.
 */
#include "FixtureParts.h"

#include <gtest/gtest.h>

#include "ModelQueues.h"
#include "ProcessProbe.h"
#include "core/PathRules.h"

namespace dravik::test {

// Only the environment is filled here; no part exists until its accessor is called. The base is
// built first, so the executor, home, store folder and map session used below are already there.
FixtureParts::FixtureParts(MapScans mapScans) : FixtureSystem(mapScans) {
    m_env.mainExecutor = executor;
    m_env.clock = home.sharedClock();
    m_env.announcer = announcer;
    m_env.startupHomeURL = PathRules::standardize(home.home());
    m_env.snapshotStore = std::make_shared<SnapshotStore>(storeFolder.root());
    m_env.historyStore = std::make_shared<HistoryStore>(storeFolder.root(), home.clock());
    m_env.capacityHistoryStore =
        std::make_shared<CapacityHistoryStore>(storeFolder.root(), StorageHistory::kCapacityRetention);
    m_env.storageStoryStore =
        std::make_shared<StorageStoryStore>(storeFolder.root(), kStoryEntries, kStoryMapsKeepingFolders);
    m_env.diskMapSession = m_session;
    m_env.workspace = workspace;
    m_env.volumeProvider = volumeProvider();
    m_env.volumeIdentity = volumeIdentity();
    m_env.storageAt = storageAt;
    m_env.exists = exists();
    m_env.makeServices = TessikModel::standardServices(home.services());
    trashService = std::make_shared<FinderTrashService>();
}

FixtureParts::~FixtureParts() { release(); }

// May run with any subset of the parts built, and again from the destructor after a test has
// called it: the null checks and resets then find nothing to do.
void FixtureParts::release() {
    // As the composition stops them when it is released.
    if (m_scan) m_scan->cancel();
    // All the stops come before the first reset, so each one runs while the parts it was given
    // still exist.
    if (m_cleanupSlot) m_cleanupSlot->cancel();
    if (m_maintain) m_maintain->cancelWakeup();
    if (m_storage) m_storage->stopCapacitySampling();
    if (m_maintain) m_maintain->stopFloorChecks();
    // The order is fixed, whatever order the test built the parts in: a part goes before those
    // passed to its constructor, as the start-up before the scan.
    m_startup.reset();
    m_workspaceActions.reset();
    // An Empty Trash runs on to its end: the Trash actions release its slot.
    m_cleanup.reset();
    m_trash.reset();
    m_cleanupSlot.reset();
    m_review.reset();
    m_picks.reset();
    m_selection.reset();
    m_scan.reset();
    m_storage.reset();
    // Its hourly wait sleeps on the home's clock; the storage history held the other reference.
    idleStoryMaps.reset();
    m_receipts.reset();
    m_selected.reset();
    m_volume.reset();
    m_maintain.reset();
    m_activity.reset();
    m_navigation.reset();
    m_settings.reset();
    m_session->reset();
    // Tasks may wait for the main thread: keep running it until they end.
    const bool ended = eventually([&] {
        executor->runPending();
        // The clock is manual, so a sleeper left on it would not wake by time passing; it counts
        // as unfinished just like a running task.
        return m_env.tasks.runningCount() == 0 && m_env.samplingTasks.runningCount() == 0 &&
               m_sessionTasks.runningCount() == 0 && home.clock().sleepers() == 0;
    });
    // A timeout is recorded without leaving the function, so the queues below are still drained.
    EXPECT_TRUE(ended) << "a task of the parts, or a wait on the home's clock, outlived them";
    drainStoreWrites(m_env);
    // Waits on an empty job, so that scanner jobs queued ahead of it are through before the
    // fixture goes on.
    m_env.scannerQueue->submit([] {}).get();
    // Runs what the two drains may have posted to the main thread.
    executor->runPending();
}

ModelSettings& FixtureParts::settings() {
    if (!m_settings) m_settings = std::make_unique<ModelSettings>(preferencesStore);
    return *m_settings;
}

// The stored preferences are read once, at the first call, so a test has to store its own before
// that. With completedOnboarding false, the second argument is true.
ModelNavigation& FixtureParts::navigation() {
    if (!m_navigation) {
        const AppPreferences& loaded = settings().preferences();
        m_navigation = std::make_unique<ModelNavigation>(loaded.lastSection, !loaded.completedOnboarding);
    }
    return *m_navigation;
}

ModelActivity& FixtureParts::activity() {
    if (!m_activity) m_activity = std::make_unique<ModelActivity>();
    return *m_activity;
}

MaintainAccess& FixtureParts::maintain() {
    if (!m_maintain) {
        m_maintain = std::make_unique<MaintainAccess>(m_env, settings(), navigation(), notifications);
        // Set before the reference is handed out, so no caller gets this part without its hooks.
        m_maintain->setHooks(maintainHooks);
    }
    return *m_maintain;
}

// C++ leaves the order of these argument calls open. It doesn't matter, since navigation() asks
// for settings() itself.
WorkingVolume& FixtureParts::volume() {
    if (!m_volume)
        m_volume = std::make_unique<WorkingVolume>(m_env, settings(), navigation(), activity(), servicesGeneration);
    return *m_volume;
}

SelectedCandidates& FixtureParts::selected() {
    if (!m_selected) m_selected = std::make_unique<SelectedCandidates>(volume());
    return *m_selected;
}

Receipts& FixtureParts::receipts() {
    if (!m_receipts) m_receipts = std::make_unique<Receipts>(m_env, volume(), selected(), navigation(), activity());
    return *m_receipts;
}

StorageHistory& FixtureParts::storage() {
    if (!m_storage)
        m_storage = std::make_unique<StorageHistory>(m_env, volume(), receipts(), settings(), navigation(), activity(),
                                                     idleStoryMaps);
    return *m_storage;
}

// Also reached through publishScan(), which therefore builds the receipts, storage history and
// Maintain access too.
ScanLifecycle& FixtureParts::scan() {
    if (!m_scan)
        m_scan = std::make_unique<ScanLifecycle>(m_env, volume(), selected(), receipts(), storage(), maintain(),
                                                 settings(), navigation(), activity());
    return *m_scan;
}

CleanupSelection& FixtureParts::selection() {
    if (!m_selection)
        m_selection = std::make_unique<CleanupSelection>(m_env, volume(), selected(), scan(), settings(), navigation(),
                                                         activity());
    return *m_selection;
}

PickedItems& FixtureParts::picks() {
    if (!m_picks)
        m_picks = std::make_unique<PickedItems>(m_env, volume(), selected(), scan(), selection(), navigation(),
                                                activity());
    return *m_picks;
}

CleanupReview& FixtureParts::review() {
    if (!m_review)
        m_review = std::make_unique<CleanupReview>(m_env, volume(), scan(), picks(), settings(), navigation(),
                                                   activity());
    return *m_review;
}

CleanupSlot& FixtureParts::cleanupSlot() {
    if (!m_cleanupSlot) m_cleanupSlot = std::make_unique<CleanupSlot>(m_env, volume(), navigation(), activity());
    return *m_cleanupSlot;
}

// Through review() this builds the picks, the selection and the scan as well.
TrashActions& FixtureParts::trash() {
    if (!m_trash)
        m_trash = std::make_unique<TrashActions>(m_env, volume(), receipts(), review(), cleanupSlot(), settings(),
                                                 navigation(), activity(), trashService);
    return *m_trash;
}

// Gets the same cleanup slot as the Trash actions, so the two share its state.
CleanupRun& FixtureParts::cleanup() {
    if (!m_cleanup)
        m_cleanup = std::make_unique<CleanupRun>(m_env, volume(), selected(), receipts(), scan(), review(),
                                                 cleanupSlot(), trash(), maintain(), navigation(), activity());
    return *m_cleanup;
}

WorkspaceActions& FixtureParts::workspaceActions() {
    if (!m_workspaceActions)
        m_workspaceActions = std::make_unique<WorkspaceActions>(m_env, volume(), receipts(), scan(), maintain(),
                                                                settings(), navigation(), privacyNotice);
    return *m_workspaceActions;
}

ModelStartup& FixtureParts::startup() {
    if (!m_startup)
        m_startup = std::make_unique<ModelStartup>(m_env, volume(), receipts(), storage(), scan(), maintain(),
                                                   settings(), navigation(), trashProbe);
    return *m_startup;
}

// Sampling tasks are not waited for here; release() counts them, after it has stopped the
// sampling.
void FixtureParts::settle() {
    const bool settled = eventually([&] {
        executor->runPending();
        drainStoreWrites(m_env);
        // Checked after the drain, because a finished write may have queued more for the main
        // thread; if so, another round runs.
        return m_env.tasks.runningCount() == 0 && executor->pendingCount() == 0;
    });
    if (!settled) ADD_FAILURE() << "the parts' tasks did not settle";
}

}  // namespace dravik::test

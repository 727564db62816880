#pragma once

#include <memory>

#include "FixtureModel.h"
#include "core/PreferencesStore.h"
#include "model/CleanupReview.h"
#include "model/CleanupRun.h"
#include "model/CleanupSelection.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelStartup.h"
#include "model/ModelSettings.h"
#include "model/PickedItems.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/SelectedCandidates.h"
#include "model/StorageHistory.h"
#include "model/TrashActions.h"
#include "model/WorkingVolume.h"
#include "model/WorkspaceActions.h"

namespace dravik::test {

// The parts of the central model built alone in a FixtureSystem: each is
// made on first use with only the parts it takes (built first, in the
// composition's order) and none of the wiring between them, so a test of
// one part shows what that part does by itself. The parts share one
// environment over the system's stores, volumes and main thread; Maintain
// Mode's hooks are the recording ones.
//
// Threads: main thread (the test's); settle() runs the manual main thread.
// Releasing the parts waits for every task they started.
class FixtureParts : public FixtureSystem {
public:
    explicit FixtureParts(MapScans mapScans = MapScans::none);
    ~FixtureParts();
    FixtureParts(const FixtureParts&) = delete;
    FixtureParts& operator=(const FixtureParts&) = delete;

    ModelEnvironment& environment() { return m_env; }
    ModelSettings& settings();
    ModelNavigation& navigation();
    ModelActivity& activity();
    MaintainAccess& maintain();
    WorkingVolume& volume();
    SelectedCandidates& selected();
    Receipts& receipts();
    StorageHistory& storage();
    ScanLifecycle& scan();
    CleanupSelection& selection();
    PickedItems& picks();
    CleanupReview& review();
    CleanupSlot& cleanupSlot();
    TrashActions& trash();
    CleanupRun& cleanup();
    WorkspaceActions& workspaceActions();
    ModelStartup& startup();

    // Stops and releases every part built so far and waits for their tasks,
    // as releasing the model does; the next use builds them afresh over the
    // same stores (the next start of the application).
    void release();

    // A finished scan of the home by the volume's real scanner, on this
    // thread, published as the scan lifecycle's results.
    const ScanSnapshot& publishScan(FileSystemScanProfile profile = FileSystemScanProfile::standard) {
        return FixtureSystem::publishScan(scan(), volume(), profile);
    }
    // Runs the main thread until nothing is queued, every store write has
    // run and no task of the parts runs.
    void settle();

    // The settings' store, over the system's defaults.
    std::shared_ptr<PreferencesStore> preferencesStore =
        std::make_shared<PreferencesStore>(*defaults, std::vector<UserDefaults*>{});
    std::shared_ptr<RecordingMaintainNotifications> notifications =
        std::make_shared<RecordingMaintainNotifications>();
    std::shared_ptr<RecordingMaintainHooks> maintainHooks = std::make_shared<RecordingMaintainHooks>();
    // Read by the storage history when it is built (none: the standard one on
    // the home's clock); let go when the parts are released.
    std::shared_ptr<IdleStoryMapScheduler> idleStoryMaps;
    // Read by the working volume when it is built: moving it on makes the
    // work running on the volume's services stale, as a volume change would.
    std::shared_ptr<Generation> servicesGeneration = std::make_shared<Generation>();
    // Read by the Trash actions when they are built (the real Trash service
    // unless a test sets another).
    std::shared_ptr<TrashEmptying> trashService;
    // Read by the workspace actions when they are built.
    std::function<std::optional<std::string>()> privacyNotice = [] { return std::optional<std::string>(); };
    // Read by the start-up when it is built: how recovery looks at the Trash.
    TrashReceiptReconciliation::Probe trashProbe = TrashReceiptReconciliation::Probe::live();

private:
    ModelEnvironment m_env;
    // Released last first: each part may hold the ones before it.
    std::unique_ptr<ModelSettings> m_settings;
    std::unique_ptr<ModelNavigation> m_navigation;
    std::unique_ptr<ModelActivity> m_activity;
    std::unique_ptr<MaintainAccess> m_maintain;
    std::unique_ptr<WorkingVolume> m_volume;
    std::unique_ptr<SelectedCandidates> m_selected;
    std::unique_ptr<Receipts> m_receipts;
    std::unique_ptr<StorageHistory> m_storage;
    std::unique_ptr<ScanLifecycle> m_scan;
    std::unique_ptr<CleanupSelection> m_selection;
    std::unique_ptr<PickedItems> m_picks;
    std::unique_ptr<CleanupReview> m_review;
    std::unique_ptr<CleanupSlot> m_cleanupSlot;
    std::unique_ptr<TrashActions> m_trash;
    std::unique_ptr<CleanupRun> m_cleanup;
    std::unique_ptr<WorkspaceActions> m_workspaceActions;
    std::unique_ptr<ModelStartup> m_startup;
};

}  // namespace dravik::test

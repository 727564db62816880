#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptying.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "core/FileSystemScanner.h"
#include "core/Observable.h"
#include "core/PreferencesStore.h"
#include "diskmap/DiskMapSession.h"
#include "health/DriveHealthMonitor.h"
#include "health/SpeedTestModel.h"
#include "maintain/MaintainNotificationServicing.h"
#include "model/CleanupReview.h"
#include "model/CleanupRun.h"
#include "model/CleanupSelection.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/ModelStartup.h"
#include "model/NeighbourPorts.h"
#include "model/PickedItems.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/SelectedCandidates.h"
#include "model/StorageHistory.h"
#include "model/TrashActions.h"
#include "model/VolumeSession.h"
#include "model/WorkingVolume.h"
#include "model/WorkspaceActions.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/Workspace.h"
#include "storage/CapacityHistoryStore.h"
#include "storage/IdleStoryMapScheduler.h"
#include "storage/StorageStoryStore.h"

namespace dravik {

// The one central model of the application, as the rest of it holds it: the
// parts below, each the owner of one concern with its own state, operations
// and threading contract (see its header), made once and wired together
// here. The model itself holds no logic beyond that wiring.
//
//   settings()          the person's settings, the change notification
//   navigation()        the page, the welcome and the notice and error slots
//   activity()          what runs now: a scan, the cleanup-type activity, Maintain Mode
//   volume()            the selected volume, its identity checks, its session
//   selectedCandidates() the candidates in the cleanup list, their one writer
//   receipts()          the cleanup receipts, clearing them, their rules
//   storage()           capacity readings, the Storage Story and its maps, the map's hooks
//   maintain()          Maintain Mode's port, permission and floor
//   scan()              scans and whether their results can be trusted
//   selection()         the cleanup list, keep choices and exclusions
//   picks()             items picked on the map or named by an agent
//   review()            plans, the review sheet, Make Room's draft, uninstalling
//   cleanupSlot()       the one cleanup-type task slot and its journal
//   trash()             restoring, deleting for good, emptying the Trash
//   cleanup()           running the plan under review, stopping it, quitting
//   workspaceActions()  the file manager, settings pages and the welcome's end
//
// Threads and ownership:
// - The model and its parts live on the main thread. Every public member is
//   called there; published fields change and notify there only.
// - Long work runs on the threads of tasks(); each part hands its results
//   back through the main executor with its BackgroundSteps, which drop a
//   result whose part is gone or whose generation moved on.
// - Releasing the model stops the scan, the cleanup-type task, Maintain
//   Mode's wake-up, the capacity sampling and the floor check, in that
//   order; an Empty Trash runs on to its end. Its observations end and the
//   callbacks it handed out become no-ops.
class TessikModel : public std::enable_shared_from_this<TessikModel> {
public:
    using VolumeServices = dravik::VolumeServices;
    using MakeServices = MakeVolumeServices;

    // What the model is made with; every pointer is required.
    struct Dependencies {
        std::string homeURL;
        std::shared_ptr<PreferencesStore> preferencesStore;
        std::shared_ptr<SnapshotStore> snapshotStore;
        std::shared_ptr<HistoryStore> historyStore;
        // Built on the application-support folder with a 90-day retention when null.
        std::shared_ptr<CapacityHistoryStore> capacityHistoryStore;
        std::shared_ptr<DiskMapSession> diskMapSession;
        // The mounted volumes; the volume catalogue's list when empty.
        std::function<std::vector<StorageVolume>()> volumeProvider;
        std::shared_ptr<MaintainNotificationServicing> maintainNotifications;
        std::shared_ptr<TrashEmptying> trashService;
        std::shared_ptr<CompressionStatus> compression;
        std::shared_ptr<DiskChangeReporting> containerStorage;
        std::shared_ptr<DiskChangeReporting> virtualMachines;
        std::shared_ptr<SpeedTestModel> speedTest;
        std::shared_ptr<PartitioningStatus> partitioning;
        // The model's one drive-health monitor (standardDriveHealthMonitor in the application).
        std::shared_ptr<DriveHealthMonitor> driveHealth;
        bool loadInitialState = true;

        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<AccessibilityAnnouncing> announcer;
        // The identity of the volume holding a path; the catalogue's rule when empty.
        std::function<std::string(const std::string& path)> volumeIdentity;
        // The capacity of the file system holding a path; read from it when empty.
        std::function<StorageSnapshot(const std::string& path)> storageAt;
        // Whether a file or folder exists at a path (links not followed); lstat when empty.
        std::function<bool(const std::string& path)> exists;
        MakeServices makeServices;
        // The Storage Story's checkpoints; a finished scan records nothing there when null.
        std::shared_ptr<StorageStoryStore> storageStoryStore;
        // Opens addresses and shows items in the file manager; the system's when null.
        std::shared_ptr<Workspace> workspace;
        // Where the privacy notice shipped with the program lies; nothing when
        // it is missing. The running program's "Privacy.md" (platform/Bundle.h) when empty.
        std::function<std::optional<std::string>()> privacyNotice;
        // Wakes hourly and asks for a Story map when the computer is idle;
        // built on the model's clock and the system's idle readings when null.
        std::shared_ptr<IdleStoryMapScheduler> idleStoryMaps;
        // How start-up recovery looks at the Trash; the live file system when empty.
        std::optional<TrashReceiptReconciliation::Probe> trashProbe;
        // The generations of the selected volume's services, which move on
        // whenever they are dropped or rebuilt; the model's own when null.
        // Tests hold it to move it on under running work.
        std::shared_ptr<Generation> servicesGeneration;
    };

    // The services the running system uses: the real scanner, executor and
    // planner over `scanServices` (whose clock and pool must outlive them).
    static MakeServices standardServices(ScanServices scanServices);
    // The drive-health monitor of the application: its history in
    // `supportFolder`, its alerts through `center`, every physical drive read
    // and named as the disk layouts name them.
    static std::shared_ptr<DriveHealthMonitor> standardDriveHealthMonitor(const std::string& supportFolder,
                                                                         std::shared_ptr<NotificationCenter> center,
                                                                         std::shared_ptr<MainExecutor> executor,
                                                                         std::shared_ptr<Clock> clock);

    // Builds the model (throws std::invalid_argument when a dependency is
    // missing) and, when asked, posts the load of the stored state, which
    // runs on the main thread after create() has returned.
    static std::shared_ptr<TessikModel> create(Dependencies dependencies);
    ~TessikModel();
    TessikModel(const TessikModel&) = delete;
    TessikModel& operator=(const TessikModel&) = delete;

    // --- The parts ------------------------------------------------------------------
    ModelSettings& settings() { return *m_settings; }
    const ModelSettings& settings() const { return *m_settings; }
    ModelNavigation& navigation() { return *m_navigation; }
    const ModelNavigation& navigation() const { return *m_navigation; }
    ModelActivity& activity() { return *m_activity; }
    const ModelActivity& activity() const { return *m_activity; }
    WorkingVolume& volume() { return *m_volume; }
    const WorkingVolume& volume() const { return *m_volume; }
    SelectedCandidates& selectedCandidates() { return *m_selected; }
    const SelectedCandidates& selectedCandidates() const { return *m_selected; }
    Receipts& receipts() { return *m_receipts; }
    const Receipts& receipts() const { return *m_receipts; }
    StorageHistory& storage() { return *m_storage; }
    const StorageHistory& storage() const { return *m_storage; }
    MaintainAccess& maintain() { return *m_maintain; }
    const MaintainAccess& maintain() const { return *m_maintain; }
    ScanLifecycle& scan() { return *m_scan; }
    const ScanLifecycle& scan() const { return *m_scan; }
    CleanupSelection& selection() { return *m_selection; }
    const CleanupSelection& selection() const { return *m_selection; }
    PickedItems& picks() { return *m_picks; }
    const PickedItems& picks() const { return *m_picks; }
    CleanupReview& review() { return *m_review; }
    const CleanupReview& review() const { return *m_review; }
    CleanupSlot& cleanupSlot() { return *m_cleanupSlot; }
    const CleanupSlot& cleanupSlot() const { return *m_cleanupSlot; }
    TrashActions& trash() { return *m_trash; }
    const TrashActions& trash() const { return *m_trash; }
    CleanupRun& cleanup() { return *m_cleanup; }
    const CleanupRun& cleanup() const { return *m_cleanup; }
    WorkspaceActions& workspaceActions() { return *m_workspaceActions; }
    const WorkspaceActions& workspaceActions() const { return *m_workspaceActions; }

    // --- The page models beside it, as the main window reads them -------------------
    const CompressionStatus& compression() const { return *m_compression; }
    const SpeedTestModel& speedTest() const { return *m_speedTest; }
    // The one speed-test model, shared with the Speed Test page.
    const std::shared_ptr<SpeedTestModel>& speedTestModel() const { return m_speedTest; }
    DriveHealthMonitor& driveHealth() const { return *m_driveHealth; }
    // The one drive-health monitor, shared with the process that starts it.
    const std::shared_ptr<DriveHealthMonitor>& driveHealthMonitor() const { return m_driveHealth; }
    const PartitioningStatus& partitioning() const { return *m_partitioning; }
    DiskMapSession& diskMapSession() const { return *m_env.diskMapSession; }
    const std::string& startupHomeURL() const { return m_env.startupHomeURL; }

    // Calls `changed` after every publication of any published field of the
    // model (and of its change notification); the page models' one way to
    // follow it. One Observation ends them all.
    [[nodiscard]] Observation observeChanges(std::function<void()> changed) const;
    // Every task the model started; tests wait on it (never on the main thread).
    const TaskGroup& tasks() const { return m_env.tasks; }
    // What the parts share (the main executor, the clock, the stores); for
    // Maintain Mode's engine, which works across the parts.
    const ModelEnvironment& environment() const { return m_env; }

private:
    explicit TessikModel(Dependencies dependencies);
    void wire();

    ModelEnvironment m_env;
    std::shared_ptr<CompressionStatus> m_compression;
    std::shared_ptr<DiskChangeReporting> m_containerStorage;
    std::shared_ptr<DiskChangeReporting> m_virtualMachines;
    std::shared_ptr<SpeedTestModel> m_speedTest;
    std::shared_ptr<PartitioningStatus> m_partitioning;
    std::shared_ptr<DriveHealthMonitor> m_driveHealth;
    bool m_loadInitialState = true;

    // The parts, each built on the ones before it.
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

    // Observations of the page models beside it, held for the model's life.
    Observation m_mapStorageObservation;
    std::vector<Observation> m_endObservations;  // refresh the volumes when work ends
    Observation m_compressionObservation;
    Observation m_speedTestObservation;
    Observation m_speedTestResultsObservation;
    Observation m_partitioningObservation;
    std::optional<std::int64_t> m_lastCompletedSavings;
};

}  // namespace dravik

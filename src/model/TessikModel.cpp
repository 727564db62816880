/*
 * Builds the application's central model and connects its parts. create() checks the dependencies,
 * fills in defaults for the optional ones, runs the constructor, which makes each part from the
 * ones before it, and then calls wire(), which installs the callbacks between parts and to the
 * objects beside the model. All parts share one ModelEnvironment. Changes in compression, speed
 * test and partitioning are sent on through the settings' change notification, so observeChanges
 * carries them along with the model's own fields. The destructor stops running work while every
 * part still exists.
 */
#include "model/TessikModel.h"

#include <stdexcept>
#include <utility>

#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/DeveloperToolScanning.h"
#include "core/ObserveEach.h"
#include "core/PathRules.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/Bundle.h"
#include "platform/FileSystem.h"

namespace dravik {

namespace {

// The name completes the message, so it carries its own article: a null clock throws "TessikModel
// needs a clock".
template <class T>
void require(const std::shared_ptr<T>& dependency, const char* name) {
    if (!dependency) throw std::invalid_argument(std::string("TessikModel needs ") + name);
}

}  // namespace

std::shared_ptr<DriveHealthMonitor> TessikModel::standardDriveHealthMonitor(const std::string& supportFolder,
                                                                         std::shared_ptr<NotificationCenter> center,
                                                                         std::shared_ptr<MainExecutor> executor,
                                                                         std::shared_ptr<Clock> clock) {
    // Designated initializers must keep the order in which the struct declares its members. The
    // read function captures nothing, so it depends on no object that could be gone when the
    // monitor calls it.
    return DriveHealthMonitor::create({
        .store = std::make_shared<DriveHealthHistoryStore>(supportFolder),
        .notifier = std::make_shared<ConversionNotifier>(std::move(center)),
        .read = [] { return DriveHealthReader::physicalDisks(DiskutilLayoutReader::diskName); },
        .mainExecutor = std::move(executor),
        .clock = std::move(clock),
        .mountWatcher = {},  // the system's
        .mountIDs = {},
    });
}

// Returns a factory that holds its own copy of scanServices and builds a fresh set for each call.
// The startup volume is scanned from the startup home with the home scope. A volume named Data
// mounted at /Volumes/Data is scanned from that mount path with a scope made from its name. The
// clock is dereferenced when the planner is made, so it must not be null.
TessikModel::MakeServices TessikModel::standardServices(ScanServices scanServices) {
    return [scanServices](const StorageVolume& volume, const std::string& startupHome) {
        const bool startup = volume.isStartup;
        const std::string home = startup ? startupHome : volume.mountPath;
        const FileSystemScanScope scope = startup ? FileSystemScanScope::home() : FileSystemScanScope::volume(volume.name);
        VolumeServices services;
        services.scanner = std::make_shared<FileSystemScanner>(home, scope, volume.id, volume.name,
                                                               FileSystemScanner::CategoryGate{}, scanServices);
        // The executor and the planner take their root from the scanner, not from `home`, so all
        // three work on the same form of the path. The scanner therefore has to be made first.
        services.executor = std::make_shared<FileSystemCleanupExecutor>(services.scanner->homeURL(), scope);
        services.planner = std::make_shared<CleanupPlanner>(
            SafePathPolicy(services.scanner->homeURL(), scope), volume.id, volume.name,
            startup ? std::nullopt : std::optional<std::string>(volume.mountPath), *scanServices.clock);
        services.buildFolders = scanServices.developerTools;
        return services;
    };
}

// All checks come before anything is built, so a missing dependency throws without leaving a
// half-made model. The defaults must be set before `d` is moved into the constructor. The Story
// store, the idle scheduler, the probe and the generation may stay empty and are not checked.
std::shared_ptr<TessikModel> TessikModel::create(Dependencies d) {
    require(d.preferencesStore, "a preferences store");
    require(d.snapshotStore, "a snapshot store");
    require(d.historyStore, "a history store");
    require(d.diskMapSession, "a map session");
    require(d.maintainNotifications, "Maintain Mode's notifications");
    require(d.trashService, "a Trash service");
    require(d.compression, "the compression status");
    require(d.containerStorage, "the container storage model");
    require(d.virtualMachines, "the virtual-machine model");
    require(d.speedTest, "the speed-test model");
    require(d.partitioning, "the partitioning status");
    require(d.driveHealth, "the drive-health monitor");
    require(d.mainExecutor, "a main executor");
    require(d.clock, "a clock");
    require(d.announcer, "an announcer");
    if (!d.makeServices) throw std::invalid_argument("TessikModel needs a way to build a volume's services");
    if (!d.volumeProvider) d.volumeProvider = [] { return StorageVolumeCatalog::mountedVolumes(); };
    if (!d.volumeIdentity) d.volumeIdentity = [](const std::string& path) { return StorageVolumeIdentity::current(path); };
    if (!d.storageAt) d.storageAt = [](const std::string& path) { return StorageSnapshot::current(path); };
    // Links are not followed, so a symbolic link whose target is gone still counts as existing.
    if (!d.exists) d.exists = [](const std::string& path) { return pathExistsNoFollow(path); };
    // Shares no ownership: the pointer is built on an empty shared_ptr, so it points at the system
    // workspace but never deletes it.
    if (!d.workspace) d.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    if (!d.privacyNotice) d.privacyNotice = [] { return Bundle::mainResource("Privacy.md"); };
    if (!d.capacityHistoryStore)
        d.capacityHistoryStore =
            std::make_shared<CapacityHistoryStore>(std::nullopt, StorageHistory::kCapacityRetention);

    // The constructor is private, which rules out make_shared. wire() has to wait until the
    // shared_ptr owns the object, because weak_from_this() gives an empty pointer inside the
    // constructor.
    std::shared_ptr<TessikModel> model(new TessikModel(std::move(d)));
    model->wire();
    return model;
}

TessikModel::TessikModel(Dependencies d)
    : m_compression(std::move(d.compression)),
      m_containerStorage(std::move(d.containerStorage)),
      m_virtualMachines(std::move(d.virtualMachines)),
      m_speedTest(std::move(d.speedTest)),
      m_partitioning(std::move(d.partitioning)),
      m_driveHealth(std::move(d.driveHealth)),
      m_loadInitialState(d.loadInitialState) {
    // The parts receive this same environment by reference. It is declared before them in the
    // class, so it is built first and destroyed after them.
    ModelEnvironment& env = m_env;
    env.mainExecutor = std::move(d.mainExecutor);
    env.clock = std::move(d.clock);
    env.announcer = std::move(d.announcer);
    env.startupHomeURL = PathRules::standardize(d.homeURL);
    env.snapshotStore = std::move(d.snapshotStore);
    env.historyStore = std::move(d.historyStore);
    env.capacityHistoryStore = std::move(d.capacityHistoryStore);
    env.storageStoryStore = std::move(d.storageStoryStore);
    env.diskMapSession = std::move(d.diskMapSession);
    env.workspace = std::move(d.workspace);
    env.volumeProvider = std::move(d.volumeProvider);
    env.volumeIdentity = std::move(d.volumeIdentity);
    env.storageAt = std::move(d.storageAt);
    env.exists = std::move(d.exists);
    env.makeServices = std::move(d.makeServices);

    // Settings first, then the volume to work on, then what works on it.
    m_settings = std::make_unique<ModelSettings>(std::move(d.preferencesStore));
    const AppPreferences& loaded = m_settings->preferences();
    // The second argument is the negation: completedOnboarding false passes true, so the welcome
    // shows.
    m_navigation = std::make_unique<ModelNavigation>(loaded.lastSection, !loaded.completedOnboarding);
    m_activity = std::make_unique<ModelActivity>();
    // Made before the volume, the scan and the cleanup slot, so it cannot be given them here;
    // wire() later hands it a callback that reaches the scan and the slot.
    m_maintain = std::make_unique<MaintainAccess>(env, *m_settings, *m_navigation, std::move(d.maintainNotifications));
    m_volume = std::make_unique<WorkingVolume>(env, *m_settings, *m_navigation, *m_activity,
                                               std::move(d.servicesGeneration));
    // From here on each constructor dereferences parts made above it. Moving a line up past one it
    // uses would dereference a null unique_ptr, so a new part goes after the last part it needs.
    m_selected = std::make_unique<SelectedCandidates>(*m_volume);
    m_receipts = std::make_unique<Receipts>(env, *m_volume, *m_selected, *m_navigation, *m_activity);
    m_storage = std::make_unique<StorageHistory>(env, *m_volume, *m_receipts, *m_settings, *m_navigation, *m_activity,
                                                 std::move(d.idleStoryMaps));
    m_scan = std::make_unique<ScanLifecycle>(env, *m_volume, *m_selected, *m_receipts, *m_storage, *m_maintain,
                                             *m_settings, *m_navigation, *m_activity);
    m_selection = std::make_unique<CleanupSelection>(env, *m_volume, *m_selected, *m_scan, *m_settings, *m_navigation,
                                                     *m_activity);
    m_picks = std::make_unique<PickedItems>(env, *m_volume, *m_selected, *m_scan, *m_selection, *m_navigation,
                                            *m_activity);
    m_review = std::make_unique<CleanupReview>(env, *m_volume, *m_scan, *m_picks, *m_settings, *m_navigation,
                                               *m_activity);
    m_cleanupSlot = std::make_unique<CleanupSlot>(env, *m_volume, *m_navigation, *m_activity);
    m_trash = std::make_unique<TrashActions>(env, *m_volume, *m_receipts, *m_review, *m_cleanupSlot, *m_settings,
                                             *m_navigation, *m_activity, std::move(d.trashService));
    m_cleanup = std::make_unique<CleanupRun>(env, *m_volume, *m_selected, *m_receipts, *m_scan, *m_review,
                                             *m_cleanupSlot, *m_trash, *m_maintain, *m_navigation, *m_activity);
    m_workspaceActions = std::make_unique<WorkspaceActions>(env, *m_volume, *m_receipts, *m_scan, *m_maintain,
                                                            *m_settings, *m_navigation, std::move(d.privacyNotice));
    m_startup = std::make_unique<ModelStartup>(
        env, *m_volume, *m_receipts, *m_storage, *m_scan, *m_maintain, *m_settings, *m_navigation,
        d.trashProbe ? std::move(*d.trashProbe) : TrashReceiptReconciliation::Probe::live());
}

// Runs once, from create(). Callbacks held by the model's own parts capture `this`, since those
// parts do not outlive the model. Callbacks given to shared objects, or posted to the main
// executor, hold a weak pointer, because they can still be called after the model is gone.
void TessikModel::wire() {
    const std::weak_ptr<TessikModel> weak = weak_from_this();

    // hooks() is looked up at each save, not now, so the call goes to the hooks in place at that
    // time.
    m_settings->setOnSaved([this] { m_maintain->hooks().maintainAuthorityChanged(); });
    m_maintain->setCancelMaintainWork([this] {
        m_scan->cancelMaintainScan(false);
        m_cleanupSlot->cancelMaintainTask();
    });

    WorkingVolume::Hooks hooks;
    hooks.stopVolumeBoundWork = [this] {
        m_env.diskMapSession->reset();
        m_scan->stopForVolumeChange();
        // The cancelled cleanup stays in its slot and ends through its own end step.
        m_cleanupSlot->cancel();
        m_maintain->cancelWakeup();
        m_activity->setScanning(false);
        // Idle is set only when no Trash task and no cleanup task remains. If a cleanup is
        // executing when the volume changes, cancel() leaves it in the slot, hasTask() is still
        // true, and the activity stays as it is until that task's end step. Setting idle here
        // would announce an end that has not come yet.
        if (!m_trash->hasTrashTask() && !m_cleanupSlot->hasTask())
            m_activity->setCleanupActivity(CleanupActivity::idle);
        m_activity->setCleanupProgress(std::nullopt);
        m_activity->setMaintainIsWorking(false);
    };
    // The counterpart of stopVolumeBoundWork: the wake-up cancelled there is scheduled again here.
    // The stored snapshot is loaded only for a connected volume.
    hooks.sessionBegan = [this](const StorageVolume& volume, bool connected) {
        m_review->makeRoomDraft().reset();
        m_receipts->selectNewestReceiptOfVolume();
        m_maintain->hooks().scheduleWakeup();
        if (connected) m_scan->loadStoredSnapshot(volume);
    };
    hooks.volumesRead = [this](const std::vector<StorageVolume>& volumes) {
        m_storage->recordCapacityReadings(m_env.now());
        m_maintain->hooks().checkFreeSpaceFloor(volumes);
    };
    hooks.neighbourIsBusy = [this] { return m_speedTest->isRunning() || m_partitioning->isBusy(); };
    m_volume->setHooks(std::move(hooks));

    // The map session asks, on its scan thread, when the volume last changed
    // through the receipts. It reads the file itself and the guarded copy of
    // the last Trash change, so it never waits for the main thread.
    m_env.diskMapSession->setLastDiskChange(
        [weak, store = m_env.historyStore,
         lastTrashChange = m_settings->trashChangeReader()](const StorageVolume& volume) -> std::optional<Date> {
            const std::optional<std::vector<CleanupRecord>> receipts = store->peek();
            // Without readable receipts the time of the last change is unknown. The latest
            // possible date makes the volume count as changed after any map, instead of passing as
            // unchanged.
            if (!receipts) return Date::distantFuture();
            // Only tests the pointer and does not lock it. A lock on this scan thread could make
            // it the last owner and run the model's destructor off the main thread. The next line
            // needs no model object: it uses a static function, the receipts just read and the
            // guarded reader.
            if (weak.expired()) return std::nullopt;
            return StorageHistory::lastDiskChange(volume, *receipts, lastTrashChange());
        });

    DiskChangeReporting::Callbacks callbacks;
    callbacks.onDiskChange = [weak](const std::vector<DiskMapMove>& moves) {
        if (auto model = weak.lock()) model->m_storage->recordDiskMoves(moves);
    };
    callbacks.onTrashed = [weak](const std::vector<TrashedItem>& items) {
        if (auto model = weak.lock()) model->m_storage->recordTrashMoves(items, CleanupOrigin::containers);
    };
    callbacks.onDiskChangeStarting = [weak](const std::vector<std::string>& paths) -> std::function<void()> {
        auto model = weak.lock();
        // Returns a function that does nothing rather than an empty std::function, which would
        // throw when called.
        if (!model) return [] {};
        return model->m_storage->diskChangeStarting(paths);
    };
    m_containerStorage->setDiskChangeCallbacks(callbacks);
    m_virtualMachines->setDiskChangeCallbacks(callbacks);

    // Published values do not replay here, so each observation runs once as
    // it is installed.
    auto readMap = [weak, main = m_env.mainExecutor](const std::optional<DiskMapPresentation>& presentation) {
        if (weak.expired() || !presentation) return;
        // Only the storage reading is copied into the posted step, not the whole presentation. The
        // model is locked once the step runs, so one released in the meantime is left alone.
        main->post([weak, storage = presentation->storage] {
            if (auto model = weak.lock()) model->m_storage->mapDidReadStorage(storage);
        });
    };
    m_mapStorageObservation = m_env.diskMapSession->presentation().observe(readMap);
    readMap(m_env.diskMapSession->presentation().value());

    // The free space shown follows the disk at the latest when a scan, a
    // cleanup or a map ends, each of which reads or changes it. Posted: the
    // end is published from inside the work's own steps.
    const auto refreshWhenEnded = [weak, main = m_env.mainExecutor](bool initiallyBusy) {
        // Each observation keeps its own `busy`, which is why the lambda is mutable. Starting from
        // false, the values true, true, false post one refresh, at the last step; a further false
        // posts nothing. Work already running when the observation is installed starts with true,
        // so its end is noticed too.
        return [weak, main, busy = initiallyBusy](bool nowBusy) mutable {
            const bool ended = busy && !nowBusy;
            busy = nowBusy;
            if (ended)
                main->post([weak] {
                    if (auto model = weak.lock()) model->m_volume->refreshCapacities();
                });
        };
    };
    // Preparing a plan reads nothing of the disk's space; the rest change it.
    const auto changesTheDisk = [](CleanupActivity activity) {
        // Preparing, executing, purging, idle becomes false, true, true, false, which gives one
        // refresh at the end. Preparing followed directly by idle gives none.
        return activity != CleanupActivity::idle && activity != CleanupActivity::preparing;
    };
    m_endObservations.push_back(m_activity->isScanning().observe(refreshWhenEnded(m_activity->isScanning().value())));
    m_endObservations.push_back(
        m_env.diskMapSession->isScanning().observe(refreshWhenEnded(m_env.diskMapSession->isScanning().value())));
    m_endObservations.push_back(m_activity->cleanupActivity().observe(
        [changesTheDisk, forBusy = refreshWhenEnded(changesTheDisk(m_activity->cleanupActivity().value()))](
            CleanupActivity activity) mutable { forBusy(changesTheDisk(activity)); }));

    m_lastCompletedSavings = m_compression->completedSavings();
    m_compressionObservation = m_compression->observeSavings([weak] {
        auto model = weak.lock();
        if (!model) return;
        const auto savings = model->m_compression->completedSavings();
        // A callback that leaves the completed savings as they were is dropped here. The value is
        // optional, so going from none to a first figure counts as a change.
        if (savings == model->m_lastCompletedSavings) return;
        model->m_lastCompletedSavings = savings;
        // The settings' change notification doubles as the channel for the objects beside the
        // model: observeChanges watches it, so the page models need no observation of their own
        // for them.
        model->m_settings->sendChange();
    });
    m_settings->sendChange();

    m_speedTestObservation = m_speedTest->testing().observe([weak](const auto&) {
        if (auto model = weak.lock()) model->m_settings->sendChange();
    });
    m_speedTestResultsObservation = m_speedTest->results().observe([weak](const auto&) {
        if (auto model = weak.lock()) model->m_settings->sendChange();
    });
    m_settings->sendChange();

    m_partitioningObservation = m_partitioning->observe([weak] {
        if (auto model = weak.lock()) model->m_settings->sendChange();
    });
    m_settings->sendChange();

    m_partitioning->setOnNotice([weak](const std::string& text) {
        if (auto model = weak.lock()) model->m_navigation->setNotice(text);
    });
    // The preference is read at each question, so switching alerts off takes effect without wiring
    // again. With the model gone the answer is false.
    m_driveHealth->setAlertsEnabled([weak] {
        auto model = weak.lock();
        return model && model->m_settings->preferences().driveHealthAlerts;
    });

    // Posted as the last step, when every callback is in place, so what the load sets off finds
    // its listeners. If the model is released first, nothing is loaded.
    if (m_loadInitialState)
        m_env.mainExecutor->post([weak] {
            if (auto model = weak.lock()) model->m_startup->loadStoredState();
        });
}

// The members are still alive in this body, so cancelling can reach the scan, the slot and the
// hooks that capture `this`. The weak pointers no longer lock by now, so callbacks that depend on
// them do nothing. The parts are then destroyed in reverse order of declaration.
TessikModel::~TessikModel() {
    m_scan->cancel();
    m_cleanupSlot->cancel();
    m_maintain->cancelWakeup();
    m_storage->stopCapacitySampling();
    m_maintain->stopFloorChecks();
    // An Empty Trash runs on to its end: TrashActions releases its slot.
    m_mapStorageObservation.end();
    m_compressionObservation.end();
    m_speedTestObservation.end();
    m_speedTestResultsObservation.end();
    m_partitioningObservation.end();
}

Observation TessikModel::observeChanges(std::function<void()> changed) const {
    // Several published fields live in the volume's session slot and are observed there directly.
    // A newly published field of any part must be added to the list below, or the page models that
    // follow the whole model will not hear of it.
    const VolumeSessionSlot& session = m_volume->session();
    return observeEach(std::move(changed),
                       m_settings->changes(),
                       m_navigation->section(),
                       m_navigation->settingsPane(),
                       m_navigation->showOnboarding(),
                       m_navigation->historySurface(),
                       m_navigation->exploreFocusPath(),
                       session.inspectedCandidateID,
                       m_volume->availableVolumes(),
                       m_volume->selectedVolume(),
                       session.snapshot,
                       session.scanProgress,
                       m_activity->isScanning(),
                       session.isRefreshingCleanupResults,
                       session.aggressiveMakeRoomSnapshotID,
                       session.requestedMakeRoomTargetBytes,
                       session.selectedCandidateIDs(),
                       m_picks->measuringPickIDs(),
                       session.activePlan,
                       m_review->cleanupSheetPlan(),
                       session.scheduledCleanupReviewID,
                       m_maintain->floorReview(),
                       m_activity->cleanupActivity(),
                       m_activity->cleanupProgress(),
                       session.trashEmptyingResult,
                       session.latestCleanup,
                       m_receipts->history(),
                       m_receipts->selectedHistoryID(),
                       m_storage->capacityHistory(),
                       m_activity->maintainIsWorking(),
                       m_maintain->maintainNotificationAuthorization(),
                       m_maintain->floorNotice(),
                       m_navigation->notice(),
                       m_navigation->errorMessage(),
                       m_storage->storageStory(),
                       m_storage->storageStoryLoadError());
}

}  // namespace dravik

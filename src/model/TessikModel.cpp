#include "model/TessikModel.h"

#include <stdexcept>
#include <utility>

#include "cleanup/StorageVolumeCatalog.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/DeveloperToolScanning.h"
#include "core/PathRules.h"
#include "model/ScanExclusions.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/FileSystem.h"
#include "platform/IdleConditions.h"
#include "platform/SystemInfo.h"

namespace dravik {

namespace {

template <class T>
void require(const std::shared_ptr<T>& dependency, const char* name) {
    if (!dependency) throw std::invalid_argument(std::string("TessikModel needs ") + name);
}

// "share/dravik/Privacy.md" beside the "bin" folder of the running program.
std::optional<std::string> shippedPrivacyNotice() {
    const std::string& program = currentExecutablePath();
    if (program.empty()) return std::nullopt;
    const std::string bin = PathRules::deletingLastComponent(program);
    const std::string path = PathRules::deletingLastComponent(bin) + "/share/dravik/Privacy.md";
    if (!pathExistsNoFollow(path)) return std::nullopt;
    return path;
}

}  // namespace

std::shared_ptr<DriveHealthMonitor> TessikModel::standardDriveHealthMonitor(const std::string& supportFolder,
                                                                         std::shared_ptr<NotificationCenter> center,
                                                                         std::shared_ptr<MainExecutor> executor,
                                                                         std::shared_ptr<Clock> clock) {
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

TessikModel::MakeServices TessikModel::standardServices(ScanServices scanServices) {
    return [scanServices](const StorageVolume& volume, const std::string& startupHome) {
        const bool startup = volume.isStartup;
        const std::string home = startup ? startupHome : volume.mountPath;
        const FileSystemScanScope scope = startup ? FileSystemScanScope::home() : FileSystemScanScope::volume(volume.name);
        VolumeServices services;
        services.scanner = std::make_shared<FileSystemScanner>(home, scope, volume.id, volume.name,
                                                               FileSystemScanner::CategoryGate{}, scanServices);
        services.executor = std::make_shared<FileSystemCleanupExecutor>(services.scanner->homeURL(), scope);
        services.planner = std::make_shared<CleanupPlanner>(
            SafePathPolicy(services.scanner->homeURL(), scope), volume.id, volume.name,
            startup ? std::nullopt : std::optional<std::string>(volume.mountPath), *scanServices.clock);
        services.buildFolders = scanServices.developerTools;
        return services;
    };
}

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
    if (!d.exists) d.exists = [](const std::string& path) { return pathExistsNoFollow(path); };
    if (!d.workspace) d.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    if (!d.privacyNotice) d.privacyNotice = shippedPrivacyNotice;

    std::shared_ptr<TessikModel> model(new TessikModel(std::move(d)));
    model->wire();
    return model;
}

TessikModel::TessikModel(Dependencies d)
    : m_preferencesStore(std::move(d.preferencesStore)),
      m_snapshotStore(std::move(d.snapshotStore)),
      m_historyStore(std::move(d.historyStore)),
      m_capacityHistoryStore(std::move(d.capacityHistoryStore)),
      m_diskMapSession(std::move(d.diskMapSession)),
      m_maintainNotifications(std::move(d.maintainNotifications)),
      m_trashService(std::move(d.trashService)),
      m_compression(std::move(d.compression)),
      m_containerStorage(std::move(d.containerStorage)),
      m_virtualMachines(std::move(d.virtualMachines)),
      m_speedTest(std::move(d.speedTest)),
      m_partitioning(std::move(d.partitioning)),
      m_driveHealth(std::move(d.driveHealth)),
      m_mainExecutor(std::move(d.mainExecutor)),
      m_clock(std::move(d.clock)),
      m_announcer(std::move(d.announcer)),
      m_volumeIdentity(std::move(d.volumeIdentity)),
      m_storageAt(std::move(d.storageAt)),
      m_exists(std::move(d.exists)),
      m_makeServices(std::move(d.makeServices)),
      m_loadInitialState(d.loadInitialState),
      m_workspace(std::move(d.workspace)),
      m_storageStoryStore(std::move(d.storageStoryStore)),
      m_privacyNotice(std::move(d.privacyNotice)) {
    // Settings, then the volume to work on.
    const AppPreferences loaded = m_preferencesStore->load();
    const std::vector<StorageVolume> volumes = d.volumeProvider();
    StorageVolume startup;
    bool haveStartup = false;
    for (const StorageVolume& v : volumes)
        if (v.isStartup) {
            startup = v;
            haveStartup = true;
            break;
        }
    if (!haveStartup)
        startup = StorageVolumeCatalog::fallbackStartupVolume(m_volumeIdentity("/"), m_storageAt("/"),
                                                              VolumeInfoProvider::system().isWritable("/"));

    StorageVolume selected = startup;
    if (loaded.lastVolumeID)
        for (const StorageVolume& v : volumes)
            if (v.id == *loaded.lastVolumeID) {
                selected = v;
                break;
            }

    m_startupHomeURL = PathRules::standardize(d.homeURL);
    VolumeServices services = m_makeServices(selected, m_startupHomeURL);
    m_availableVolumes.set(volumes.empty() ? std::vector<StorageVolume>{startup} : volumes);
    m_selectedVolume.set(selected);
    m_volumeProvider = std::move(d.volumeProvider);

    m_storedPreferences = loaded;
    m_guarded->lastTrashChangeAt = loaded.lastTrashChangeAt;
    m_section.set(loaded.lastSection);
    m_showOnboarding.set(!loaded.completedOnboarding);

    if (!m_capacityHistoryStore)
        m_capacityHistoryStore = std::make_shared<CapacityHistoryStore>(std::nullopt, kCapacityRetention);

    m_scanVolumeID = selected.id;
    m_services = std::move(services);
    m_snapshot.set(emptyScan(selected));

    m_trashProbe = d.trashProbe ? std::move(*d.trashProbe) : TrashReceiptReconciliation::Probe::live();
    m_idleStoryMaps = std::move(d.idleStoryMaps);
    if (!m_idleStoryMaps) {
        m_idleConditions = std::make_shared<SystemIdleConditions>();
        m_idleStoryMaps = std::make_shared<IdleStoryMapScheduler>(*m_clock, *m_idleConditions, m_mainExecutor);
    }
}

void TessikModel::wire() {
    const std::weak_ptr<TessikModel> weak = weak_from_this();

    // The map session asks, on its scan thread, when the volume last changed
    // through the receipts. It reads the file itself and the guarded copy of
    // the last Trash change, so it never waits for the main thread.
    m_diskMapSession->setLastDiskChange(
        [weak, store = m_historyStore, guarded = m_guarded](const StorageVolume& volume) -> std::optional<Date> {
            const std::optional<std::vector<CleanupRecord>> receipts = store->peek();
            if (!receipts) return Date::distantFuture();
            if (weak.expired()) return std::nullopt;
            std::optional<Date> lastTrashChange;
            {
                std::lock_guard lock(guarded->mutex);
                lastTrashChange = guarded->lastTrashChangeAt;
            }
            return lastDiskChange(volume, *receipts, lastTrashChange);
        });

    DiskChangeReporting::Callbacks callbacks;
    callbacks.onDiskChange = [weak](const std::vector<DiskMapMove>& moves) {
        if (auto model = weak.lock()) model->recordDiskMoves(moves);
    };
    callbacks.onTrashed = [weak](const std::vector<TrashedItem>& items) {
        if (auto model = weak.lock()) model->recordTrashMoves(items, CleanupOrigin::containers);
    };
    callbacks.onDiskChangeStarting = [weak](const std::vector<std::string>& paths) -> std::function<void()> {
        auto model = weak.lock();
        if (!model) return [] {};
        return model->diskChangeStarting(paths);
    };
    m_containerStorage->setDiskChangeCallbacks(callbacks);
    m_virtualMachines->setDiskChangeCallbacks(callbacks);

    // Published values do not replay here, so each observation runs once as
    // it is installed.
    auto readMap = [weak](const std::optional<DiskMapPresentation>& presentation) {
        auto model = weak.lock();
        if (!model || !presentation) return;
        model->onMain([storage = presentation->storage](TessikModel& m) { m.mapDidReadStorage(storage); });
    };
    m_mapStorageObservation = m_diskMapSession->presentation().observe(readMap);
    readMap(m_diskMapSession->presentation().value());

    m_lastCompletedSavings = m_compression->completedSavings();
    m_compressionObservation = m_compression->observeSavings([weak] {
        auto model = weak.lock();
        if (!model) return;
        const auto savings = model->m_compression->completedSavings();
        if (savings == model->m_lastCompletedSavings) return;
        model->m_lastCompletedSavings = savings;
        model->sendChange();
    });
    sendChange();

    m_speedTestObservation = m_speedTest->testing().observe([weak](const auto&) {
        if (auto model = weak.lock()) model->sendChange();
    });
    m_speedTestResultsObservation = m_speedTest->results().observe([weak](const auto&) {
        if (auto model = weak.lock()) model->sendChange();
    });
    sendChange();

    m_partitioningObservation = m_partitioning->observe([weak] {
        if (auto model = weak.lock()) model->sendChange();
    });
    sendChange();

    m_partitioning->setOnNotice([weak](const std::string& text) {
        if (auto model = weak.lock()) model->m_notice.set(text);
    });
    m_driveHealth->setAlertsEnabled([weak] {
        auto model = weak.lock();
        return model && model->m_storedPreferences.driveHealthAlerts;
    });

    if (m_loadInitialState) onMain([](TessikModel& model) { model.loadStoredState(); });
}

TessikModel::~TessikModel() {
    m_scanTask.cancel();
    m_cleanupTask.cancel();
    m_maintainTask.cancel();
    m_capacitySamplingTask.cancel();
    m_floorMonitorTask.cancel();
    m_trashTask.release();  // an Empty Trash runs on to its end
    m_mapStorageObservation.end();
    m_compressionObservation.end();
    m_speedTestObservation.end();
    m_speedTestResultsObservation.end();
    m_partitioningObservation.end();
}

void TessikModel::onMain(std::function<void(TessikModel&)> job) {
    m_mainExecutor->post([weak = weak_from_this(), job = std::move(job)] {
        if (auto model = weak.lock()) job(*model);
    });
}

// --- Settings -------------------------------------------------------------------

void TessikModel::storePreferences(AppPreferences preferences) {
    {
        std::lock_guard lock(m_guarded->mutex);
        m_guarded->lastTrashChangeAt = preferences.lastTrashChangeAt;
    }
    m_storedPreferences = std::move(preferences);
    m_preferencesStore->save(m_storedPreferences);
    if (m_maintainHooks) m_maintainHooks->maintainAuthorityChanged();
}

void TessikModel::setPreferences(AppPreferences preferences) {
    sendChange();
    storePreferences(std::move(preferences));
}

void TessikModel::editPreferences(const std::function<void(AppPreferences&)>& change) {
    AppPreferences copy = m_storedPreferences;
    change(copy);
    sendChange();
    storePreferences(std::move(copy));
}

// --- The two observed writers ------------------------------------------------------

void TessikModel::setActivePlan(std::optional<CleanupPlan> plan) {
    const bool isPlan = plan.has_value();
    m_activePlan.set(std::move(plan));
    if (isPlan) {
        m_cleanupSheetPlan.set(m_activePlan.value());
        m_cleanupReviewOpenedFrom.reset();
    }
}

void TessikModel::setHistory(std::vector<CleanupRecord> history) {
    ++m_historyVersion;
    m_history.set(std::move(history));
}

// --- Selection rules --------------------------------------------------------------

ScanSelectionPolicy::ExclusionTest TessikModel::excludedSinceScanTest() const {
    return ScanExclusions::sinceScanTest(m_storedPreferences);
}

std::set<std::string> TessikModel::keptPaths() const {
    return {m_storedPreferences.keptCandidatePaths.begin(), m_storedPreferences.keptCandidatePaths.end()};
}

// --- Maintain Mode's steps ------------------------------------------------------------

void TessikModel::scheduleMaintainModeWakeup() {
    if (m_maintainHooks) m_maintainHooks->scheduleWakeup();
}

void TessikModel::checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes) {
    if (m_maintainHooks) m_maintainHooks->checkFreeSpaceFloor(volumes);
}

}  // namespace dravik

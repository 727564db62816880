/*
 * Builds the application's model on top of scripted parts and a temporary home. FixtureSystem
 * supplies the volumes, the answers about paths and the disk map session; FixtureModel adds
 * stores, monitors and the dependency set that make() turns into a model. They share the home's
 * clock and one executor, whose queued work runs when runPending is called, so a test moves
 * asynchronous work on through settle(). The destructor takes the model apart first and then waits
 * for its tasks, because they still use the clock and the executor.
 */
#include "FixtureModel.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ProcessProbe.h"
#include "ModelQueues.h"
#include "core/PreferencesStore.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/StorageRulesInstallation.h"

namespace dravik::test {

StorageVolume FixtureSystem::startupVolume() {
    StorageVolume v;
    // The constructor puts this same id into scripted maps and, without real scans, gives it as
    // the identity of every path, which ties those maps to this volume.
    v.id = kStartupID;
    v.name = "Computer";
    v.mountPath = "/";
    v.total = 500'000'000'000;
    v.available = 100'000'000'000;
    v.isStartup = true;
    v.isInternal = true;
    v.isWritable = true;
    return v;
}

StorageVolume FixtureSystem::dataVolume() {
    StorageVolume v;
    v.id = kDataID;
    v.name = "Data";
    v.mountPath = "/media/data";
    v.total = 2'000'000'000'000;
    v.available = 1'500'000'000'000;
    v.isRemovable = true;
    v.isEjectable = true;
    v.isWritable = true;
    return v;
}

FixtureSystem::FixtureSystem(MapScans mapScans) {
    DiskMapSession::Dependencies s;
    if (mapScans == MapScans::none)
        s.snapshots = [this](const std::string&) {
            // The map and the time are captured when a stream is requested, so a new scriptedMap
            // or a moved clock shows from the next request on.
            return DiskMapSnapshotStream([map = scriptedMap, at = home.clock().now()](DiskMapSnapshotStream::Channel& channel) {
                // With no scripted map the stream ends without a single snapshot.
                if (!map) return;
                DiskMapInventorySnapshot finished;
                finished.root = *map;
                // The only snapshot sent is already the final one, so the session sees no partial
                // results.
                finished.isComplete = true;
                finished.isFinished = true;
                finished.accessLevel = DiskMapAccessLevel::full;
                finished.volumeID = kStartupID;
                finished.capturedAt = at;
                finished.provenance = DiskMapSnapshotProvenance::validated;
                channel.yield(std::move(finished));
            });
        };
    s.now = [this] { return home.clock().now(); };
    s.defaults = defaults;
    s.mainExecutor = executor;
    s.clock = home.sharedClock();
    s.log = log;
    // Real scans name the volume as the system does; a test lists it under that id.
    if (mapScans == MapScans::none) s.volumeIdentity = [](const std::string&) { return std::string(kStartupID); };
    // The rules are added while `s` is still being prepared, since the session is created from it
    // on the next line.
    installStorageRules(s);
    m_session = DiskMapSession::create(s);
    m_sessionTasks = m_session->tasks();
}

std::function<std::vector<StorageVolume>()> FixtureSystem::volumeProvider() {
    // Reads `volumes` at each call and returns a copy, so a test can change the list while the
    // model runs. The lambda holds `this`, so the fixture must outlive its users.
    return [this] {
        ++providerCalls;
        return volumes;
    };
}

std::function<std::string(const std::string& path)> FixtureSystem::volumeIdentity() {
    return [this](const std::string& path) {
        // An identity set by the test wins over the volume list. After that only an exact mount
        // path matches: "/media/data" can give the data volume's id, but "/media/data/photos"
        // gives "unknown".
        if (auto it = identities.find(path); it != identities.end()) return it->second;
        for (const StorageVolume& v : volumes)
            if (v.mountPath == path) return v.id;
        return std::string("unknown");
    };
}

std::function<bool(const std::string& path)> FixtureSystem::exists() {
    // Every path counts as present unless the test lists it as missing; the disk is not asked.
    return [this](const std::string& path) { return !missingPaths.contains(path); };
}

StorageSnapshot FixtureSystem::storageAt(const std::string&) { return StorageSnapshot{400'000'000'000, 40'000'000'000}; }

void FixtureSystem::storePreferences(const AppPreferences& preferences) {
    // Saves through a temporary store over the same defaults that the model's own preferences
    // store is built on.
    PreferencesStore(*defaults, {}).save(preferences);
}

FixtureModel::FixtureModel(MapScans mapScans) : FixtureSystem(mapScans) {
    speedTest = SpeedTestModel::create(
        nullptr, {.executor = executor, .watchMounts = {}, .volumes = nullptr},
        [](const StorageVolume&) { return std::int64_t{1} << 40; },
        [this](const StorageVolume& v) { return storeFolder.root() + "/" + v.id + " Dravik Speed Test"; },
        [](std::int64_t) {
            // The file holds 16 sequential blocks of 65,536 bytes or 256 random ones of 4096. The
            // limits are too long for a test to count on them to end a run; the destructor cancels
            // one that is still going.
            return SpeedTestConfiguration{.fileSize = 1'048'576,
                                          .sequentialBlock = 65'536,
                                          .randomBlock = 4096,
                                          .sequentialDuration = 36'000,
                                          .randomDuration = 36'000,
                                          .minimumWrite = INT64_MAX,
                                          .longestWrite = 36'000,
                                          .minimumFree = 0};
        });
    m_speedTestTasks = speedTest->tasks();

    // A reference to the member, so what is set here is what make() uses, and a test can replace
    // entries in between.
    TessikModel::Dependencies& d = dependencies;
    d.homeURL = home.home();
    // Tests of the start-up load turn it on; the others start from the empty model.
    d.loadInitialState = false;
    d.preferencesStore = std::make_shared<PreferencesStore>(*defaults, std::vector<UserDefaults*>{});
    d.snapshotStore = std::make_shared<SnapshotStore>(storeFolder.root());
    d.historyStore = std::make_shared<HistoryStore>(storeFolder.root(), home.clock());
    d.capacityHistoryStore = std::make_shared<CapacityHistoryStore>(storeFolder.root(), StorageHistory::kCapacityRetention);
    d.diskMapSession = m_session;
    d.volumeProvider = volumeProvider();
    d.maintainNotifications = notifications;
    d.trashService = std::make_shared<FinderTrashService>();
    d.compression = compression;
    d.containerStorage = containers;
    d.virtualMachines = virtualMachines;
    d.clock = home.sharedClock();
    d.speedTest = speedTest;
    d.partitioning = partitioning;
    driveHealth = DriveHealthMonitor::create({
        .store = std::make_shared<DriveHealthHistoryStore>(storeFolder.root()),
        .notifier = healthNotifier,
        .read = [this] { return healthDisks; },
        .mainExecutor = executor,
        .clock = d.clock,
        .mountWatcher = mounts.factory(),
        .mountIDs = mounts.mountIDs(),
    });
    d.driveHealth = driveHealth;
    d.mainExecutor = executor;
    d.announcer = announcer;
    d.volumeIdentity = volumeIdentity();
    d.storageAt = storageAt;
    d.exists = exists();
    // home.services() is evaluated here, with the developer tools known at this moment. A later
    // useDeveloperTools() on the home does not reach this entry.
    d.makeServices = TessikModel::standardServices(home.services());
    d.servicesGeneration = servicesGeneration;
    d.workspace = workspace;
    d.storageStoryStore = std::make_shared<StorageStoryStore>(storeFolder.root(), kStoryEntries, kStoryMapsKeepingFolders);
}

FixtureModel::~FixtureModel() {
    // There is no model if the test never called make(). Otherwise its task trackers are fetched
    // now, because they cannot be asked for once it is gone and the wait below counts on them.
    if (m_model) {
        m_modelTasks = m_model->tasks();
        m_samplingTasks = m_model->environment().samplingTasks;
    }
    m_model.reset();
    // This calls the session's own reset and does not release the pointer.
    m_session->reset();
    // The monitor's hourly alarm is cancelled with it.
    dependencies.driveHealth.reset();
    // The monitor is held both here and in `dependencies`; releasing just one of them would keep
    // it and its alarm alive.
    driveHealth.reset();
    // Its hourly wait sleeps on the home's clock too.
    dependencies.idleStoryMaps.reset();
    if (speedTest->cancellation()) speedTest->cancellation()->cancel();
    // Tasks may wait for the main thread: keep running it until they end.
    // The sampling loop and cancelled alarms' waits sleep on the home's
    // clock, which ends with the fixture.
    const bool ended = eventually([&] {
        executor->runPending();
        return m_modelTasks.runningCount() == 0 && m_samplingTasks.runningCount() == 0 &&
               m_sessionTasks.runningCount() == 0 && m_speedTestTasks.runningCount() == 0 &&
               home.clock().sleepers() == 0;
    });
    EXPECT_TRUE(ended) << "a task of the model, or a wait on the home's clock, outlived the model";
    // Tasks may queue store writes until they end, so the queues are drained after the wait. The
    // last runPending takes up what was posted to the main thread meanwhile.
    drainStoreWrites(m_storeQueues);
    executor->runPending();
}

TessikModel& FixtureModel::make() {
    // A second call replaces the model and the trackers that settle() watches. Store queues are
    // added to the list instead, so writes of the earlier model are still drained.
    m_model = TessikModel::create(dependencies);
    m_modelTasks = m_model->tasks();
    m_samplingTasks = m_model->environment().samplingTasks;
    const auto queues = storeQueues(m_model->environment());
    m_storeQueues.insert(m_storeQueues.end(), queues.begin(), queues.end());
    // The hooks are set on the finished model, so they play no part while it is being created.
    m_model->maintain().setHooks(maintainHooks);
    return *m_model;
}

const ScanSnapshot& FixtureSystem::publishScan(ScanLifecycle& scan, WorkingVolume& volume,
                                               FileSystemScanProfile profile) {
    FileSystemScanner::Settings settings;
    settings.profile = profile;
    // The scan's result goes straight to publishResults on the calling thread, and progress
    // reports are dropped.
    scan.publishResults(volume.scanner()->scan(settings, [](const ScanProgressState&) {}));
    return scan.snapshot().value();
}

const ScanSnapshot& FixtureModel::publishScan(FileSystemScanProfile profile) {
    // Needs make() to have been called, since the model is used unchecked.
    return FixtureSystem::publishScan(m_model->scan(), m_model->volume(), profile);
}

void FixtureModel::settle() {
    const bool settled = eventually([&] {
        // Repeated in rounds, because running queued work or finishing a write can post more; the
        // counts are read only after both steps. The sampling tasks are left out: their loop
        // sleeps on a clock that stands still, so waiting for them would not end.
        executor->runPending();
        drainStoreWrites(m_storeQueues);
        return m_modelTasks.runningCount() == 0 && executor->pendingCount() == 0;
    });
    // Marks the test as failed but lets it go on.
    if (!settled) ADD_FAILURE() << "the model's tasks did not settle";
}

}  // namespace dravik::test

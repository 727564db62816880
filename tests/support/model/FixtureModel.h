#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FixtureHome.h"
#include "InMemoryUserDefaults.h"
#include "FakeWorkspace.h"
#include "ManualMainExecutor.h"
#include "RecordingAnnouncer.h"
#include "RecordingConversionNotifier.h"
#include "RecordingNeighbours.h"
#include "RecordingSystemLog.h"
#include "ScriptedMountWatcher.h"
#include "TempTree.h"
#include "cleanup/FinderTrashService.h"
#include "diskmap/DiskMapNode.h"
#include "model/TessikModel.h"

namespace dravik::test {

// The world the central model runs in, for the model as a whole and for its
// parts built alone: a FixtureHome, the real stores' temporary folder, a
// manual main thread and the home's manual clock, a real map session whose
// scans read nothing by default (its book shows what the model did), and
// the volume list, the identity at each mount path and what exists, which
// are the test's to change.
class FixtureSystem {
public:
    static constexpr const char* kStartupID = "startup-id";
    static constexpr const char* kDataID = "data-id";
    static constexpr int kStoryEntries = 200;
    static constexpr int kStoryMapsKeepingFolders = 6;

    // Whether the map session's scans read nothing (the default: tests look
    // at its book of changes) or scan the volume's folder for real; a real
    // scan's volume is listed under the id the system reads at its folder.
    enum class MapScans { none, real };

    explicit FixtureSystem(MapScans mapScans = MapScans::none);
    FixtureSystem(const FixtureSystem&) = delete;
    FixtureSystem& operator=(const FixtureSystem&) = delete;

    // The startup volume at "/" and a writable data volume at /media/data.
    static StorageVolume startupVolume();
    static StorageVolume dataVolume();

    DiskMapSession& session() { return *m_session; }
    // Settings as a test wants them stored before the model starts.
    void storePreferences(const AppPreferences& preferences);

    // The system's answers, read from the lists below when called.
    std::function<std::vector<StorageVolume>()> volumeProvider();
    std::function<std::string(const std::string& path)> volumeIdentity();
    std::function<bool(const std::string& path)> exists();
    static StorageSnapshot storageAt(const std::string& path);

    FixtureHome home;
    TempTree storeFolder;
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<RecordingAnnouncer> announcer = std::make_shared<RecordingAnnouncer>();
    std::shared_ptr<RecordingSystemLog> log = std::make_shared<RecordingSystemLog>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();

    // Without real map scans: the map every scan ends with, as one finished
    // snapshot of the startup volume; none maps nothing.
    std::optional<DiskMapNode> scriptedMap;

    // What the volume provider lists, and how often it was asked.
    std::vector<StorageVolume> volumes{startupVolume(), dataVolume()};
    int providerCalls = 0;
    // The identity read at a path; a path not listed reads as the listed volume mounted there.
    std::map<std::string, std::string> identities;
    std::set<std::string> missingPaths;

protected:
    // A finished scan of the home by the volume's real scanner, on this
    // thread, published through `scan` as the scan lifecycle would.
    static const ScanSnapshot& publishScan(ScanLifecycle& scan, WorkingVolume& volume, FileSystemScanProfile profile);

    std::shared_ptr<DiskMapSession> m_session;
    TaskGroup m_sessionTasks;
};

// The real central model in a FixtureSystem: real scanner, executor and
// planner of each volume, real stores in a temporary folder and the real
// Trash. The neighbours are recording fakes.
class FixtureModel : public FixtureSystem {
public:
    explicit FixtureModel(MapScans mapScans = MapScans::none);
    ~FixtureModel();
    FixtureModel(const FixtureModel&) = delete;
    FixtureModel& operator=(const FixtureModel&) = delete;

    // Builds the model; the dependencies can be changed before.
    TessikModel& make();
    TessikModel& model() { return *m_model; }
    std::shared_ptr<TessikModel>& modelPointer() { return m_model; }

    // A finished scan of the home by the model's real scanner, on this
    // thread, published as the model's results (as the scan lifecycle would).
    const ScanSnapshot& publishScan(FileSystemScanProfile profile = FileSystemScanProfile::standard);
    // Runs the main thread until nothing is queued and no task of the model runs.
    void settle();

    std::shared_ptr<RecordingCompression> compression = std::make_shared<RecordingCompression>();
    std::shared_ptr<RecordingDiskChanges> containers = std::make_shared<RecordingDiskChanges>();
    std::shared_ptr<RecordingDiskChanges> virtualMachines = std::make_shared<RecordingDiskChanges>();
    // The real speed-test model, storing nothing; a test it starts on a
    // volume writes into the store folder and runs until it is stopped.
    std::shared_ptr<SpeedTestModel> speedTest;
    std::shared_ptr<RecordingPartitioning> partitioning = std::make_shared<RecordingPartitioning>();
    // The real drive-health monitor over a store in `storeFolder`; its drives are `healthDisks`.
    std::vector<DriveHealthReader::Disk> healthDisks;
    std::shared_ptr<RecordingConversionNotifier> healthNotifier = std::make_shared<RecordingConversionNotifier>();
    ScriptedMounts mounts;
    std::shared_ptr<DriveHealthMonitor> driveHealth;
    std::shared_ptr<RecordingMaintainNotifications> notifications =
        std::make_shared<RecordingMaintainNotifications>();
    std::shared_ptr<RecordingMaintainHooks> maintainHooks = std::make_shared<RecordingMaintainHooks>();

    // The model's count of the selected volume's services: moving it on
    // makes the work running on them stale, as a volume change would.
    std::shared_ptr<Generation> servicesGeneration = std::make_shared<Generation>();

    TessikModel::Dependencies dependencies;

private:
    std::shared_ptr<TessikModel> m_model;
    // The stores' queues of every model made: their jobs outlive the model,
    // and one still queued would make the store folder again once the
    // fixture removed it.
    std::vector<std::shared_ptr<SerialExecutor>> m_storeQueues;
    TaskGroup m_modelTasks;
    TaskGroup m_samplingTasks;
    TaskGroup m_speedTestTasks;
};

}  // namespace dravik::test

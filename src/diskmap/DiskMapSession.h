#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/DiskMapScanProgress.h"
#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "devtools/HeldFile.h"
#include "devtools/HeldFileFinder.h"
#include "devtools/HeldFileStatus.h"
#include "devtools/ProtectedSpaceMeasurement.h"
#include "devtools/ProtectedSpaceMeasurer.h"
#include "devtools/ProtectedSpaceStatus.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/DiskMapPreparedUpdate.h"
#include "diskmap/DiskMapPresentation.h"
#include "diskmap/DiskMapScanEnvironment.h"
#include "diskmap/DiskMapSnapshotStream.h"
#include "diskmap/DiskMapWorker.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/OverviewStorageInventorySnapshot.h"
#include "diskmap/RecordedDiskMapMove.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/MainExecutor.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

namespace dravik {

// Owns the storage map of the selected volume: decides whether the map on
// show can stay or a new whole-disk scan must start, feeds the scan's
// snapshots to a DiskMapWorker, publishes what the worker prepares, keeps
// the book of the application's own disk changes so that no stale map
// passes for a fresh one, and runs the held-file and protected-space
// actions of the map.
//
// Threads and ownership:
// - The session lives on the main thread. Every public function is called
//   there, and the published fields change and notify there only.
// - Its long steps run as background tasks of its own task group
//   (platform/BackgroundTask.h): the scan, update, focus and held-file
//   tasks each in a slot, a newer task of a kind cancelling the one before;
//   the record and protected-space tasks in no slot. Each carries the mark
//   of the generation it started with and reaches the session only through
//   the session's background steps (platform/BackgroundSteps.h): a result
//   handed back runs on the main thread while the session lives, and is
//   dropped there when its generation moved on. A task that asks the main
//   thread and waits stops waiting when it is cancelled before its question
//   was taken up, so the main thread never waits for a task.
// - reset() cancels the four kinds in slots; releasing the session cancels
//   every task it started. tasks() lets a caller wait until they have all
//   ended (never on the main thread while they may wait for it).
// - A worker's volumeUnavailable failure resets the mapping where the
//   lifecycle says so; a cancellation ends a task quietly; any other
//   failure is written to the system log (category "DiskMap") and the task
//   ends as its step says for failures.
// - The worker does all tree work on its own serial executor.
class DiskMapSession {
public:
    // From a volume's mount path to the snapshots of a whole-disk scan of it.
    using SnapshotSource = std::function<DiskMapSnapshotStream(const std::string& mountPath)>;
    // The same, but the stream may end on a fresh saved map whose scan
    // started after the not-before date.
    using ReusableSnapshotSource =
        std::function<DiskMapSnapshotStream(const std::string& mountPath, std::optional<Date> notBefore)>;
    using StorageSnapshotSource = DiskMapWorker::StorageSnapshotSource;
    using VolumeIdentitySource = DiskMapWorker::VolumeIdentitySource;
    // The application's own knowledge of the newest disk change of a volume.
    // Called on the scan task's thread; it may block.
    using LastDiskChange = std::function<std::optional<Date>(const StorageVolume& volume)>;
    // Records a Storage Story checkpoint; called on the main thread.
    using RecordStorageStory = std::function<void(const DiskMapInventorySnapshot&, const StorageSnapshot&)>;

    // What the session is made with, in the order of its creation's
    // arguments, then the platform's side.
    struct Dependencies {
        // Empty: the running system's scan of the volume with `scanEnvironment`.
        SnapshotSource snapshots;
        StorageSnapshotSource storageSnapshot = DiskMapWorker::defaultStorageSnapshot;
        VolumeIdentitySource volumeIdentity = DiskMapWorker::defaultVolumeIdentity;
        ReusableSnapshotSource reusableSnapshots;  // none when empty
        std::function<Date()> now = [] { return Date::now(); };
        std::shared_ptr<UserDefaults> defaults;  // nothing loaded or saved without it
        ProtectedSpaceMeasurer protectedSpaceMeasurer;
        HeldFileFinder heldFileFinder;  // no search when its `find` is empty
        std::shared_ptr<MainExecutor> mainExecutor;  // required
        std::shared_ptr<Clock> clock;                // the continuous waits; the system clock when null
        std::shared_ptr<SystemLog> log;              // failures no screen shows; the system log when null
        // The volume's devices searched for held files; HeldFileScan::devices when empty.
        std::function<std::set<std::uint64_t>(const std::string& mountPath, bool isStartup)> heldFileDevices;
        DiskMapWorker::Services workerServices;  // passed to every worker
        // What the running system's scan reads and sums with; the Story and
        // Overview totals are empty unless the storage rules are installed.
        DiskMapScanEnvironment scanEnvironment;
    };

    // Windows, recorded moves and fresh saved maps are compared in seconds.
    static constexpr double kChangeLifetime = 604'800;   // closed windows and recorded moves
    static constexpr double kFinishedMapLifetime = 86'400;
    static constexpr double kHeldFileSearchSpacing = 30;
    static constexpr double kHolderWait = 3;
    static constexpr double kHolderPause = 0.2;
    static constexpr double kFreeSpaceWait = 30;
    static constexpr double kFreeSpacePause = 1;
    static constexpr int kMaxDepth = 4;

    // Creates the session and loads the two stored lists from `defaults`.
    static std::shared_ptr<DiskMapSession> create(Dependencies dependencies);
    // Cancels every task the session started (the scan's feed with them);
    // tasks still running publish nothing more.
    ~DiskMapSession();
    DiskMapSession(const DiskMapSession&) = delete;
    DiskMapSession& operator=(const DiskMapSession&) = delete;

    // The running system's scan of a volume: maximum depth 4, no reuse of a
    // saved map, the pace current on the calling thread.
    static DiskMapSnapshotStream scannerSnapshots(const std::string& mountPath,
                                                  const DiskMapScanEnvironment& environment);
    // The application's reusable source: the same scan, but a saved map
    // younger than a day and started after `notBefore` ends it. Bind it with
    // the dependencies' `scanEnvironment` once that is complete.
    static DiskMapSnapshotStream reusableScannerSnapshots(const std::string& mountPath, std::optional<Date> notBefore,
                                                          const DiskMapScanEnvironment& environment);

    // Published fields: read and observed on the main thread.
    const Observable<std::optional<DiskMapPresentation>>& presentation() const { return m_presentation; }
    const Observable<bool>& isScanning() const { return m_isScanning; }
    const Observable<bool>& isRefreshingSavedMap() const { return m_isRefreshingSavedMap; }
    const Observable<bool>& isPartialResult() const { return m_isPartialResult; }
    const Observable<std::optional<OverviewStorageInventorySnapshot>>& overviewSnapshot() const {
        return m_overviewSnapshot;
    }
    const Observable<std::optional<DiskMapScanProgress>>& mappingProgress() const { return m_mappingProgress; }
    const Observable<std::optional<Date>>& lastMappedAt() const { return m_lastMappedAt; }
    // Why the last scan stopped before its end (the scan failed, not the
    // person); none while a scan runs, after one that ended, and after reset().
    const Observable<std::optional<std::string>>& mappingFailure() const { return m_mappingFailure; }
    const Observable<ProtectedSpaceStatus>& protectedSpaceStatus() const { return m_protectedSpaceStatus; }
    const Observable<std::vector<HeldFile>>& heldFiles() const { return m_heldFiles; }
    const Observable<std::map<std::string, HeldFileStatus>>& heldFileStatus() const { return m_heldFileStatus; }

    void setLastDiskChange(LastDiskChange lastDiskChange) { m_lastDiskChange = std::move(lastDiskChange); }
    const LastDiskChange& lastDiskChange() const { return m_lastDiskChange; }

    // --- Disk changes made by the application --------------------------------
    // Around every operation that moves files on a volume: begin before,
    // end after, and record what moved or invalidate when that is unknown.
    Uuid beginChange(const std::string& volumeID);
    void endChange(const Uuid& id);
    void invalidate(const std::string& volumeID);
    void record(const std::vector<DiskMapMove>& moves, const std::string& volumeID);

    // --- The mapping ----------------------------------------------------------
    // Keeps the map on show (updated with the candidates and storage) or
    // starts a new scan of the volume.
    void startIfNeeded(const StorageVolume& volume, std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                       DiskScanPace pace, RecordStorageStory recordStorageStory);
    // A new scan that reads the whole volume even when a fresh saved map
    // exists; the node on show is opened again once the new map holds it.
    void refresh(const StorageVolume& volume, std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                 DiskScanPace pace, RecordStorageStory recordStorageStory);
    // Drops the mapping; nothing of it is published any more.
    void reset();
    void focus(const std::string& nodeID);
    // The root of the presentation on show; null without one.
    const DiskMapNode* root() const;

    // --- Held files and protected space ----------------------------------------
    std::optional<HeldFile> heldFile(const std::string& nodeID) const;
    void quitHolders(const std::string& nodeID, bool force);
    void measureProtectedSpace();

    // --- The book, for the lifecycle and for inspection -----------------------
    bool finishedMapIsOld() const;
    std::optional<Date> changeStart(const std::string& volumeID) const;
    std::optional<Date> lastChange(const std::string& volumeID) const;
    bool walkOverlapsChange(const DiskMapInventorySnapshot& snapshot, const std::string& volumeID,
                            Date walkStartedAt) const;
    void forgetOldChanges(Date at);
    bool isStale(const std::string& volumeID) const { return m_staleVolumeIDs.contains(volumeID); }
    bool invalidatedDuringScan() const { return m_invalidatedDuringScan; }
    bool hasContext() const { return m_context.has_value(); }
    // A map worker exists and it maps the startup volume.
    bool workerIsStartup() const { return m_worker && m_workerIsStartup; }
    // A measurer of protected space was given: without one nothing offers measuring.
    bool canMeasureProtectedSpace() const { return static_cast<bool>(m_protectedSpaceMeasurer.measure); }
    const std::vector<RecordedDiskMapMove>& recordedMoves() const { return m_recordedMoves; }
    const std::vector<ProtectedSpaceMeasurement>& protectedSpace() const { return m_protectedSpace; }
    std::size_t changeWindowCount() const { return m_changes.size(); }
    std::uint64_t generation() const { return m_generation.value(); }

    // Publishes a worker update when `generation` is still current and the
    // update is newer than every update applied since the last reset.
    void apply(const DiskMapPreparedUpdate& update, const Generation::Mark& generation);

    // Every task the session started; they all end soon after the session
    // is released.
    const TaskGroup& tasks() const { return m_tasks; }
    // What the session's views post and tell time with.
    const std::shared_ptr<MainExecutor>& mainExecutor() const { return m_executor; }
    const std::shared_ptr<Clock>& clock() const { return m_clock; }

private:
    struct DiskChange {
        std::string volumeID;
        Date start;
        std::optional<Date> end;  // open while absent
    };
    struct Context {
        StorageVolume volume;
    };
    struct MainThread;
    struct QuitRequest;
    struct ScanRun;

    explicit DiskMapSession(Dependencies dependencies);
    void load();
    // What a task started now reaches the session with.
    MainThread mainThread();

    void startScan(const StorageVolume& volume, std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                   DiskScanPace pace, RecordStorageStory recordStorageStory);
    void finish(const Generation::Mark& generation);
    void checkHeldFiles();
    void publishProgress(const DiskMapScanProgress& progress);

    // The steps that run on task threads.
    static void runScan(const ScanRun& run, std::stop_token stop);
    static void runQuit(const QuitRequest& request, std::stop_token stop);
    // The worker's rebuild for a new held-file list, applied when current;
    // runs on a task thread after the list was published.
    static void showOnWorker(const MainThread& main, SystemLog& log, const std::shared_ptr<DiskMapWorker>& worker,
                             const std::vector<HeldFile>& files, const Generation::Mark& generation,
                             std::stop_token stop);
    // On the main thread: publishes the list when `generation` is current.
    bool showHeldFiles(const std::vector<HeldFile>& files, const Generation::Mark& generation);

    // Injected.
    SnapshotSource m_snapshots;
    ReusableSnapshotSource m_reusableSnapshots;
    LastDiskChange m_lastDiskChange = [](const StorageVolume&) { return std::optional<Date>(); };
    std::function<Date()> m_now;
    StorageSnapshotSource m_storageSnapshot;
    VolumeIdentitySource m_volumeIdentity;
    std::shared_ptr<UserDefaults> m_defaults;
    ProtectedSpaceMeasurer m_protectedSpaceMeasurer;
    HeldFileFinder m_heldFileFinder;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SystemLog> m_log;
    std::function<std::set<std::uint64_t>(const std::string&, bool)> m_heldFileDevicesOf;
    DiskMapWorker::Services m_workerServices;

    // Published.
    Observable<std::optional<DiskMapPresentation>> m_presentation;
    Observable<bool> m_isScanning{false};
    Observable<bool> m_isRefreshingSavedMap{false};
    Observable<bool> m_isPartialResult{false};
    Observable<std::optional<OverviewStorageInventorySnapshot>> m_overviewSnapshot;
    Observable<std::optional<DiskMapScanProgress>> m_mappingProgress;
    Observable<std::optional<Date>> m_lastMappedAt;
    Observable<std::optional<std::string>> m_mappingFailure;
    Observable<ProtectedSpaceStatus> m_protectedSpaceStatus{ProtectedSpaceStatus::idle};
    Observable<std::vector<HeldFile>> m_heldFiles;
    Observable<std::map<std::string, HeldFileStatus>> m_heldFileStatus;

    // The book and the mapping; main thread only.
    std::set<std::string> m_staleVolumeIDs;
    bool m_invalidatedDuringScan = false;
    std::map<Uuid, DiskChange> m_changes;
    std::optional<Date> m_lastInventoryCapturedAt;
    std::optional<Context> m_context;
    std::shared_ptr<DiskMapWorker> m_worker;
    std::optional<std::string> m_workerVolumeID;
    std::vector<RecordedDiskMapMove> m_recordedMoves;
    std::vector<ProtectedSpaceMeasurement> m_protectedSpace;
    bool m_workerIsStartup = false;
    std::set<std::uint64_t> m_heldFileDevices;
    std::optional<Date> m_heldFilesCheckedAt;
    TaskGroup m_tasks;
    // Every hand-back and question of the tasks; they end with the session.
    BackgroundSteps m_steps;
    BackgroundTask m_heldFileTask, m_scanTask, m_updateTask, m_focusTask;
    Generation m_generation;
    std::uint64_t m_appliedRevision = 0;
    std::uint64_t m_appliedContentRevision = 0;
    std::uint64_t m_appliedPresentationRevision = 0;
    bool m_overviewSnapshotIsMapped = false;
    std::optional<DiskMapWorkerReturn> m_returnTo;  // during refresh() only: the node to open the new map at
    bool m_hasUsableResult = false;
};

}  // namespace dravik

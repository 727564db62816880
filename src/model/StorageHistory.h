#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/Observable.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/TrashedItem.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"
#include "platform/IdleConditions.h"
#include "storage/CapacitySample.h"
#include "storage/DiskRunway.h"
#include "storage/IdleStoryMapScheduler.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

// The volumes' storage over time and the storage map's hooks: the daily
// capacity readings and their hourly sampling, the Storage Story's
// checkpoints (from scans, from maps made while the computer is idle or
// when the Story is stale), the values derived from both, and what the map
// session and the page models report of moves and Trash changes.
//
// Threads and ownership:
// - Main thread. The capacity store is called on the capacity queue and
//   the Story store on the Story queue, each in the order issued; results
//   come back through the main executor. A capacity result is published
//   only while no later reading or clearing was issued after it.
// - The hourly sampling sleeps on the continuous clock in the environment's
//   sampling group, out of `tasks`, and ends with this part.
class StorageHistory {
public:
    // The least free-space difference, the largest total difference and the
    // spacing for a map reading to refresh the volumes.
    static constexpr std::int64_t kMapFreeSpaceStep = 50'000'000;
    static constexpr std::int64_t kMapTotalTolerance = 67'108'864;
    static constexpr double kMapRefreshSpacing = 30;
    static constexpr double kCapacityRetention = 7'776'000;
    static constexpr double kCapacitySamplingPeriod = 3'600;
    static constexpr double kStoryReadingWindow = 1'800;
    static constexpr double kCachedMapSpacing = 900;

    // `idleStoryMaps`: built on the model's clock and the system's idle
    // readings when null.
    StorageHistory(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                   ModelSettings& settings, ModelNavigation& navigation, ModelActivity& activity,
                   std::shared_ptr<IdleStoryMapScheduler> idleStoryMaps);
    ~StorageHistory();
    StorageHistory(const StorageHistory&) = delete;
    StorageHistory& operator=(const StorageHistory&) = delete;

    // --- Capacity readings ---------------------------------------------------
    const Observable<std::vector<CapacitySample>>& capacityHistory() const { return m_capacityHistory; }
    bool capacityHistoryIsLoaded() const { return m_capacityHistoryIsLoaded; }
    std::uint64_t capacityRecordGeneration() const { return m_capacityRecordGeneration.value(); }
    // The start-up load of the samples; `then` runs on the main thread once they are published.
    void loadCapacityHistory(std::function<void()> then);
    // A reading of every connected volume, once the samples are loaded.
    void recordCapacityReadings(Date at);
    // Replaces the sampling task by one that refreshes the volumes (and so
    // records a reading) every hour of continuous time.
    void startCapacitySampling();
    void stopCapacitySampling() { m_capacitySamplingTask.cancel(); }
    // Forgets the selected volume's readings.
    void clearCapacityHistory();
    int capacityHistoryDayCount() const;
    // The selected volume's readings were cleared since Dravik started, so
    // those it has began afresh.
    bool capacityHistoryStartedOver() const;
    DiskRunway diskRunway() const;

    // --- The Storage Story ------------------------------------------------------
    const Observable<std::vector<StorageStoryCheckpoint>>& storageStory() const { return m_storageStory; }
    const Observable<std::optional<std::string>>& storageStoryLoadError() const { return m_storageStoryLoadError; }
    // Why the Story could not be read or written; none once a write worked.
    void setStorageStoryLoadError(std::optional<std::string> error) { m_storageStoryLoadError.set(std::move(error)); }
    void clearStorageStoryLoadError() { m_storageStoryLoadError.set(std::nullopt); }
    // The Story store's folder archive; nullptr without a Story store.
    StorageStoryFolderArchive* storyFolderArchive() const;
    bool hasStoryStore() const { return m_env.storageStoryStore != nullptr; }
    // The start-up load of the Story; `then` gets whether it was read.
    void loadStorageStory(std::function<void(bool loaded)> then);
    // Records a checkpoint on the Story queue. Stored: the list is
    // published; `then` gets the list, or else the store's error text when
    // it gave one (none when the store is missing or failed otherwise).
    using Recorded = std::function<void(std::optional<std::vector<StorageStoryCheckpoint>> stored,
                                        std::optional<std::string> storeError)>;
    void recordCheckpoint(StorageStoryCheckpoint checkpoint, Recorded then);
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const;
    StorageStoryAnalysis storageStoryAnalysis() const;
    // Forgets the selected volume's checkpoints, keeping the current scan as
    // its new starting point when it can be one.
    void clearStorageStory();
    // The capacity reading or Story checkpoint of a volume closest to a date,
    // within the window; a sample wins a tie.
    std::optional<StorageSnapshot> storageReading(const std::string& volumeID, Date near) const;

    // --- Story maps -----------------------------------------------------------------
    const IdleStoryMapScheduler& idleStoryMaps() const { return *m_idleStoryMaps; }
    // Started once by the application.
    void startIdleStoryMaps();
    bool mapStoryWhileIdleIfDue(Date now);
    void updateStorageStoryMap(DiskScanPace pace);
    void updateStorageStoryMapIfStale(Date now);
    // Turns a finished map of the selected volume into a Story checkpoint.
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage);

    // --- The map session's and the page models' hooks ------------------------------
    // When the volume last changed through receipts or the Trash; none without a date.
    static std::optional<Date> lastDiskChange(const StorageVolume& volume, const std::vector<CleanupRecord>& receipts,
                                              std::optional<Date> lastTrashChangeAt);
    void recordDiskMoves(const std::vector<DiskMapMove>& moves);
    void recordTrashMoves(const std::vector<TrashedItem>& items, CleanupOrigin origin);
    // Begins one map change per volume holding the paths; the function
    // returned ends them (while the model lives).
    std::function<void()> diskChangeStarting(const std::vector<std::string>& paths);
    // A storage reading of the map: refreshes the volumes when the selected
    // one's free space moved enough, at most every 30 seconds.
    void mapDidReadStorage(const StorageSnapshot& storage);

private:
    void recordStoryCheckpoint(StorageStoryCheckpoint checkpoint);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    Receipts& m_receipts;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;

    Observable<std::vector<CapacitySample>> m_capacityHistory;
    bool m_capacityHistoryIsLoaded = false;
    Generation m_capacityRecordGeneration;
    std::set<std::string> m_capacityClearedVolumes;
    Observable<std::vector<StorageStoryCheckpoint>> m_storageStory;
    Observable<std::optional<std::string>> m_storageStoryLoadError;
    Date m_lastMapStorageRefreshAt = Date::distantPast();
    std::shared_ptr<IdleConditions> m_idleConditions;
    BackgroundSteps m_steps;
    BackgroundSteps m_sampling;  // in the sampling group
    BackgroundTask m_capacitySamplingTask;
    // Last: stopped and joined before the clock it sleeps on goes.
    std::shared_ptr<IdleStoryMapScheduler> m_idleStoryMaps;
};

}  // namespace dravik

#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/FileSystemScanner.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "model/MaintainAccess.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/ScanPurpose.h"
#include "model/SelectedCandidates.h"
#include "model/StorageHistory.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// Scans of the selected volume and what their results are worth: starting
// one, publishing its progress, adopting its result (or the saved scan of
// a volume), saving and recording it in the Storage Story, handing it on to
// Maintain Mode, and whether the results shown can still be trusted.
//
// Threads and ownership:
// - Main thread, except the scan itself: it runs in this part's scan slot
//   on a thread of its own (the scanner blocks it). Its settings are read on
//   the main thread as it starts; its progress and its end come back through
//   the main executor, each dropped when the services' generation moved on
//   since the start (the volume changed meanwhile).
// - The scan's results, progress and selection live in the volume's
//   session; a volume change drops them with it.
class ScanLifecycle {
public:
    // Results a day old (measured from their completion) are stale.
    static constexpr double kResultsLifetime = 86'400;
    // A floor review waits this long for the scan it asked for.
    static constexpr double kFloorReviewWait = 1'800;

    ScanLifecycle(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                  Receipts& receipts, StorageHistory& storage, MaintainAccess& maintain, ModelSettings& settings,
                  ModelNavigation& navigation, ModelActivity& activity);
    ~ScanLifecycle();
    ScanLifecycle(const ScanLifecycle&) = delete;
    ScanLifecycle& operator=(const ScanLifecycle&) = delete;

    // --- Published, from the volume's session ------------------------------------
    const Observable<ScanSnapshot>& snapshot() const { return m_volume.session().snapshot; }
    const Observable<std::optional<ScanProgressState>>& scanProgress() const {
        return m_volume.session().scanProgress;
    }
    // The running scan keeps the selection, as a refresh of results already shown does.
    const Observable<bool>& isRefreshingCleanupResults() const {
        return m_volume.session().isRefreshingCleanupResults;
    }
    // The scan made with Make Room's deeper search.
    const Observable<std::optional<Uuid>>& aggressiveMakeRoomSnapshotID() const {
        return m_volume.session().aggressiveMakeRoomSnapshotID;
    }
    bool currentSnapshotIncludesAggressiveMakeRoomSearch() const;
    // The goal Make Room opens with (the storage pages' hand-off); the Make
    // Room page clears it once taken.
    const Observable<std::optional<std::int64_t>>& requestedMakeRoomTargetBytes() const {
        return m_volume.session().requestedMakeRoomTargetBytes;
    }
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) {
        m_volume.session().requestedMakeRoomTargetBytes.set(bytes);
    }
    const ScanPurpose& scanPurpose() const { return m_volume.session()->scanPurpose; }

    // --- The lifecycle ---------------------------------------------------------------
    // Starts a scan of the selected volume; refused silently while a scan or
    // a cleanup-type activity runs, with a message when the volume has no scanner.
    void beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage);
    // Asks the running scan to stop after its current item.
    void stopScan();
    // The results shown from now on, as they are; the selection is left alone.
    void publishResults(ScanSnapshot results) { m_volume.session().snapshot.set(std::move(results)); }
    // Items added by hand: the results' candidates replaced, published at once.
    void publishCandidates(std::vector<ScanCandidate> candidates);
    // Rewrites the volume's saved scan on the store-write queue; a failed save
    // is not reported (the published results keep the change).
    void saveSnapshotQuietly(const ScanSnapshot& snapshot);
    // The same with the default selection of the results (kept paths and
    // exclusions applied): the saved scan at start-up or after a volume change.
    void adoptResults(ScanSnapshot results);
    // Loads the saved scan of a volume just selected and adopts it while
    // the same volume is still selected and connected.
    void loadStoredSnapshot(const StorageVolume& volume);
    // The work bound to the volume lets go of it: the scan stops and its
    // slot empties.
    void stopForVolumeChange();
    // Stops a scan run for Maintain Mode (an execution scan only, unless `any`).
    void cancelMaintainScan(bool anyMaintainScan);
    void cancel() { m_scanTask.cancel(); }

    // --- Freshness -------------------------------------------------------------------
    bool hasUsableResults() const;
    // The results are a day old, or older than a change to the disk they do not show yet.
    bool cleanupResultsNeedRefresh() const;
    bool needsCleanupResultsRefresh() const;
    // The one automatic refresh each set of results may get.
    void refreshCleanupResultsIfNeeded();
    // Whether the scan already shows what the receipt changed.
    static bool resultsAlreadyReflect(const ScanSnapshot& snapshot, const CleanupRecord& record);
    // "Not scanned yet", or when the results were made.
    std::string lastScanLabel() const;

private:
    FileSystemScanner::Settings scanSettingsAtStart(const ScanPurpose& purpose, std::vector<std::string> exclusions) const;
    std::set<Uuid> resolvedSelection(const std::vector<ScanCandidate>& candidates) const;
    void receive(const ScanProgressState& progress);
    void scanTaskEnded(ScanSnapshot result, bool cancelled);
    void finishScan(ScanSnapshot result);
    void finishScanAfterSave(const ScanPurpose& purpose, const ScanSnapshot& result, bool saved);
    void recordScanCheckpoint(const ScanPurpose& purpose, const ScanSnapshot& result);
    void finishScanAfterStory(const ScanPurpose& purpose, const ScanSnapshot& result);
    void finishScanWithFloorReview();

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    SelectedCandidates& m_selected;
    Receipts& m_receipts;
    StorageHistory& m_storage;
    MaintainAccess& m_maintain;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    BackgroundSteps m_steps;
    BackgroundTask m_scanTask;
};

}  // namespace dravik

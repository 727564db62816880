#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>

#include "model/TessikModel.h"

namespace dravik {

// Puts the model into states that operations built on it reach (a running
// scan, a cleanup, Maintain at work, loaded capacity history, counters near
// their end), so tests of the volume rules can start from them.
class TessikModelTesting {
public:
    static void setScanning(TessikModel& m, bool scanning) { m.m_isScanning.set(scanning); }
    static void setCleanupActivity(TessikModel& m, CleanupActivity a) { m.m_cleanupActivity.set(a); }
    static void setCleanupProgress(TessikModel& m, std::optional<CleanupProgressState> p) {
        m.m_cleanupProgress.set(std::move(p));
    }
    static void setMaintainIsWorking(TessikModel& m, bool working) { m.m_maintainIsWorking.set(working); }
    static void setCapacityHistoryLoaded(TessikModel& m) { m.m_capacityHistoryIsLoaded = true; }
    static void setHistoryVersion(TessikModel& m, std::uint64_t v) { m.m_historyVersion = v; }
    static void setStorageServiceGeneration(TessikModel& m, std::uint64_t v) { m.m_storageServiceGeneration = v; }
    static void setSelectedVolume(TessikModel& m, const StorageVolume& v) { m.m_selectedVolume.set(v); }
    static void setSnapshot(TessikModel& m, ScanSnapshot s) { m.m_snapshot.set(std::move(s)); }
    static std::optional<AppSection> cleanupReviewOpenedFrom(const TessikModel& m) {
        return m.m_cleanupReviewOpenedFrom;
    }
    static const ScanSelectionPolicy::Overrides& scanSelectionOverrides(const TessikModel& m) {
        return m.m_scanSelectionOverrides;
    }
    static void setLatestCleanup(TessikModel& m, std::optional<CleanupRecord> r) { m.m_latestCleanup.set(std::move(r)); }
    static void setShowOnboarding(TessikModel& m, bool shown) { m.m_showOnboarding.set(shown); }
    static void setNotificationAuthorization(TessikModel& m, MaintainNotificationAuthorization a) {
        m.m_maintainNotificationAuthorization.set(a);
    }
    static void setErrorMessage(TessikModel& m, std::optional<std::string> text) { m.m_errorMessage.set(std::move(text)); }
    // The scan slot's thread ended with `result`, stopped or not.
    static void endScanTask(TessikModel& m, ScanSnapshot result, bool cancelled) {
        m.scanTaskEnded(std::move(result), cancelled, m.m_storageServiceGeneration);
    }
    static void setCleanupReviewOpenedFrom(TessikModel& m, std::optional<AppSection> s) { m.m_cleanupReviewOpenedFrom = s; }
    static const std::set<Uuid>& separatePlanIDs(const TessikModel& m) { return m.m_separatePlanIDs; }
    static void setAggressiveMakeRoomSnapshotID(TessikModel& m, std::optional<Uuid> id) {
        m.m_aggressiveMakeRoomSnapshotID.set(id);
    }

    // Cleanup runs.
    static std::optional<Uuid> pendingDeleteForGoodPlanID(const TessikModel& m) {
        return m.m_pendingDeleteForGoodPlanID;
    }
    static void addSeparatePlanID(TessikModel& m, const Uuid& id) { m.m_separatePlanIDs.insert(id); }
    static void setSelectedCandidateIDs(TessikModel& m, std::set<Uuid> ids) {
        m.m_selectedCandidateIDs.set(std::move(ids));
    }
    static void setScan(TessikModel& m, ScanPurpose purpose, BackgroundTask task) {
        m.m_scanPurpose = purpose;
        m.m_scanTask = std::move(task);
    }
    // An Empty Trash in progress, as the slot holds it.
    static void setTrashTask(TessikModel& m, BackgroundTask task) { m.m_trashTask = std::move(task); }
    // Returns once every store write issued so far has run (and posted what it posts).
    static void drainStoreWrites(TessikModel& m) {
        m.m_storeWrites->submit([] {}).get();
        m.m_storyQueue->submit([] {}).get();
        m.m_capacityQueue->submit([] {}).get();
    }
    // Holds every store write issued after this until the returned function is called.
    static std::function<void()> holdStoreWrites(TessikModel& m) {
        auto gate = std::make_shared<std::promise<void>>();
        m.m_storeWrites->post([opened = gate->get_future().share()] { opened.wait(); });
        return [gate, released = std::make_shared<bool>(false)] {
            if (!*released) gate->set_value();
            *released = true;
        };
    }
    // Stored history as a test wants it published, and the store queues to hold.
    static void setStorageStory(TessikModel& m, std::vector<StorageStoryCheckpoint> s) { m.m_storageStory.set(std::move(s)); }
    static void setCapacityHistory(TessikModel& m, std::vector<CapacitySample> s) { m.m_capacityHistory.set(std::move(s)); }
    static SerialExecutor& storeWrites(TessikModel& m) { return *m.m_storeWrites; }
    static SerialExecutor& capacityQueue(TessikModel& m) { return *m.m_capacityQueue; }
    // The hourly capacity-sampling loop's group, which `tasks()` leaves out.
    static TaskGroup samplingTasks(const TessikModel& m) { return m.m_samplingTasks; }
};

}  // namespace dravik

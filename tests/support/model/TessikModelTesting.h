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
    static void setScanning(TessikModel& m, bool scanning) { m.activity().setScanning(scanning); }
    static void setCleanupActivity(TessikModel& m, CleanupActivity a) { m.activity().setCleanupActivity(a); }
    static void setCleanupProgress(TessikModel& m, std::optional<CleanupProgressState> p) {
        m.activity().setCleanupProgress(std::move(p));
    }
    static void setMaintainIsWorking(TessikModel& m, bool working) { m.activity().setMaintainIsWorking(working); }
    static void setCapacityHistoryLoaded(TessikModel& m) { m.storage().m_capacityHistoryIsLoaded = true; }
    static void setHistoryVersion(TessikModel& m, std::uint64_t v) { m.receipts().m_version = Generation(v); }
    static void setStorageServiceGeneration(TessikModel& m, std::uint64_t v) { m.volume().m_generation = Generation(v); }
    static void setSelectedVolume(TessikModel& m, const StorageVolume& v) { m.volume().m_selectedVolume.set(v); }
    static void setSnapshot(TessikModel& m, ScanSnapshot s) { m.scan().publishResults(std::move(s)); }
    static std::optional<AppSection> cleanupReviewOpenedFrom(const TessikModel& m) {
        return m.review().cleanupReviewOpenedFrom();
    }
    static const ScanSelectionPolicy::Overrides& scanSelectionOverrides(const TessikModel& m) {
        return m.volume().session()->scanSelectionOverrides;
    }
    static void setLatestCleanup(TessikModel& m, std::optional<CleanupRecord> r) { m.review().setLatestCleanup(std::move(r)); }
    static void setShowOnboarding(TessikModel& m, bool shown) { m.navigation().setShowOnboarding(shown); }
    static void setNotificationAuthorization(TessikModel& m, MaintainNotificationAuthorization a) {
        m.maintain().setNotificationAuthorization(a);
    }
    static void setErrorMessage(TessikModel& m, std::optional<std::string> text) {
        m.navigation().setErrorMessage(std::move(text));
    }
    // The scan slot's thread ended with `result`, stopped or not.
    static void endScanTask(TessikModel& m, ScanSnapshot result, bool cancelled) {
        m.scan().scanTaskEnded(std::move(result), cancelled);
    }
    static void setCleanupReviewOpenedFrom(TessikModel& m, std::optional<AppSection> s) {
        m.review().setCleanupReviewOpenedFrom(s);
    }
    static const std::set<Uuid>& separatePlanIDs(const TessikModel& m) { return m.review().m_separatePlanIDs; }
    static void setAggressiveMakeRoomSnapshotID(TessikModel& m, std::optional<Uuid> id) {
        m.volume().session().aggressiveMakeRoomSnapshotID.set(id);
    }

    // Cleanup runs.
    static std::optional<Uuid> pendingDeleteForGoodPlanID(const TessikModel& m) {
        return m.cleanup().pendingDeleteForGoodPlanID();
    }
    static void addSeparatePlanID(TessikModel& m, const Uuid& id) { m.review().m_separatePlanIDs.insert(id); }
    static void setSelectedCandidateIDs(TessikModel& m, std::set<Uuid> ids) {
        m.volume().session().selectedCandidateIDs.set(std::move(ids));
    }
    static void setScan(TessikModel& m, ScanPurpose purpose, BackgroundTask task) {
        m.volume().session()->scanPurpose = purpose;
        m.scan().m_scanTask = std::move(task);
    }
    // An Empty Trash in progress, as the slot holds it.
    static void setTrashTask(TessikModel& m, BackgroundTask task) { m.trash().m_trashTask = std::move(task); }
    // Returns once every store write issued so far has run (and posted what it posts).
    static void drainStoreWrites(TessikModel& m) {
        m.environment().storeWrites->submit([] {}).get();
        m.environment().storyQueue->submit([] {}).get();
        m.environment().capacityQueue->submit([] {}).get();
    }
    // Holds every store write issued after this until the returned function is called.
    static std::function<void()> holdStoreWrites(TessikModel& m) {
        auto gate = std::make_shared<std::promise<void>>();
        m.environment().storeWrites->post([opened = gate->get_future().share()] { opened.wait(); });
        return [gate, released = std::make_shared<bool>(false)] {
            if (!*released) gate->set_value();
            *released = true;
        };
    }
    // Stored history as a test wants it published, and the store queues to hold.
    static void setStorageStory(TessikModel& m, std::vector<StorageStoryCheckpoint> s) {
        m.storage().m_storageStory.set(std::move(s));
    }
    static void setCapacityHistory(TessikModel& m, std::vector<CapacitySample> s) {
        m.storage().m_capacityHistory.set(std::move(s));
    }
    static SerialExecutor& storeWrites(TessikModel& m) { return *m.environment().storeWrites; }
    static SerialExecutor& capacityQueue(TessikModel& m) { return *m.environment().capacityQueue; }
    // The hourly capacity-sampling loop's group, which `tasks()` leaves out.
    static TaskGroup samplingTasks(const TessikModel& m) { return m.environment().samplingTasks; }
};

}  // namespace dravik

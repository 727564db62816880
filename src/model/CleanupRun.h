#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "core/CleanupRecord.h"
#include "model/CleanupReview.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/TrashActions.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// Running the plan under review: the checks before it starts, the run in
// the cleanup slot with its journal, finishing it into a receipt, stopping
// it, and stopping what must not outlive a quit.
//
// Threads and ownership: main thread, except the run itself, which calls the
// executor on the slot's thread (checkpoints are written and waited for
// there). Its end comes back through the main executor: the receipts are
// updated and saved either way, but only a run whose services' generation is
// still current touches the selected volume's state.
class CleanupRun {
public:
    // Work that still has to finish, across its thread and the main thread;
    // asked on the main thread.
    class PendingWork {
    public:
        explicit PendingWork(std::function<bool()> finished) : m_finished(std::move(finished)) {}
        bool isFinished() const { return m_finished(); }
        // Runs `turnMain` (one turn of the main thread, which finishing needs)
        // until the work has finished or `deadline` passed; true when finished.
        bool waitRunningMain(const std::function<void()>& turnMain,
                             std::chrono::steady_clock::time_point deadline) const;

    private:
        std::function<bool()> m_finished;
    };

    CleanupRun(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
               Receipts& receipts, ScanLifecycle& scan, CleanupReview& review, CleanupSlot& slot,
               TrashActions& trash, MaintainAccess& maintain, ModelNavigation& navigation,
               ModelActivity& activity);
    CleanupRun(const CleanupRun&) = delete;
    CleanupRun& operator=(const CleanupRun&) = delete;

    // Runs the plan under review on the selected volume when nothing
    // cleanup-like runs; returns at once and publishes every outcome. With
    // `deleteForGoodAfter` the items it moved are deleted for good once its
    // receipt is in.
    void executeActivePlan(bool deleteForGoodAfter);
    // The plan whose moved items are to be deleted for good once its run finishes.
    const std::optional<Uuid>& pendingDeleteForGoodPlanID() const {
        return m_volume.session()->pendingDeleteForGoodPlanID;
    }
    // Asks the running cleanup, restore or permanent removal to stop before
    // its next item (an Empty Trash cannot be stopped here).
    void cancelCleanup();
    // Called once when the application is about to quit: stops Maintain
    // Mode's work and the cleanup-type task, and returns what the quit should
    // wait on (the cleanup-type task, else a running Empty Trash).
    std::optional<PendingWork> stopCleanupBeforeQuitting();

    // Publishes and stores the receipt of a run started under `services`;
    // `then` runs on the main thread once finishing is done, also when the
    // model is gone by then. Maintain Mode's runs finish here without the
    // completion card.
    void finishCleanup(CleanupRecord record, bool presentCompletion, Generation::Mark services,
                       std::function<void()> then);

private:
    void finishCurrentCleanup(const CleanupRecord& record, bool presentCompletion);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    SelectedCandidates& m_selected;
    Receipts& m_receipts;
    ScanLifecycle& m_scan;
    CleanupReview& m_review;
    CleanupSlot& m_slot;
    TrashActions& m_trash;
    MaintainAccess& m_maintain;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    BackgroundSteps m_steps;
};

}  // namespace dravik

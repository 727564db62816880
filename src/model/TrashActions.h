#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cleanup/PermanentRemovalExecution.h"
#include "cleanup/RestoreProgress.h"
#include "cleanup/TrashEmptying.h"
#include "cleanup/TrashEmptyingResult.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "core/CleanupRecord.h"
#include "model/CleanupReview.h"
#include "model/CleanupSlot.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// What the person does with what a cleanup put in the Trash: put a
// receipt's items back (all, or one row), delete them for good, and empty
// the whole Trash, bringing every receipt in line with what went.
//
// Threads and ownership:
// - A restore and deleting for good run as the cleanup slot's task on a
//   thread of their own; their results come back through the main
//   executor, where the receipt is updated and the receipts file handed to
//   the store-write queue (then the journal's removal). Only a result whose
//   services' generation is still current touches the selected volume's
//   state; the receipt is updated and saved either way.
// - Emptying the Trash is this part's own task. On its thread it takes the
//   baseline, empties the Trash and resolves what went, asking the main
//   thread for each step on the model and waiting for it; the pending check
//   and the receipts go through the store-write queue. Nothing stops it:
//   releasing the model releases the task, and a run whose model is gone
//   after the emptying leaves the pending check for the next start. The
//   map's change windows it opened are closed on the main thread as its very
//   last step, however it ends.
class TrashActions {
public:
    TrashActions(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts, CleanupReview& review,
                 CleanupSlot& slot, ModelSettings& settings, ModelNavigation& navigation, ModelActivity& activity,
                 std::shared_ptr<TrashEmptying> trashService);
    ~TrashActions();
    TrashActions(const TrashActions&) = delete;
    TrashActions& operator=(const TrashActions&) = delete;

    // Puts the receipt's items back from the Trash, or only its row `only`.
    // Ignored while anything cleanup-like or a scan runs, for a receipt with
    // nothing left to restore and for a row it does not hold; a message when
    // its volume is not mounted as recorded. Returns at once; the outcome is
    // published in the notice, the error, the receipts and the activity.
    void restore(const CleanupRecord& record, std::optional<Uuid> only = std::nullopt);
    // Deletes the receipt's items that are still in the Trash for good; the
    // same refusals (a running scan does not stop it) and publishing.
    void deleteCleanupForGood(const CleanupRecord& record);
    // Empties the Trash and brings every receipt in line with what went.
    // Ignored while anything cleanup-like, a scan, Maintain Mode or a review
    // runs. Runs to its end once started, even when the model is released.
    void emptyTrash();
    bool isEmptyingTrash() const { return m_trashTask.isRunning(); }
    // The Empty Trash slot holds a run that has not finished on the main thread yet.
    bool hasTrashTask() const { return !m_trashTask.isEmpty(); }
    // Notes that the Trash changed at `at` (stored and saved): results older
    // than that need a refresh, which may run again.
    void noteTrashChange(Date at);

private:
    void finishRestore(const CleanupRecord& record, const RestoreExecution& result, bool current,
                       std::function<void()> then);
    void publishRestored(const Uuid& recordID, const RestoreExecution& result, const std::optional<std::string>& failure,
                         bool current);
    void finishDeletingForGood(const Uuid& recordID, const PermanentRemovalExecution& result, bool current,
                               std::function<void()> then);
    void publishDeletedForGood(const std::optional<std::string>& failure, const PermanentRemovalExecution& result,
                               bool current);
    std::vector<CleanupRecord> reconcileAfterEmptying(const TrashReceiptReconciliation::Resolution& resolution,
                                                      Date checkedAt);
    void finishEmptyingTrash(const TrashEmptyingResult& result, const std::optional<std::string>& saveFailure);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    Receipts& m_receipts;
    CleanupReview& m_review;
    CleanupSlot& m_slot;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    std::shared_ptr<TrashEmptying> m_trashService;
    BackgroundSteps m_steps;
    BackgroundTask m_trashTask;
};

}  // namespace dravik

// Putting a receipt's items back from the Trash, deleting them for good,
// and emptying the Trash with every receipt brought in line with what went.

#include "model/TrashActions.h"

#include <algorithm>
#include <future>
#include <tuple>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

namespace {

using Reconciliation = TrashReceiptReconciliation;

// Puts the number and the right form together: 1 gives "1 item", 0 and 2 give "0 items" and "2
// items".
std::string items(std::int64_t count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }

// Runs `step` on the main thread and waits for its value; nothing when the
// main thread dropped the job (the application is going away). For a step
// that touches no part of the model.
template <class F>
auto onMainWaiting(MainExecutor& main, F step) -> std::optional<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> value = promise->get_future();
    main.post([promise, step = std::move(step)]() mutable { promise->set_value(step()); });
    try {
        // Blocks the calling thread until the step has delivered its value, so this belongs on a
        // background task and not on the main thread that has to run the step.
        return value.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// Closes the map's change windows of a run on the main thread when the run
// ends, on every path.
class ChangeWindows {
public:
    ChangeWindows(std::shared_ptr<MainExecutor> main, std::shared_ptr<DiskMapSession> session)
        : m_main(std::move(main)), m_session(std::move(session)) {}
    // Not copyable: two copies would each end the same windows.
    ChangeWindows(const ChangeWindows&) = delete;
    ChangeWindows& operator=(const ChangeWindows&) = delete;
    ~ChangeWindows() {
        if (m_ids.empty()) return;
        // The job takes the ids and its own hold on the session with it, because this object is
        // gone by the time the job runs.
        m_main->post([session = m_session, ids = std::move(m_ids)] {
            for (const Uuid& id : ids) session->endChange(id);
        });
    }
    // Replaces the ids held so far instead of adding to them, so it is meant to be called once for
    // a run.
    void adopt(std::vector<Uuid> ids) { m_ids = std::move(ids); }

private:
    std::shared_ptr<MainExecutor> m_main;
    std::shared_ptr<DiskMapSession> m_session;
    std::vector<Uuid> m_ids;
};

}  // namespace

TrashActions::TrashActions(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                           CleanupReview& review, CleanupSlot& slot, ModelSettings& settings,
                           ModelNavigation& navigation, ModelActivity& activity,
                           std::shared_ptr<TrashEmptying> trashService)
    : m_env(environment),
      m_volume(volume),
      m_receipts(receipts),
      m_review(review),
      m_slot(slot),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity),
      m_trashService(std::move(trashService)),
      m_steps(environment.mainExecutor, environment.tasks) {}

TrashActions::~TrashActions() { m_trashTask.release(); }  // an Empty Trash runs on to its end

// --- Restoring ---------------------------------------------------------------------------

void TrashActions::restore(const CleanupRecord& record, std::optional<Uuid> only) {
    if (!m_activity.cleanupIsIdle() || m_activity.isScanning().value()) return;
    if (record.recoveryState != RecoveryState::available && record.recoveryState != RecoveryState::partial) return;
    const std::shared_ptr<FileSystemCleanupExecutor> executor = m_volume.executorFor(record);
    if (!executor) {
        m_navigation.setErrorMessage("Reconnect " + record.volumeName.value_or("the original disk") +
                                     " before restoring these items.");
        return;
    }
    // The trimmed copy goes to the executor, while finishRestore gets the full record. With three
    // rows and `only` naming the second, one row is restored and the receipt still knows of the
    // other two.
    CleanupRecord working = record;
    if (only) {
        std::erase_if(working.recoveryItems, [&](const RecoveryItem& row) { return row.id != *only; });
        // An id that the receipt does not hold ends here, before the activity or a change window
        // has been started.
        if (working.recoveryItems.empty()) return;
    }

    // Taken before the work starts; isCurrent() later tells whether the volume services were
    // replaced while it ran.
    const Generation::Mark services = m_volume.generation().mark();
    m_activity.setCleanupActivity(CleanupActivity::restoring);
    const std::uint64_t taskGeneration = m_slot.beginTask(false);

    // The window is opened for the receipt's own volume, which need not be the selected one. A
    // receipt without a volume id falls back to the selected volume.
    const Uuid change = m_env.diskMapSession->beginChange(record.volumeID.value_or(m_volume.selectedVolume()->id));
    // Ends the change window and this task's turn in the slot, so each path through finishRestore
    // has to lead to it.
    std::function<void()> ended = m_slot.ending(change, taskGeneration);
    auto finished = m_steps.toMain(
        [this, record, services, ended](RestoreExecution result) {
            finishRestore(record, result, services.isCurrent(), ended);
        },
        ended);
    // The restore journal goes along as the checkpoint, under the receipt's id. finishRestore
    // leads to its clearing once the outcome has been recorded.
    m_slot.storeTask(m_steps.start([executor, working = std::move(working), checkpoint = m_slot.restoreJournal(record.id),
                                    finished = std::move(finished)](std::stop_token stop) mutable {
        finished(executor->restore(working, checkpoint, stop));
    }));
}

// Records the outcome on the receipt, saves it, and then reports it. The receipt is updated even
// when the volume was switched during the run, since the items did move; `current` only guards
// what is shown for the selected volume.
void TrashActions::finishRestore(const CleanupRecord& record, const RestoreExecution& result, bool current,
                                 std::function<void()> then) {
    if (current) m_activity.setCleanupActivity(CleanupActivity::idle);

    std::vector<CleanupRecord> list = m_receipts.history().value();
    // Looked up again by id, because the history may have changed while the restore ran and the
    // record passed in is the one from its start.
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == record.id; });
    if (found == list.end()) {
        // Nothing left to record it on: the journal has no use either.
        m_env.storeWrites->post([store = m_env.historyStore, main = m_env.mainExecutor, then = std::move(then)]() mutable {
            // Cleared on the write queue, in turn with the other writes to the store; `then` goes
            // back to the main thread afterwards.
            store->clearJournal();
            main->post(std::move(then));
        });
        return;
    }
    Receipts::applyRestore(*found, result.restoredItemIDs, result.unavailableItemIDs, result.failures,
                           result.restoredItemCount, result.restoredBytes, m_env.now());
    // Copied before the list is moved away, since found points into that list.
    const CleanupRecord updated = *found;
    m_receipts.setHistory(std::move(list));

    // With another volume selected now, the history above is still corrected, but the latest
    // cleanup, the selected receipt and the disk map are left alone.
    if (current && m_volume.recordBelongsToSelectedVolume(updated)) {
        if (m_review.latestCleanup().value() && m_review.latestCleanup().value()->id == updated.id) {
            m_review.setLatestCleanup(updated);
            m_review.setTrashEmptyingResult(std::nullopt);
        }
        m_receipts.setSelectedHistoryID(updated.id);
        // If nothing came back the files are where they were, so the map stays valid.
        if (result.restoredItemCount > 0) m_env.diskMapSession->invalidate(m_volume.selectedVolume()->id);
    }

    // The journal goes only once the receipt is safely in the receipts file;
    // otherwise the next start folds it in again.
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, list = m_receipts.history().value()] {
            return Receipts::saveAndClearJournal(*store, list);
        },
        [this, id = updated.id, result, current, then](std::optional<std::string> failure) {
            publishRestored(id, result, failure, current);
            then();
        },
        then);
}

// Reports the outcome once the save has ended. A failed save sets an error message in addition to
// the notice, since the items are back either way.
void TrashActions::publishRestored(const Uuid& recordID, const RestoreExecution& result,
                                   const std::optional<std::string>& failure, bool current) {
    if (!current) return;
    // The receipt as it stands now; the list may have changed during the write.
    const auto& list = m_receipts.history().value();
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == recordID; });
    if (found == list.end() || !m_volume.recordBelongsToSelectedVolume(*found)) return;

    if (failure)
        m_navigation.setErrorMessage("Recovery finished, but its history record could not be updated: " + *failure);
    // Counted from the receipt's remaining rows and not from the result, so it includes items that
    // this run never reached.
    const auto remaining = static_cast<std::int64_t>(found->recoveryItems.size());
    const auto failed = static_cast<std::int64_t>(result.failures.size());
    // Stopping outranks failures: a run stopped after one failure with four rows left says "4
    // items remain", not that one needs attention.
    if (result.stopped)
        m_navigation.setNotice("Recovery paused. " + items(remaining) + (remaining == 1 ? " remains" : " remain") +
                               " available in Trash.");
    else if (failed > 0)
        m_navigation.setNotice("Recovery finished with " + items(failed) + " needing attention.");
    else
        // Each item went back to a place of its own.
        m_navigation.setNotice("Recovery complete. " + items(result.restoredItemCount) +
                               (result.restoredItemCount == 1 ? " returned to the original location."
                                                              : " returned to their original locations."));
}

// --- Deleting for good ----------------------------------------------------------------------

void TrashActions::deleteCleanupForGood(const CleanupRecord& record) {
    if (!m_activity.cleanupIsIdle() || m_activity.maintainIsWorking().value()) return;
    if (record.recoveryItems.empty()) return;

    // The published list is asked first, so no executor is requested for a disk known to be
    // disconnected.
    const std::shared_ptr<FileSystemCleanupExecutor> executor =
        m_volume.isVolumeConnected(record) ? m_volume.executorFor(record) : nullptr;
    if (!executor) {
        m_navigation.setErrorMessage("Connect " + record.volumeName.value_or("the disk") +
                                     " to delete this cleanup\u2019s items.");
        return;
    }

    m_activity.setCleanupActivity(CleanupActivity::purging);
    m_activity.setCleanupProgress(std::nullopt);
    // Cleared at the start, so a stop asked for in an earlier run does not carry over;
    // finishDeletingForGood clears it again.
    m_slot.setPurgeStoppedByUser(false);
    const Generation::Mark services = m_volume.generation().mark();
    const std::uint64_t taskGeneration = m_slot.beginTask(false);

    const Uuid change = m_env.diskMapSession->beginChange(record.volumeID.value_or(m_volume.selectedVolume()->id));
    std::function<void()> ended = m_slot.ending(change, taskGeneration);
    auto finished = m_steps.toMain(
        [this, id = record.id, services, ended](PermanentRemovalExecution result) {
            finishDeletingForGood(id, result, services.isCurrent(), ended);
        },
        ended);
    m_slot.storeTask(
        m_steps.start([executor, record, finished = std::move(finished)](std::stop_token stop) mutable {
            finished(executor->permanentlyRemove(record, {}, stop));
        }));
}

// Brings the receipt in line with what was deleted, saves it and reports. As with a restore, the
// receipt changes even if the volume was switched, and only the activity and the closing notice
// depend on `current`.
void TrashActions::finishDeletingForGood(const Uuid& recordID, const PermanentRemovalExecution& result, bool current,
                                         std::function<void()> then) {
    if (current) {
        m_activity.setCleanupActivity(CleanupActivity::idle);
        m_activity.setCleanupProgress(std::nullopt);
    }
    m_slot.setPurgeStoppedByUser(false);

    std::vector<CleanupRecord> list = m_receipts.history().value();
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == recordID; });
    // The receipt has gone from the history meanwhile, so there is nothing to update or save;
    // `then` still has to end the task.
    if (found == list.end()) {
        then();
        return;
    }
    CleanupRecord& r = *found;

    // Rows go both for items this run removed and for those it reports as gone, but only the
    // removed ones count as deleted. With five rows, two removed and one gone, two rows stay and
    // the gone one adds nothing to the totals.
    std::set<Uuid> gone = result.removedItemIDs;
    gone.insert(result.goneItemIDs.begin(), result.goneItemIDs.end());
    std::erase_if(r.recoveryItems, [&](const RecoveryItem& row) { return gone.contains(row.id); });
    r.dropRecoveryRows(result.removedItemIDs);
    // The totals add up over several runs on the same receipt and stop at the limit instead of
    // overflowing.
    r.permanentlyRemovedBytes = saturatingAdd(r.permanentlyRemovedBytes, result.removedBytes);
    r.permanentlyRemovedItemCount = saturatingAdd(r.permanentlyRemovedItemCount, result.removedItemCount);
    // An older failure with the same id makes way for the new one, so repeated attempts do not
    // list an item twice. Failures this run did not report again stay.
    std::erase_if(r.recoveryFailures, [&](const CleanupFailure& f) {
        return std::any_of(result.failures.begin(), result.failures.end(),
                           [&](const CleanupFailure& failure) { return failure.id == f.id; });
    });
    r.recoveryFailures.insert(r.recoveryFailures.end(), result.failures.begin(), result.failures.end());
    const Date at = m_env.now();
    // The second test covers items that freed no bytes, such as empty files: their rows went, so
    // the time is recorded too.
    if (result.removedBytes > 0 || !gone.empty()) r.permanentlyRemovedAt = at;
    // No rows left means nothing can be restored any more. Rows left after a removal or a failure
    // make it partial. If the run was stopped before it touched anything, neither holds and the
    // state stays as it was.
    if (r.recoveryItems.empty())
        r.recoveryState = RecoveryState::unavailable;
    else if (!gone.empty() || !result.failures.empty())
        r.recoveryState = RecoveryState::partial;
    // Copied before the move below, because r refers into the list.
    const CleanupRecord updated = r;
    m_receipts.setHistory(std::move(list));

    if (result.removedBytes > 0) m_settings.editPreferences([&](AppPreferences& p) { p.lastTrashChangeAt = at; });
    if (m_review.latestCleanup().value() && m_review.latestCleanup().value()->id == recordID)
        m_review.setLatestCleanup(updated);

    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, list = m_receipts.history().value()]() -> std::optional<std::string> {
            // The exception is turned into text on the write queue, so that the main thread can
            // show it.
            try {
                store->save(list);
                return std::nullopt;
            } catch (const std::exception& error) {
                return localizedDescription(error);
            }
        },
        [this, result, current, then](std::optional<std::string> failure) {
            publishDeletedForGood(failure, result, current);
            then();
        },
        then);
}

void TrashActions::publishDeletedForGood(const std::optional<std::string>& failure,
                                         const PermanentRemovalExecution& result, bool current) {
    // Shown even when the volume has been switched: the files are gone, and the saved receipt does
    // not say so.
    if (failure)
        m_navigation.setErrorMessage("These items were deleted for good, but the receipt could not be saved: " +
                                     *failure);
    if (!current) return;
    // The free space has changed, so the volumes are read again; the invalidation below then uses
    // the selection that results.
    m_volume.refreshVolumes();
    if (result.removedBytes > 0) m_env.diskMapSession->invalidate(m_volume.selectedVolume()->id);
    const std::string size = SharedFormatters::shared().bytes(result.removedBytes);
    const auto left = static_cast<std::int64_t>(result.failures.size());
    // Stopping is told first, as rows may remain that were never tried. Failures come next; the
    // plain message is left for a run that reported neither.
    if (result.stopped)
        m_navigation.setNotice("Stopped. What wasn\u2019t deleted yet is still in Trash and can be restored.");
    else if (left > 0)
        m_navigation.setNotice("Deleted " + size + " for good. " + SharedFormatters::shared().count(left) + " item" +
                               (left == 1 ? "" : "s") + " stayed in Trash; see the receipt.");
    else
        m_navigation.setNotice("Deleted " + size + " for good. It can\u2019t be restored.");
}

// --- Emptying the Trash ------------------------------------------------------------------------

void TrashActions::noteTrashChange(Date at) {
    // Notes the time in the preferences and forgets which snapshot the last cleanup refresh
    // belonged to, as that refresh was made before the Trash changed.
    m_settings.editPreferences([at](AppPreferences& p) { p.lastTrashChangeAt = at; });
    m_volume.session()->lastCleanupRefreshSnapshotID.reset();
}

// Empties the Trash and then works out which receipts lost their items. The background body first
// captures what the receipts' items look like, saves a pending check, and opens the map's windows;
// then it empties, compares, applies the result on the main thread and saves. This order lets a
// run that is cut short be reconciled from the pending check.
void TrashActions::emptyTrash() {
    // The strictest of the three gates: an active plan blocks it too, besides a scan and
    // maintenance.
    if (!m_activity.cleanupIsIdle() || m_activity.isScanning().value() || m_activity.maintainIsWorking().value() ||
        m_review.activePlan().value())
        return;
    m_activity.setCleanupActivity(CleanupActivity::emptyingTrash);
    m_activity.setCleanupProgress(std::nullopt);
    m_review.setTrashEmptyingResult(std::nullopt);
    m_navigation.setNotice(std::nullopt);

    Reconciliation::Probe probe = Reconciliation::Probe::live();
    // The probe looks at the real disk, but asks for volume identities through the environment, as
    // the rest of the model does.
    probe.volumeIdentity = m_env.volumeIdentity;
    auto finished = m_steps.toMain([this](TrashEmptyingResult result, std::optional<std::string> saveFailure) {
        finishEmptyingTrash(result, saveFailure);
    });
    // Receipts, volumes and the home path are captured here on the main thread, because the body
    // runs elsewhere. Within the body, `this` is used only inside the steps given to ask.
    m_trashTask = m_steps.start([ask = m_steps.asker(), alive = m_steps.lifetime(), this, store = m_env.historyStore,
                                 writes = m_env.storeWrites, trash = m_trashService, main = m_env.mainExecutor,
                                 session = m_env.diskMapSession, records = m_receipts.history().value(),
                                 volumes = m_env.volumeProvider(), home = m_env.startupHomeURL,
                                 probe = std::move(probe), finished = std::move(finished)](std::stop_token) {
        if (alive.ended()) return;
        // Captured before anything is removed; without it a missing item could not be told from
        // one that was already missing earlier.
        const Reconciliation::Snapshot baseline = Reconciliation::capture(records, volumes, home, probe);

        // Nothing has changed yet when the model is gone by now: nothing is emptied.
        const std::optional<Date> startedAt = ask([this] {
            const Date at = m_env.now();
            noteTrashChange(at);
            return at;
        });
        if (!startedAt) return;
        // Waits for the write, so the attempt to save the check is over before the emptying
        // starts. The wait also makes it sound to capture store by reference.
        writes
            ->submit([&store, check = PendingTrashCheck{*startedAt, baseline}] {
                try {
                    store->savePendingTrashCheck(check);
                } catch (const std::exception&) {
                    // Without it only a crash in the next moments goes unreconciled; the emptying goes on.
                }
            })
            .get();

        // The windows are closed even when the model is gone by then.
        ChangeWindows windows(main, session);
        // Opened for all volumes listed at the start, since the Trash being emptied is not limited
        // to the selected one. This step uses the session alone and no part of the model, so it
        // does not go through ask.
        windows.adopt(onMainWaiting(*main, [session, volumes] {
                          std::vector<Uuid> ids;
                          for (const StorageVolume& v : volumes) ids.push_back(session->beginChange(v.id));
                          return ids;
                      }).value_or(std::vector<Uuid>{}));

        // A default stop token can never ask for a stop, so once begun the emptying is not
        // interrupted from here.
        const TrashEmptyingResult result = trash->emptyTrash(std::stop_token{});

        // What the Trash holds now, judged against the receipts as they are now.
        using Now = std::tuple<std::vector<CleanupRecord>, std::vector<StorageVolume>, Date>;
        // Receipts, volumes and time are read again in one step on the main thread, so they fit
        // together and include changes made during the emptying.
        const std::optional<Now> now =
            ask([this] { return Now{m_receipts.history().value(), m_env.volumeProvider(), m_env.now()}; });
        if (!now) return;  // the pending check stays for the next start
        const auto& [current, currentVolumes, checkedAt] = *now;
        Reconciliation::Resolution resolution = Reconciliation::resolve(baseline, current, currentVolumes, home, probe);

        const std::optional<std::vector<CleanupRecord>> reconciled =
            ask([this, resolution = std::move(resolution), checkedAt] {
                return reconcileAfterEmptying(resolution, checkedAt);
            });
        if (!reconciled) return;

        std::optional<std::string> saveFailure =
            writes
                ->submit([&store, &reconciled]() -> std::optional<std::string> {
                    try {
                        // Saving comes before clearing the pending check. If the save throws, the
                        // clearing is skipped and the check stays for a later start to use.
                        store->save(*reconciled);
                        store->clearPendingTrashCheck();
                        return std::nullopt;
                    } catch (const std::exception& error) {
                        return localizedDescription(error);
                    }
                })
                .get();
        // Called while the windows object still exists, so its destructor posts the closing of the
        // windows after this result has been handed over.
        finished(result, std::move(saveFailure));
    });
}

// Applies the comparison to the history as it stands now, which may be newer than the list it was
// computed from, and returns the resulting list for saving.
std::vector<CleanupRecord> TrashActions::reconcileAfterEmptying(const Reconciliation::Resolution& resolution,
                                                                Date checkedAt) {
    m_receipts.setHistory(Receipts::applyingTrashCheck(resolution, m_receipts.history().value(), checkedAt));
    if (m_review.latestCleanup().value()) {
        const auto& list = m_receipts.history().value();
        const Uuid latest = m_review.latestCleanup().value()->id;
        auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == latest; });
        // The latest cleanup is a separate copy of a receipt, so it is replaced by the updated
        // one, or cleared when its receipt is no longer in the history.
        m_review.setLatestCleanup(found == list.end() ? std::nullopt : std::optional(*found));
    }
    // Noted a second time: the first time marks the start of the emptying, this one the moment the
    // Trash was checked after it.
    noteTrashChange(checkedAt);
    return m_receipts.history().value();
}

// Publishes the outcome on the main thread and makes the model idle again. A failed save is
// reported but does not stop the rest, since the Trash has changed whatever became of the records.
void TrashActions::finishEmptyingTrash(const TrashEmptyingResult& result,
                                       const std::optional<std::string>& saveFailure) {
    if (saveFailure)
        m_navigation.setErrorMessage("Trash was checked, but Dravik could not save the updated recovery records. " +
                                     *saveFailure);
    m_env.diskMapSession->invalidate(m_volume.selectedVolume()->id);
    m_volume.refreshVolumes();
    m_review.setTrashEmptyingResult(result);
    m_activity.setCleanupActivity(CleanupActivity::idle);
    m_trashTask.release();  // its body only closes the map's windows now
    switch (result.kind) {
    case TrashEmptyingResult::Kind::emptied:
        m_navigation.setNotice("Trash is empty. Available space has been refreshed.");
        break;
    case TrashEmptyingResult::Kind::remainingItems:
        m_navigation.setNotice(
            "Some items are still in Trash. Check the Trash in Files for items that could not be removed.");
        break;
    // A cancelled run goes through the same comparison, because items may have left the Trash
    // before or during it.
    case TrashEmptyingResult::Kind::cancelled:
        m_navigation.setNotice("Empty Trash was cancelled. Recovery records were checked for any changes.");
        break;
    // The service's own message is shown as an error, and the notice stays cleared from the start
    // of the run.
    case TrashEmptyingResult::Kind::failed:
        m_navigation.setErrorMessage(result.message);
        break;
    }
}

}  // namespace dravik

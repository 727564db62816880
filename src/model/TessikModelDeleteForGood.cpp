// Deleting the items of one receipt that are still in the Trash for good,
// as the stored cleanup task.
//
// Threads: the removal runs on the task's thread; its result is posted to
// the main thread, which updates the receipt and hands the receipts file to
// the store-write queue.

#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "model/TessikModel.h"

namespace dravik {

// Does nothing while another cleanup activity or maintenance is under way, or when the receipt has
// no items left. Also called by finishCurrentCleanup, straight after a cleanup that was to be
// deleted for good.
void TessikModel::deleteCleanupForGood(const CleanupRecord& record) {
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_maintainIsWorking.value()) return;
    if (record.recoveryItems.empty()) return;

    // The receipt's own disk decides which executor is used, since it need not be the selected
    // one. A disconnected disk gives null without asking for an executor.
    const std::shared_ptr<FileSystemCleanupExecutor> executor = isVolumeConnected(record) ? executorFor(record) : nullptr;
    if (!executor) {
        m_errorMessage.set("Connect " + record.volumeName.value_or("the disk") + " to delete this cleanup\u2019s items.");
        return;
    }

    // Set before the task starts, so a second call returns at the idle check above.
    m_cleanupActivity.set(CleanupActivity::purging);
    m_cleanupProgress.set(std::nullopt);
    m_purgeStoppedByUser = false;
    const std::uint64_t serviceGeneration = m_storageServiceGeneration;
    const std::uint64_t taskGeneration = ++m_cleanupTaskGeneration;
    m_cleanupTaskIsMaintain = false;

    // A receipt without a volume ID is counted towards the selected volume.
    const Uuid change = m_diskMapSession->beginChange(record.volumeID.value_or(m_selectedVolume->id));
    BackgroundTask task = m_tasks.start([weak = weak_from_this(), main = m_mainExecutor, session = m_diskMapSession,
                                         executor, record, change, serviceGeneration,
                                         taskGeneration](std::stop_token stop) {
        PermanentRemovalExecution result = executor->permanentlyRemove(record, {}, stop);
        // Only the receipt's ID travels back. The history can change while the removal runs, so
        // finishDeletingForGood looks up the receipt as it is then instead of overwriting it with
        // the copy taken at the start.
        main->post([weak, session, id = record.id, result = std::move(result), change, serviceGeneration,
                    taskGeneration] {
            auto ended = [weak, session, change, taskGeneration] {
                session->endChange(change);
                if (auto model = weak.lock()) model->cleanupTaskEnded(taskGeneration);
            };
            if (auto model = weak.lock())
                model->finishDeletingForGood(id, result, serviceGeneration, std::move(ended));
            else
                ended();
        });
    });
    storeCleanupTask(std::move(task));
}

void TessikModel::finishDeletingForGood(const Uuid& recordID, const PermanentRemovalExecution& result,
                                        std::uint64_t serviceGeneration, std::function<void()> then) {
    // As with a cleanup, the receipt is updated even if the services were replaced, because the
    // items are gone either way.
    const bool current = serviceGeneration == m_storageServiceGeneration;
    if (current) {
        m_cleanupActivity.set(CleanupActivity::idle);
        m_cleanupProgress.set(std::nullopt);
    }
    m_purgeStoppedByUser = false;

    std::vector<CleanupRecord> list = m_history.value();
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == recordID; });
    // The receipt may have been removed meanwhile. There is nothing to update or save, but the
    // map's change and the task must still be closed.
    if (found == list.end()) {
        then();
        return;
    }
    CleanupRecord& r = *found;

    // Items this run deleted and items the result reports as gone both leave the receipt, since
    // neither can be restored. With rows A, B and C, A removed and B gone, only C remains and the
    // state becomes partial.
    std::set<Uuid> gone = result.removedItemIDs;
    gone.insert(result.goneItemIDs.begin(), result.goneItemIDs.end());
    std::erase_if(r.recoveryItems, [&](const RecoveryItem& row) { return gone.contains(row.id); });
    r.dropRecoveryRows(result.removedItemIDs);
    // Totals build up over several attempts: 300 bytes earlier and 200 now make 500. At the type's
    // limit the sum stays there instead of wrapping round.
    r.permanentlyRemovedBytes = saturatingAdd(r.permanentlyRemovedBytes, result.removedBytes);
    r.permanentlyRemovedItemCount = saturatingAdd(r.permanentlyRemovedItemCount, result.removedItemCount);
    // A failure with the same ID replaces the earlier one, so trying again does not list it twice.
    std::erase_if(r.recoveryFailures, [&](const CleanupFailure& f) {
        return std::any_of(result.failures.begin(), result.failures.end(),
                           [&](const CleanupFailure& failure) { return failure.id == f.id; });
    });
    r.recoveryFailures.insert(r.recoveryFailures.end(), result.failures.begin(), result.failures.end());
    const Date at = now();
    // An empty file frees no bytes, so a row that went away also counts as a removal.
    if (result.removedBytes > 0 || !gone.empty()) r.permanentlyRemovedAt = at;
    // No rows left means nothing to restore. Otherwise any loss or failure makes the receipt
    // partial, and a run stopped before it touched anything keeps the state it had.
    if (r.recoveryItems.empty())
        r.recoveryState = RecoveryState::unavailable;
    else if (!gone.empty() || !result.failures.empty())
        r.recoveryState = RecoveryState::partial;
    // Copied before the list is moved away, because r refers to an element inside it.
    const CleanupRecord updated = r;
    setHistory(std::move(list));

    if (result.removedBytes > 0) editPreferences([&](AppPreferences& p) { p.lastTrashChangeAt = at; });
    // The latest cleanup is a separate copy of the receipt and would otherwise go on showing the
    // deleted items.
    if (m_latestCleanup.value() && m_latestCleanup.value()->id == recordID) m_latestCleanup.set(updated);

    m_storeWrites->post([weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
                         list = m_history.value(), result, current, then = std::move(then)]() mutable {
        std::optional<std::string> failure;
        try {
            store->save(list);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        // The closing step comes last, so code waiting for this task before quitting does not see
        // it as ended until the save has been tried.
        main->post([weak, failure, result, current, then = std::move(then)] {
            auto model = weak.lock();
            if (model) model->publishDeletedForGood(failure, result, current);
            then();
        });
    });
}

void TessikModel::publishDeletedForGood(const std::optional<std::string>& failure,
                                        const PermanentRemovalExecution& result, bool current) {
    if (failure) m_errorMessage.set("These items were deleted for good, but the receipt could not be saved: " + *failure);
    // A failed save is reported in any case; the rest concerns only the services the removal
    // started with.
    if (!current) return;
    refreshVolumes();
    if (result.removedBytes > 0) m_diskMapSession->invalidate(m_selectedVolume->id);
    const std::string size = SharedFormatters::shared().bytes(result.removedBytes);
    const auto left = static_cast<std::int64_t>(result.failures.size());
    // Stopping takes precedence over failures, as untouched items then remain too. Otherwise one
    // failure reads "1 item stayed" and two read "2 items stayed".
    if (result.stopped)
        m_notice.set("Stopped. What wasn\u2019t deleted yet is still in Trash and can be restored.");
    else if (left > 0)
        m_notice.set("Deleted " + size + " for good. " + SharedFormatters::shared().count(left) + " item" +
                     (left == 1 ? "" : "s") + " stayed in Trash; see the receipt.");
    else
        m_notice.set("Deleted " + size + " for good. It can\u2019t be restored.");
}

}  // namespace dravik

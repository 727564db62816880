// Putting a receipt's items back from the Trash, as the stored cleanup task,
// with a journal of every item put back; and the same receipt update applied
// to a journal found at start-up.
//
// Threads: the executor restores on the task's thread. Each checkpoint is
// written through the store-write queue and waited for there before the next
// item; the result is posted to the main thread, which updates the receipt
// and hands the receipts file (then the journal's removal) to the same queue.

#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/Saturating.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

// Folds what a restore did into its receipt: rows put back or found gone
// leave, failures replace earlier ones of the same items, the totals grow.
// The state is decided after the totals: a receipt left without rows and
// without failures counts as restored only when something ever came back,
// so items lost from the Trash are never reported as restored.
void applyRestore(CleanupRecord& r, const std::set<Uuid>& restored, const std::set<Uuid>& unavailable,
                  const std::vector<CleanupFailure>& failures, std::int64_t count, std::int64_t bytes, Date at) {
    std::set<Uuid> failed;
    for (const CleanupFailure& f : failures) failed.insert(f.id);
    std::erase_if(r.recoveryFailures,
                  [&](const CleanupFailure& f) { return restored.contains(f.id) || failed.contains(f.id); });
    r.recoveryFailures.insert(r.recoveryFailures.end(), failures.begin(), failures.end());
    std::erase_if(r.recoveryItems,
                  [&](const RecoveryItem& row) { return restored.contains(row.id) || unavailable.contains(row.id); });
    r.dropRecoveryRows({});

    if (count > 0) {
        r.restoredBytes = saturatingAdd(r.restoredBytes, bytes);
        r.restoredItemCount = saturatingAdd(r.restoredItemCount, count);
        r.restoredAt = at;
    }
    if (!r.recoveryItems.empty())
        r.recoveryState = RecoveryState::partial;
    else if (!failures.empty() || r.restoredItemCount <= 0)
        r.recoveryState = RecoveryState::unavailable;
    else
        r.recoveryState = RecoveryState::restored;
}

std::string items(std::int64_t count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }

}  // namespace

std::vector<CleanupRecord> TessikModel::applyingRestoreProgress(const RestoreProgress& progress,
                                                                std::vector<CleanupRecord> records) {
    for (CleanupRecord& r : records) {
        if (r.id != progress.recordID) continue;
        std::int64_t count = 0;
        std::int64_t bytes = 0;
        bool touched = false;
        for (const RecoveryItem& row : r.recoveryItems) {
            if (progress.restoredItemIDs.contains(row.id)) {
                ++count;
                bytes = saturatingAdd(bytes, row.size);
                touched = true;
            } else if (progress.unavailableItemIDs.contains(row.id)) {
                touched = true;
            }
        }
        if (!touched) continue;  // failures alone change nothing
        applyRestore(r, progress.restoredItemIDs, progress.unavailableItemIDs, progress.failures, count, bytes,
                     progress.savedAt);
    }
    return records;
}

std::shared_ptr<FileSystemCleanupExecutor> TessikModel::executorFor(const CleanupRecord& record) {
    std::optional<StorageVolume> volume = freshlyResolvedVolume(record);
    if (!volume) {
        m_errorMessage.set("Reconnect " + record.volumeName.value_or("the original volume") +
                           " before using its recovery record.");
        return nullptr;
    }
    // Built afresh on the volume as mounted now: the selected volume's
    // executor may stand for another mount of it.
    return m_makeServices(*volume, m_startupHomeURL).executor;
}

void TessikModel::restore(const CleanupRecord& record, std::optional<Uuid> only) {
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_isScanning.value()) return;
    if (record.recoveryState != RecoveryState::available && record.recoveryState != RecoveryState::partial) return;
    const std::shared_ptr<FileSystemCleanupExecutor> executor = executorFor(record);
    if (!executor) {
        m_errorMessage.set("Reconnect " + record.volumeName.value_or("the original disk") +
                           " before restoring these items.");
        return;
    }
    CleanupRecord working = record;
    if (only) {
        std::erase_if(working.recoveryItems, [&](const RecoveryItem& row) { return row.id != *only; });
        if (working.recoveryItems.empty()) return;
    }

    const std::uint64_t serviceGeneration = m_storageServiceGeneration;
    m_cleanupActivity.set(CleanupActivity::restoring);
    const std::uint64_t taskGeneration = ++m_cleanupTaskGeneration;
    m_cleanupTaskIsMaintain = false;

    const Uuid change = m_diskMapSession->beginChange(record.volumeID.value_or(m_selectedVolume->id));
    auto ended = [weak = weak_from_this(), session = m_diskMapSession, change, taskGeneration] {
        session->endChange(change);
        if (auto model = weak.lock()) model->cleanupTaskEnded(taskGeneration);
    };
    BackgroundTask task = m_tasks.start([weak = weak_from_this(), main = m_mainExecutor, executor, record,
                                         working = std::move(working), checkpoint = restoreJournal(record.id),
                                         serviceGeneration, ended = std::move(ended)](std::stop_token stop) mutable {
        RestoreExecution result = executor->restore(working, checkpoint, stop);
        main->post([weak, record = std::move(record), result = std::move(result), serviceGeneration,
                    ended = std::move(ended)]() mutable {
            if (auto model = weak.lock())
                model->finishRestore(record, result, serviceGeneration, std::move(ended));
            else
                ended();
        });
    });
    storeCleanupTask(std::move(task));
}

FileSystemCleanupExecutor::RestoreCheckpoint TessikModel::restoreJournal(const Uuid& recordID) {
    return [write = journalWriter(), clock = m_clock, recordID](const RestoreExecution& progress) {
        write(CleanupJournal::restore(RestoreProgress{recordID, progress.restoredItemIDs, progress.unavailableItemIDs,
                                                      progress.failures, clock->now()}));
    };
}

void TessikModel::finishRestore(const CleanupRecord& record, const RestoreExecution& result,
                                std::uint64_t serviceGeneration, std::function<void()> then) {
    const bool current = serviceGeneration == m_storageServiceGeneration;
    if (current) m_cleanupActivity.set(CleanupActivity::idle);

    std::vector<CleanupRecord> list = m_history.value();
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == record.id; });
    if (found == list.end()) {
        // Nothing left to record it on: the journal has no use either.
        m_storeWrites->post([store = m_historyStore, main = m_mainExecutor, then = std::move(then)]() mutable {
            store->clearJournal();
            main->post(std::move(then));
        });
        return;
    }
    applyRestore(*found, result.restoredItemIDs, result.unavailableItemIDs, result.failures, result.restoredItemCount,
                 result.restoredBytes, now());
    const CleanupRecord updated = *found;
    setHistory(std::move(list));

    if (current && recordBelongsToSelectedVolume(updated)) {
        if (m_latestCleanup.value() && m_latestCleanup.value()->id == updated.id) {
            m_latestCleanup.set(updated);
            m_trashEmptyingResult.set(std::nullopt);
        }
        m_selectedHistoryID.set(updated.id);
        if (result.restoredItemCount > 0) m_diskMapSession->invalidate(m_selectedVolume->id);
    }

    // The journal goes only once the receipt is safely in the receipts file;
    // otherwise the next start folds it in again.
    m_storeWrites->post([weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
                         list = m_history.value(), id = updated.id, result, current,
                         then = std::move(then)]() mutable {
        std::optional<std::string> failure;
        try {
            store->save(list);
            store->clearJournal();
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        main->post([weak, id, result = std::move(result), failure = std::move(failure), current,
                    then = std::move(then)] {
            if (auto model = weak.lock()) model->publishRestored(id, result, failure, current);
            then();
        });
    });
}

void TessikModel::publishRestored(const Uuid& recordID, const RestoreExecution& result,
                                  const std::optional<std::string>& failure, bool current) {
    if (!current) return;
    // The receipt as it stands now; the list may have changed during the write.
    const auto& list = m_history.value();
    auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == recordID; });
    if (found == list.end() || !recordBelongsToSelectedVolume(*found)) return;

    if (failure) m_errorMessage.set("Recovery finished, but its history record could not be updated: " + *failure);
    const auto remaining = static_cast<std::int64_t>(found->recoveryItems.size());
    const auto failed = static_cast<std::int64_t>(result.failures.size());
    if (result.stopped)
        m_notice.set("Recovery paused. " + items(remaining) + (remaining == 1 ? " remains" : " remain") +
                     " available in Trash.");
    else if (failed > 0)
        m_notice.set("Recovery finished with " + items(failed) + " needing attention.");
    else
        // Each item went back to a place of its own.
        m_notice.set("Recovery complete. " + items(result.restoredItemCount) +
                     (result.restoredItemCount == 1 ? " returned to the original location."
                                                    : " returned to their original locations."));
}

}  // namespace dravik

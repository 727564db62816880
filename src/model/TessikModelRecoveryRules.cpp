// The receipt update rules that restoring and emptying the Trash share with
// start-up recovery.

#include <algorithm>
#include <utility>

#include "core/Saturating.h"
#include "model/TessikModel.h"

namespace dravik {

// Restored and unavailable rows both leave the receipt that the progress names; the other receipts
// pass through unchanged. Restored rows are copied first, because their sizes are still needed
// after the rows have been erased.
std::vector<CleanupRecord> TessikModel::applyingRestoreProgress(const RestoreProgress& progress,
                                                                std::vector<CleanupRecord> receipts) {
    for (CleanupRecord& record : receipts) {
        if (record.id != progress.recordID) continue;
        std::vector<RecoveryItem> restored;
        bool touched = false;
        for (const RecoveryItem& item : record.recoveryItems) {
            if (progress.restoredItemIDs.contains(item.id)) restored.push_back(item);
            if (progress.restoredItemIDs.contains(item.id) || progress.unavailableItemIDs.contains(item.id))
                touched = true;
        }
        // Failures alone change nothing.
        if (!touched) continue;

        // Older failures go for rows that came back and for rows that failed again, so adding the
        // new failures does not list a row twice. Failures of other rows stay.
        std::set<Uuid> failedIDs;
        for (const CleanupFailure& f : progress.failures) failedIDs.insert(f.id);
        std::erase_if(record.recoveryFailures, [&](const CleanupFailure& f) {
            return progress.restoredItemIDs.contains(f.id) || failedIDs.contains(f.id);
        });
        record.recoveryFailures.insert(record.recoveryFailures.end(), progress.failures.begin(),
                                       progress.failures.end());
        std::erase_if(record.recoveryItems, [&](const RecoveryItem& item) {
            return progress.restoredItemIDs.contains(item.id) || progress.unavailableItemIDs.contains(item.id);
        });
        record.dropRecoveryRows({});
        // The count must rise before the state is chosen, because that choice reads it. Take a
        // receipt with two rows and no earlier restores: one is restored, one is unavailable, and
        // none remain. Without failures the count of 1 makes it restored; any failure in this
        // progress makes it unavailable.
        if (!restored.empty()) {
            for (const RecoveryItem& item : restored) record.restoredBytes = saturatingAdd(record.restoredBytes, item.size);
            record.restoredItemCount =
                saturatingAdd(record.restoredItemCount, static_cast<std::int64_t>(restored.size()));
            record.restoredAt = progress.savedAt;
        }
        // Nothing left: restored only when something came back.
        if (!record.recoveryItems.empty())
            record.recoveryState = RecoveryState::partial;
        else if (!progress.failures.empty() || record.restoredItemCount <= 0)
            record.recoveryState = RecoveryState::unavailable;
        else
            record.recoveryState = RecoveryState::restored;
    }
    return receipts;
}

// Receipts are compared by position, so this relies on apply keeping their order. If a receipt had
// rows 1, 2 and 3 and now has 1 and 3, row 2 is gone and its id is passed to dropRecoveryRows.
std::vector<CleanupRecord> TessikModel::applyingTrashCheck(const TrashReceiptReconciliation::Resolution& resolution,
                                                           const std::vector<CleanupRecord>& receipts, Date date) {
    std::vector<CleanupRecord> reconciled = TrashReceiptReconciliation::apply(resolution, receipts, date);
    for (std::size_t i = 0; i < reconciled.size() && i < receipts.size(); ++i) {
        std::set<Uuid> remaining;
        for (const RecoveryItem& item : reconciled[i].recoveryItems) remaining.insert(item.id);
        std::set<Uuid> gone;
        for (const RecoveryItem& item : receipts[i].recoveryItems)
            if (!remaining.contains(item.id)) gone.insert(item.id);
        reconciled[i].dropRecoveryRows(gone);
    }
    return reconciled;
}

}  // namespace dravik

// Opening the receipts, and forgetting the selected volume's receipts or
// Story checkpoints.

#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

// Opens the receipts view and clears receipts or Storage Story checkpoints for one volume while
// keeping those of the others. Both clearing paths work out the kept list on the model, write it
// on a background queue and post the outcome back to the main executor. The published list changes
// only after the write has succeeded, so a failed write leaves it as it was. Clearing receipts
// also holds m_cleanupActivity at preparing until the outcome is handled, and writes again if the
// history changed meanwhile.
constexpr const char* kWaitBeforeClearing =
    "Wait for the current cleanup or maintenance operation before clearing receipts.";

// A receipt without a volume ID counts as the startup volume's, so it is cleared with that volume
// and no other.
bool belongsTo(const CleanupRecord& record, const StorageVolume& volume) {
    return record.volumeID ? *record.volumeID == volume.id : volume.isStartup;
}

// Returns a copy in the original order. IDs that match no receipt have no effect.
std::vector<CleanupRecord> without(const std::vector<CleanupRecord>& receipts, const std::set<Uuid>& ids) {
    std::vector<CleanupRecord> kept;
    for (const CleanupRecord& r : receipts)
        if (!ids.contains(r.id)) kept.push_back(r);
    return kept;
}

}  // namespace

// Without an ID the earlier history selection stays as it is.
void TessikModel::showCleanupHistory(std::optional<Uuid> recordID) {
    if (recordID) m_selectedHistoryID.set(recordID);
    m_historySurface.set(HistorySurface::cleanupHistory);
    m_section.set(AppSection::history);
}

void TessikModel::clearCleanupHistory() {
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_maintainIsWorking.value()) {
        m_notice.set(kWaitBeforeClearing);
        return;
    }
    // A copy, since the person may select another volume before the write returns; the result is
    // judged against this one.
    const StorageVolume noted = m_selectedVolume.value();
    // The ids, not the list: a receipt saved while the file is written stays.
    std::set<Uuid> ids;
    for (const CleanupRecord& r : m_history.value())
        if (belongsTo(r, noted)) ids.insert(r.id);
    // Set before the work is handed on, so that operations that require an idle activity are
    // refused until writeClearedHistory finishes.
    m_cleanupActivity.set(CleanupActivity::preparing);
    onMain([ids = std::move(ids), noted](TessikModel& model) {
        model.writeClearedHistory(ids, noted, without(model.m_history.value(), ids));
    });
}

// Writes `kept` and publishes it if the history is still at the version noted here. Otherwise it
// calls itself with a fresh list and the same cleared IDs, until a write finishes with no change
// in between.
void TessikModel::writeClearedHistory(std::set<Uuid> clearedIDs, StorageVolume noted, std::vector<CleanupRecord> kept) {
    const std::uint64_t version = m_historyVersion;
    m_storeWrites->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_historyStore,
                         clearedIDs = std::move(clearedIDs), noted = std::move(noted), kept = std::move(kept),
                         version]() mutable {
        std::optional<std::string> failure;
        try {
            store->save(kept);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        // The journal is cleared only after the file holds the kept receipts; after a failed save
        // it is left in place.
        if (!failure) store->clearJournal();
        executor->post([weak, failure = std::move(failure), clearedIDs = std::move(clearedIDs),
                        noted = std::move(noted), kept = std::move(kept), version]() mutable {
            auto model = weak.lock();
            if (!model) return;
            // Messages are shown only while the cleared volume is still selected, but the activity
            // returns to idle either way.
            const bool stillSelected = model->m_selectedVolume->id == noted.id;
            if (failure) {
                if (stillSelected) model->m_errorMessage.set(std::move(failure));
                model->m_cleanupActivity.set(CleanupActivity::idle);
                return;
            }
            // If the version was 7 when the write began and is 8 now, publishing `kept` would lose
            // the newer receipt. The activity stays at preparing through the repeated write.
            if (model->m_historyVersion != version) {
                // Receipts arrived while the file was written: write what is kept of them too.
                std::vector<CleanupRecord> now = without(model->m_history.value(), clearedIDs);
                model->writeClearedHistory(std::move(clearedIDs), std::move(noted), std::move(now));
                return;
            }
            model->setHistory(std::move(kept));
            if (stillSelected) {
                model->m_selectedHistoryID.set(std::nullopt);
                model->m_notice.set("Cleanup receipts for " + noted.name +
                                    " were cleared. Other disks and items already in Trash were not changed.");
            }
            model->m_cleanupActivity.set(CleanupActivity::idle);
        });
    });
}

// Unlike clearing receipts, this neither checks nor changes the cleanup activity. Without a story
// store it does nothing.
void TessikModel::clearStorageStory() {
    if (!m_storageStoryStore) return;
    const StorageVolume& selected = m_selectedVolume.value();
    // The volume's ID and name and the scan are copied now, so a later change of selection cannot
    // redirect the clearing.
    onMain([id = selected.id, name = selected.name, scan = m_snapshot.value()](TessikModel& model) {
        std::vector<StorageStoryCheckpoint> kept;
        for (const StorageStoryCheckpoint& c : model.m_storageStory.value())
            if (c.volumeID != id) kept.push_back(c);
        // The current scan stays as the volume's new starting point when it can.
        std::optional<StorageStoryCheckpoint> baseline = StorageStoryCheckpoint::cleanupScan(scan, id);
        if (baseline) kept.push_back(*baseline);
        model.m_storyQueue->post([weak = model.weak_from_this(), executor = model.m_mainExecutor,
                                  store = model.m_storageStoryStore, kept = std::move(kept), id, name,
                                  keptBaseline = baseline.has_value()]() mutable {
            std::optional<std::vector<StorageStoryCheckpoint>> stored;
            std::string failure;
            try {
                // The list the store returns is what gets published below, not the list passed in.
                // `stored` stays empty when replacing throws, and that marks the failure.
                stored = store->replace(std::move(kept));
            } catch (const StorageStoryStoreError& error) {
                failure = error.errorDescription();
            } catch (const std::exception& error) {
                failure = localizedDescription(error);
            }
            executor->post([weak, stored = std::move(stored), failure = std::move(failure), id, name,
                            keptBaseline]() mutable {
                auto model = weak.lock();
                if (!model) return;
                const bool stillSelected = model->m_selectedVolume->id == id;
                if (!stored) {
                    if (stillSelected) model->m_errorMessage.set(std::move(failure));
                    return;
                }
                // The list covers all volumes, so it is published even when another volume is
                // selected by now; only the notice depends on the selection.
                model->m_storageStory.set(std::move(*stored));
                if (stillSelected)
                    model->m_notice.set(keptBaseline ? "Past Storage Story checkpoints for " + name +
                                                           " were cleared. Its current scan remains as a local baseline."
                                                     : "Storage Story for " + name +
                                                           " was cleared. Other disks and cleanup receipts were not "
                                                           "changed.");
                model->m_storageStoryLoadError.set(std::nullopt);
            });
        });
    });
}

}  // namespace dravik

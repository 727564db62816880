#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/CleanupJournal.h"
#include "cleanup/PendingTrashCheck.h"
#include "cleanup/RestoreProgress.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "diskmap/TrashedItem.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/SelectedCandidates.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// The cleanup receipts: all of them newest first, the one selected on the
// receipts screen, the views of the selected volume's, clearing them, the
// receipts of items other operations put in the Trash, and what a receipt
// leaves of the scan results. The rules over receipts are static: they take
// and return values, so start-up recovery runs them away from the main
// thread.
//
// Threads and ownership:
// - Main thread, except the static rules (pure, any thread). The receipts
//   file is written whole after every change, on the environment's
//   store-write queue, in the order the writes were issued; a saved scan
//   pruned here goes through the same queue.
// - historyVersion() moves on with every publication of the receipts, so
//   work that read them earlier can tell they changed under it.
class Receipts {
public:
    // `firstVersion`: where historyVersion() starts (tests start it near its end to see it wrap).
    Receipts(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
             ModelNavigation& navigation, ModelActivity& activity, std::uint64_t firstVersion = 0);
    Receipts(const Receipts&) = delete;
    Receipts& operator=(const Receipts&) = delete;

    const Observable<std::vector<CleanupRecord>>& history() const { return m_history; }
    // The one writer of the receipts besides modifyHistory; both move the version on.
    void setHistory(std::vector<CleanupRecord> history);
    template <class F>
    void modifyHistory(F&& change) {
        m_version.advance();
        m_history.modify(std::forward<F>(change));
    }
    const Generation& version() const { return m_version; }
    std::uint64_t historyVersion() const { return m_version.value(); }

    const Observable<std::optional<Uuid>>& selectedHistoryID() const { return m_selectedHistoryID; }
    void setSelectedHistoryID(std::optional<Uuid> id) { m_selectedHistoryID.set(id); }
    void selectNewestReceiptOfVolume();

    // The selected volume's receipts, newest first; the pointers stay valid
    // until the receipts next change.
    std::vector<CleanupRecord> selectedVolumeHistory() const;
    std::vector<const CleanupRecord*> selectedVolumeReceipts() const;
    // The receipt the receipts page shows: the selected one, else the newest.
    const CleanupRecord* selectedHistoryReceipt() const;
    std::optional<CleanupRecord> selectedHistoryRecord() const;
    int recoverableReceiptCount() const;

    // Opens the receipts page, on `recordID` when given.
    void showCleanupHistory(std::optional<Uuid> recordID);
    // Forgets the selected volume's receipts, once nothing cleanup-like runs.
    void clearCleanupHistory();

    // Turns items another operation put in the Trash into a receipt of their
    // volume, measured off the main thread, then published and saved.
    void recordTrashedItems(const std::vector<TrashedItem>& items, CleanupOrigin origin, const StorageVolume& volume);
    // Publishes and saves a receipt, then prunes what it moved from the results.
    void saveReceipt(CleanupRecord record);
    // Takes what the receipt moved out of the selected volume's results and
    // rewrites the saved scan (quietly); a receipt with failures makes the
    // next scan measure everything again.
    void dropMovedItemsFromResults(const CleanupRecord& record);

    // Saves `list` as the receipts file, then clears the cleanup journal it
    // supersedes; the failure's words, or nothing. Any thread.
    static std::optional<std::string> saveAndClearJournal(HistoryStore& store, const std::vector<CleanupRecord>& list);

    // --- The rules over receipts; pure, safe on any thread ---------------------
    // `in` with the rows of older receipts of the same volume whose files
    // `by` moved again retired; same order.
    static std::vector<CleanupRecord> retiringItemsMovedAgain(const CleanupRecord& by, std::vector<CleanupRecord> in);
    // The candidates the receipt did not move, in their order (pruned in
    // place: pass the list by move when it is not needed any more).
    static std::vector<ScanCandidate> candidates(std::vector<ScanCandidate> candidates,
                                                 const CleanupRecord& remainingAfter);
    // The selection left after a cleanup: empty unless `keepingList`.
    static std::set<Uuid> selection(const std::set<Uuid>& selected, const CleanupRecord& after,
                                    const std::vector<ScanCandidate>& in, bool keepingList);
    // The receipt row of an item another operation put in the Trash;
    // nothing when it cannot be measured there. Reads the disk.
    static std::optional<RecoveryItem> recoveryItem(const TrashedItem& item);
    // Folds what a restore did into its receipt: rows put back or found gone
    // leave, failures replace earlier ones of the same items, the totals grow.
    static void applyRestore(CleanupRecord& record, const std::set<Uuid>& restored, const std::set<Uuid>& unavailable,
                             const std::vector<CleanupFailure>& failures, std::int64_t count, std::int64_t bytes,
                             Date at);
    // The receipts with a journalled restore folded into its receipt, dated
    // with the checkpoint's time.
    static std::vector<CleanupRecord> applyingRestoreProgress(const RestoreProgress& progress,
                                                              std::vector<CleanupRecord> records);
    // The receipts with the rows the resolution found gone dropped.
    static std::vector<CleanupRecord> applyingTrashCheck(const TrashReceiptReconciliation::Resolution& resolution,
                                                         const std::vector<CleanupRecord>& records, Date date);
    // The cleanup a journal left by a quit or crash records, when it moved
    // anything: a run cut off before its first move changed nothing, so it
    // leaves no receipt (and no word that it stopped part-way).
    static const CleanupRecord* cutOffCleanup(const std::optional<CleanupJournal>& journal);
    // The receipts after folding in a journal and a pending Trash check left
    // by a quit or crash, newest first. Looks at the Trash through `probe` only.
    static std::vector<CleanupRecord> receiptsAfterInterruptedWork(std::vector<CleanupRecord> receipts,
                                                                   const std::optional<CleanupJournal>& journal,
                                                                   const std::optional<PendingTrashCheck>& pendingCheck,
                                                                   const std::vector<StorageVolume>& volumes,
                                                                   const std::string& homeURL,
                                                                   const TrashReceiptReconciliation::Probe& probe);

private:
    void writeClearedHistory(std::set<Uuid> clearedIDs, StorageVolume noted, std::vector<CleanupRecord> kept);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    SelectedCandidates& m_selected;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;

    Observable<std::vector<CleanupRecord>> m_history;
    Generation m_version;
    Observable<std::optional<Uuid>> m_selectedHistoryID;
    BackgroundSteps m_steps;
};

}  // namespace dravik

// Receipts: the list and its views, clearing it, the rules that keep it
// honest when a file is moved to the Trash again, what a receipt leaves of
// the scan results, and the receipts of items other operations put in the
// Trash.

#include "model/Receipts.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "cleanup/ErrorDescription.h"
#include "core/FileInspection.h"
#include "core/Saturating.h"
#include "platform/Cancellation.h"
#include "platform/TrashService.h"

namespace dravik {

namespace {

// Keeps the receipts in memory in step with the history file and with what happened to the trashed
// items since. Lists are changed on the main thread, while files are written through the
// storeWrites queue and the outcome comes back to the main thread. A new receipt is shown first
// and then written; clearing writes first and changes the list only after success, using m_version
// to notice receipts that arrived in between. The rules in the last part use no member fields:
// they take receipts and return or change them, so they work equally on the live list and on one
// being repaired from a journal.
constexpr const char* kMovedAgainReason = "A later cleanup moved this to Trash again. Restore it from that receipt.";
constexpr const char* kWaitBeforeClearing =
    "Wait for the current cleanup or maintenance operation before clearing receipts.";

// A record without a volume id is taken to belong to the startup disk.
bool belongsTo(const CleanupRecord& record, const StorageVolume& volume) {
    return record.volumeID ? *record.volumeID == volume.id : volume.isStartup;
}

std::vector<CleanupRecord> without(const std::vector<CleanupRecord>& receipts, const std::set<Uuid>& ids) {
    std::vector<CleanupRecord> kept;
    for (const CleanupRecord& r : receipts)
        if (!ids.contains(r.id)) kept.push_back(r);
    return kept;
}

// Stable, so receipts with the same completion time keep the order they came in.
void sortNewestFirst(std::vector<CleanupRecord>& receipts) {
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const CleanupRecord& a, const CleanupRecord& b) { return a.completedAt > b.completedAt; });
}

bool containsReceipt(const std::vector<CleanupRecord>& receipts, const Uuid& id) {
    return std::any_of(receipts.begin(), receipts.end(), [&](const CleanupRecord& r) { return r.id == id; });
}

// The paths a receipt moved. A path is moved when it, or the path up to one
// of its slashes, is a moved path: one hash lookup per path component, never
// a scan of every moved item per candidate.
class MovedPaths {
public:
    // The sets hold views of the record's own strings, so the record must neither change nor go
    // away while this object is used.
    explicit MovedPaths(const CleanupRecord& record) {
        for (const RecoveryItem& row : record.recoveryItems) {
            m_moved.insert(row.originalPath);
            // Kept apart from m_moved because a folder that was merged into matches only as
            // itself: other things inside it were not necessarily moved.
            if (row.mergesInto) m_mergedInto.insert(*row.mergesInto);
        }
    }
    bool contains(std::string_view path) const {
        if (m_moved.contains(path) || m_mergedInto.contains(path)) return true;
        // With "/a/b" moved, "/a/b/c.txt" is tried as "", "/a" and "/a/b", and the last one
        // matches. "/a/bc" is tried as "" and "/a" and does not match, since prefixes end only at
        // a slash.
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (m_moved.contains(path.substr(0, slash))) return true;
        return false;
    }

private:
    std::unordered_set<std::string_view> m_moved;  // views into the record, which outlives this
    std::unordered_set<std::string_view> m_mergedInto;
};

}  // namespace

Receipts::Receipts(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                   ModelNavigation& navigation, ModelActivity& activity, std::uint64_t firstVersion)
    : m_env(environment),
      m_volume(volume),
      m_selected(selected),
      m_navigation(navigation),
      m_activity(activity),
      m_version(firstVersion),
      m_steps(environment.mainExecutor, environment.tasks) {}

void Receipts::setHistory(std::vector<CleanupRecord> history) {
    // The version moves on before the list is set, so whoever reacts to the new list already reads
    // the new version.
    m_version.advance();
    m_history.set(std::move(history));
}

// --- Views of the selected volume's receipts ------------------------------------------

void Receipts::selectNewestReceiptOfVolume() {
    const std::vector<const CleanupRecord*> receipts = selectedVolumeReceipts();
    // The first receipt is the newest because saveReceipt inserts at the front and
    // receiptsAfterInterruptedWork sorts that way.
    m_selectedHistoryID.set(receipts.empty() ? std::nullopt : std::optional<Uuid>(receipts.front()->id));
}

// Copies the receipts, for callers that keep them beyond the next change of the history.
std::vector<CleanupRecord> Receipts::selectedVolumeHistory() const {
    std::vector<CleanupRecord> receipts;
    for (const CleanupRecord* r : selectedVolumeReceipts()) receipts.push_back(*r);
    return receipts;
}

// The pointers lead into m_history's own list and are valid only until that list changes; use them
// at once and do not store them.
std::vector<const CleanupRecord*> Receipts::selectedVolumeReceipts() const {
    std::vector<const CleanupRecord*> receipts;
    for (const CleanupRecord& r : m_history.value())
        if (m_volume.recordBelongsToSelectedVolume(r)) receipts.push_back(&r);
    return receipts;
}

// A selected id that is unset, was cleared or belongs to another volume falls back to the volume's
// first receipt, so null means that the volume has no receipts. The pointer is as short-lived as
// those of selectedVolumeReceipts.
const CleanupRecord* Receipts::selectedHistoryReceipt() const {
    const std::vector<const CleanupRecord*> receipts = selectedVolumeReceipts();
    if (receipts.empty()) return nullptr;
    if (const std::optional<Uuid>& id = m_selectedHistoryID.value())
        for (const CleanupRecord* r : receipts)
            if (r->id == *id) return r;
    return receipts.front();
}

std::optional<CleanupRecord> Receipts::selectedHistoryRecord() const {
    if (const CleanupRecord* record = selectedHistoryReceipt()) return *record;
    return std::nullopt;
}

int Receipts::recoverableReceiptCount() const {
    int count = 0;
    // A partial receipt still has rows to restore, so it counts like an available one.
    for (const CleanupRecord* r : selectedVolumeReceipts())
        if (r->recoveryState == RecoveryState::available || r->recoveryState == RecoveryState::partial) ++count;
    return count;
}

// --- Opening and clearing -------------------------------------------------------------

void Receipts::showCleanupHistory(std::optional<Uuid> recordID) {
    // Without an id the earlier selection stays. It is set before the section changes, so the
    // history page opens on the right receipt.
    if (recordID) m_selectedHistoryID.set(recordID);
    m_navigation.setHistorySurface(HistorySurface::cleanupHistory);
    m_navigation.setSection(AppSection::history);
}

void Receipts::clearCleanupHistory() {
    if (!m_activity.cleanupIsIdle() || m_activity.maintainIsWorking().value()) {
        m_navigation.setNotice(kWaitBeforeClearing);
        return;
    }
    // A copy, because the user may select another disk while the file is being written.
    const StorageVolume noted = m_volume.selectedVolume().value();
    // The ids, not the list: a receipt saved while the file is written stays.
    std::set<Uuid> ids;
    for (const CleanupRecord& r : m_history.value())
        if (belongsTo(r, noted)) ids.insert(r.id);
    // Set before the deferred step, so a second clear is refused by the check above. The activity
    // stays like this through repeated writes until writeClearedHistory ends in success or
    // failure.
    m_activity.setCleanupActivity(CleanupActivity::preparing);
    // The list to keep is worked out when the step runs, so a receipt that arrives before then is
    // in it.
    m_steps.onMain([this, ids = std::move(ids), noted] { writeClearedHistory(ids, noted, without(m_history.value(), ids)); });
}

// Writes the shortened list and puts it in memory only after the write succeeded, so a failed
// write leaves the shown receipts as they were. The version is noted before the write and compared
// after it. If a receipt raises it from 7 to 8 meanwhile, the method calls itself with the current
// history minus the same ids, until a write ends with the version it began with.
void Receipts::writeClearedHistory(std::set<Uuid> clearedIDs, StorageVolume noted, std::vector<CleanupRecord> kept) {
    const std::uint64_t version = m_version.value();
    struct Written {
        std::optional<std::string> failure;
        std::vector<CleanupRecord> kept;
    };
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, kept = std::move(kept)]() mutable {
            Written written;
            try {
                store->save(kept);
            } catch (const std::exception& error) {
                written.failure = localizedDescription(error);
            }
            // The journal goes only after the save succeeded. Left in place, a journalled cleanup
            // whose receipt was just cleared would be put back by receiptsAfterInterruptedWork.
            if (!written.failure) store->clearJournal();
            // The list travels back with the outcome, so what becomes the history in memory is
            // exactly what was written.
            written.kept = std::move(kept);
            return written;
        },
        [this, clearedIDs = std::move(clearedIDs), noted = std::move(noted), version](Written written) mutable {
            // Messages about the cleared disk are shown only while that disk is still selected;
            // the history and the activity are updated in either case.
            const bool stillSelected = m_volume.selectedVolume()->id == noted.id;
            if (written.failure) {
                if (stillSelected) m_navigation.setErrorMessage(std::move(written.failure));
                m_activity.setCleanupActivity(CleanupActivity::idle);
                return;
            }
            if (m_version.value() != version) {
                // Receipts arrived while the file was written: write what is kept of them too.
                std::vector<CleanupRecord> now = without(m_history.value(), clearedIDs);
                writeClearedHistory(std::move(clearedIDs), std::move(noted), std::move(now));
                return;
            }
            setHistory(std::move(written.kept));
            if (stillSelected) {
                m_selectedHistoryID.set(std::nullopt);
                m_navigation.setNotice("Cleanup receipts for " + noted.name +
                                       " were cleared. Other disks and items already in Trash were not changed.");
            }
            m_activity.setCleanupActivity(CleanupActivity::idle);
        });
}

// --- Receipts of other operations' Trash moves ---------------------------------------

void Receipts::recordTrashedItems(const std::vector<TrashedItem>& items, CleanupOrigin origin,
                                  const StorageVolume& volume) {
    // Measuring the trashed items reads the disk, so it runs in the background and the receipt is
    // put together on the main thread.
    m_steps.run(
        [items](std::stop_token stop) {
            std::vector<RecoveryItem> rows;
            for (const TrashedItem& item : items) {
                // Checked before each item, so that a stop does not have to wait for a long list.
                throwIfStopped(stop);
                if (auto row = recoveryItem(item)) rows.push_back(std::move(*row));
            }
            return rows;
        },
        [this, origin, volume](std::vector<RecoveryItem> rows) {
            // When no item could be measured there is nothing to restore, and no receipt is made.
            if (rows.empty()) return;
            CleanupRecord r;
            r.id = Uuid::random();
            r.planID = Uuid::random();
            r.completedAt = m_env.now();
            r.origin = origin;
            r.volumeID = volume.id;
            r.volumeName = volume.name;
            if (!volume.isStartup) r.volumeRootPath = volume.mountPath;
            // The totals and the location count are taken from the rows before these are moved
            // into the receipt; afterwards rows.size() would no longer tell how many there were.
            for (const RecoveryItem& row : rows) {
                r.movedBytes = saturatingAdd(r.movedBytes, row.size);
                r.movedItemCount = saturatingAdd(r.movedItemCount, row.itemCount);
            }
            r.categories = {ScanCategory::largeFiles};
            r.movedLocationCount = static_cast<std::int64_t>(rows.size());
            r.recoveryItems = std::move(rows);
            r.recoveryState = RecoveryState::available;
            r.completedClock = ContinuousClockReading::now(*m_env.clock);
            saveReceipt(std::move(r));
        });
}

std::optional<std::string> Receipts::saveAndClearJournal(HistoryStore& store, const std::vector<CleanupRecord>& list) {
    try {
        // The journal is cleared after the save. If the save throws, the journal stays and the
        // receipt can still be recovered from it.
        store.save(list);
        store.clearJournal();
        return std::nullopt;
    } catch (const std::exception& error) {
        return localizedDescription(error);
    }
}

// Changes the list in memory before writing, because the items are in the Trash whether or not the
// file can be saved. Raising the version here also makes a clear whose write is under way write
// again with this receipt included.
void Receipts::saveReceipt(CleanupRecord record) {
    // Older receipts give up the items this one moved again before it joins them, so an item is
    // offered for restoring by one receipt.
    setHistory(retiringItemsMovedAgain(record, m_history.value()));
    modifyHistory([&](std::vector<CleanupRecord>& list) { list.insert(list.begin(), record); });
    m_steps.runOn(
        *m_env.storeWrites,
        [store = m_env.historyStore, list = m_history.value()]() -> std::optional<std::string> {
            try {
                store->save(list);
                return std::nullopt;
            } catch (const std::exception& error) {
                return localizedDescription(error);
            }
        },
        [this, record = std::move(record)](std::optional<std::string> failure) {
            if (failure)
                m_navigation.setErrorMessage("The items are in Trash, but their receipt could not be saved: " +
                                             *failure);
            // Runs even after a failed save, since the files have left their places all the same.
            // Receipts of another volume do not concern the shown results.
            if (m_volume.recordBelongsToSelectedVolume(record)) dropMovedItemsFromResults(record);
        });
}

// --- Pruning the results -------------------------------------------------------------

void Receipts::dropMovedItemsFromResults(const CleanupRecord& record) {
    VolumeSessionSlot& session = m_volume.session();
    if (!record.failures.empty()) {
        // Some item did not move: what is left on disk is unknown, so the
        // next scan measures everything again.
        if (const auto& scanner = m_volume.scanner()) scanner->discardMeasurements();
        return;
    }
    if (record.recoveryItems.empty()) return;
    const ScanSnapshot& current = session.snapshot.value();
    const StorageVolume& selected = m_volume.selectedVolume().value();
    // Prunes only results of the selected volume. Results without a volume id count as the startup
    // disk's.
    if (current.volumeID ? *current.volumeID != selected.id : !selected.isStartup) return;

    ScanSnapshot pruned = current;
    // Counted before the candidates are moved away. An equal count afterwards means the receipt
    // covered none of them, and nothing is published or saved.
    const std::size_t before = pruned.candidates.size();
    pruned.candidates = candidates(std::move(pruned.candidates), record);
    if (pruned.candidates.size() == before) return;
    std::set<Uuid> remainingIDs;
    for (const ScanCandidate& c : pruned.candidates) remainingIDs.insert(c.id);
    session.snapshot.set(pruned);
    // Follows the new snapshot, so the selection does not keep ids of candidates that are gone.
    m_selected.keepOnly(remainingIDs);

    // Read before `pruned` is moved into the lambda below.
    const std::string volumeID = pruned.volumeID.value_or(m_volume.scanVolumeID());
    m_env.storeWrites->post([store = m_env.snapshotStore, pruned = std::move(pruned), volumeID] {
        try {
            store->save(pruned, volumeID);
        } catch (const std::exception&) {
            // The pruned results stay in memory; the saved scan keeps its
            // previous content until the next save.
        }
    });
}

// --- The rules ------------------------------------------------------------------------

std::vector<CleanupRecord> Receipts::retiringItemsMovedAgain(const CleanupRecord& by, std::vector<CleanupRecord> in) {
    // Items are matched by the file's number, which stays with a file that is restored and trashed
    // again while its path in the Trash may differ. Rows without an identity take no part.
    std::unordered_set<std::uint64_t> movedFileIDs;
    for (const RecoveryItem& row : by.recoveryItems)
        if (row.fileSystemIdentity) movedFileIDs.insert(row.fileSystemIdentity->fileID);
    if (movedFileIDs.empty()) return in;

    auto isRetired = [&](const RecoveryItem& row) {
        return row.fileSystemIdentity && movedFileIDs.contains(row.fileSystemIdentity->fileID);
    };
    for (CleanupRecord& record : in) {
        // File numbers are unique only within one volume, so receipts of other volumes are passed
        // over. The new receipt itself is skipped too, or it would retire its own rows.
        if (record.id == by.id || record.volumeID != by.volumeID) continue;
        if (std::none_of(record.recoveryItems.begin(), record.recoveryItems.end(), isRetired)) continue;

        std::vector<RecoveryItem> kept;
        std::vector<RecoveryItem> retired;
        // If an older receipt holds file 12 and file 30 and the new one moved file 12, the row for
        // 12 becomes a failure that points to the later receipt, the row for 30 stays and the
        // state becomes partial. Had it held only file 12, it would become unavailable.
        for (RecoveryItem& row : record.recoveryItems) (isRetired(row) ? retired : kept).push_back(std::move(row));
        record.recoveryItems = std::move(kept);

        std::unordered_set<Uuid> retiredIDs;
        for (const RecoveryItem& row : retired) retiredIDs.insert(row.id);
        // Earlier failures of the retired rows go first, so that the new reason replaces them
        // instead of standing beside them.
        std::erase_if(record.recoveryFailures,
                      [&](const CleanupFailure& failure) { return retiredIDs.contains(failure.id); });
        for (const RecoveryItem& row : retired)
            record.recoveryFailures.push_back(CleanupFailure{row.id, row.displayName, kMovedAgainReason});

        // A receipt that was already restored or unavailable keeps its state.
        if (record.recoveryState == RecoveryState::available || record.recoveryState == RecoveryState::partial)
            record.recoveryState = record.recoveryItems.empty() ? RecoveryState::unavailable : RecoveryState::partial;
    }
    return in;
}

std::vector<ScanCandidate> Receipts::candidates(std::vector<ScanCandidate> candidates,
                                                const CleanupRecord& remainingAfter) {
    const MovedPaths moved(remainingAfter);
    // A candidate goes when its own path or a folder above it was moved.
    std::erase_if(candidates, [&](const ScanCandidate& candidate) { return moved.contains(candidate.path); });
    return candidates;
}

// Builds the new selection from the candidates still listed, so an id without a candidate drops
// out as well. Without keepingList the selection starts empty.
std::set<Uuid> Receipts::selection(const std::set<Uuid>& selected, const CleanupRecord& after,
                                   const std::vector<ScanCandidate>& in, bool keepingList) {
    if (!keepingList) return {};
    const MovedPaths moved(after);
    std::set<Uuid> kept;
    for (const ScanCandidate& candidate : in)
        if (selected.contains(candidate.id) && !moved.contains(candidate.path)) kept.insert(candidate.id);
    return kept;
}

std::optional<RecoveryItem> Receipts::recoveryItem(const TrashedItem& item) {
    // Measured at its place in the Trash, because the item is no longer at its original path.
    FileMetrics measured;
    try {
        measured = FileInspection::metrics(item.trashedPath, FileInspection::PackageContents::measured);
    } catch (const std::exception&) {
        return std::nullopt;  // gone or unreadable in the Trash: the item gets no row
    }
    RecoveryItem row;
    row.id = Uuid::random();
    row.displayName = item.name;
    row.originalPath = item.originalPath;
    row.recoveryPath = item.trashedPath;
    row.size = measured.allocatedSize;
    row.itemCount = measured.itemCount;
    row.fileSystemIdentity = measured.identity;
    row.trashArrivalTime = trashArrivalTime(item.trashedPath);
    return row;
}

// The state is decided after the totals: a receipt left without rows and
// without failures counts as restored only when something ever came back,
// so items lost from the Trash are never reported as restored.
void Receipts::applyRestore(CleanupRecord& r, const std::set<Uuid>& restored, const std::set<Uuid>& unavailable,
                            const std::vector<CleanupFailure>& failures, std::int64_t count, std::int64_t bytes,
                            Date at) {
    std::set<Uuid> failed;
    for (const CleanupFailure& f : failures) failed.insert(f.id);
    // Drops the old failure of a row that has now come back or failed again; for the latter the
    // new failure is added next, so a repeated attempt does not pile up entries.
    std::erase_if(r.recoveryFailures,
                  [&](const CleanupFailure& f) { return restored.contains(f.id) || failed.contains(f.id); });
    r.recoveryFailures.insert(r.recoveryFailures.end(), failures.begin(), failures.end());
    // A row that failed without being unavailable stays, so it can be tried again.
    std::erase_if(r.recoveryItems,
                  [&](const RecoveryItem& row) { return restored.contains(row.id) || unavailable.contains(row.id); });
    r.dropRecoveryRows({});

    // A pass in which nothing came back leaves the totals and the date of the last restore
    // untouched.
    if (count > 0) {
        r.restoredBytes = saturatingAdd(r.restoredBytes, bytes);
        r.restoredItemCount = saturatingAdd(r.restoredItemCount, count);
        r.restoredAt = at;
    }
    // One row restored and one failed leaves a row, so the state is partial. If the last rows were
    // lost from the Trash and nothing ever came back, restoredItemCount is 0 and the state is
    // unavailable. If one item came back earlier and the last is now lost without a failure, the
    // count is 1 and the state is restored.
    if (!r.recoveryItems.empty())
        r.recoveryState = RecoveryState::partial;
    else if (!failures.empty() || r.restoredItemCount <= 0)
        r.recoveryState = RecoveryState::unavailable;
    else
        r.recoveryState = RecoveryState::restored;
}

// Counts only rows the receipt still has. Applying the same progress twice is therefore harmless
// to the totals: after the first time its rows are gone, nothing is touched and the receipt is
// skipped.
std::vector<CleanupRecord> Receipts::applyingRestoreProgress(const RestoreProgress& progress,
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

std::vector<CleanupRecord> Receipts::applyingTrashCheck(const TrashReceiptReconciliation::Resolution& resolution,
                                                        const std::vector<CleanupRecord>& records, Date date) {
    std::vector<CleanupRecord> reconciled = TrashReceiptReconciliation::apply(resolution, records, date);
    // The two lists are compared position by position, which needs the same receipt at the same
    // index in both; the smaller size keeps the index inside each.
    const std::size_t paired = std::min(records.size(), reconciled.size());
    for (std::size_t i = 0; i < paired; ++i) {
        std::set<Uuid> kept;
        for (const RecoveryItem& row : reconciled[i].recoveryItems) kept.insert(row.id);
        // The rows present before the check but not after it are the ones whose ids are handed to
        // dropRecoveryRows.
        std::set<Uuid> gone;
        for (const RecoveryItem& row : records[i].recoveryItems)
            if (!kept.contains(row.id)) gone.insert(row.id);
        reconciled[i].dropRecoveryRows(gone);
    }
    return reconciled;
}

// Returns a pointer into the journal, valid as long as the journal is. Null covers no journal, a
// journal of something other than a cleanup, and a cleanup that had moved nothing yet.
const CleanupRecord* Receipts::cutOffCleanup(const std::optional<CleanupJournal>& journal) {
    const CleanupRecord* record = journal ? journal->cleanupRecord() : nullptr;
    return record && !record->recoveryItems.empty() ? record : nullptr;
}

// Brings the receipts up to date in a fixed order: first what the journal tells of a restore or
// cleanup that was cut off, then the pending Trash check, then the sorting. The check comes after
// the journal because it has to see the receipts and rows the journal adds or removes.
std::vector<CleanupRecord> Receipts::receiptsAfterInterruptedWork(
    std::vector<CleanupRecord> receipts, const std::optional<CleanupJournal>& journal,
    const std::optional<PendingTrashCheck>& pendingCheck, const std::vector<StorageVolume>& volumes,
    const std::string& homeURL, const TrashReceiptReconciliation::Probe& probe) {
    if (journal) {
        if (const RestoreProgress* progress = journal->restoreProgress()) {
            receipts = applyingRestoreProgress(*progress, std::move(receipts));
        } else if (const CleanupRecord* journalled = cutOffCleanup(journal);
                   journalled && !containsReceipt(receipts, journalled->id)) {
            // Reached only when no receipt has this id. If the receipt was saved before the
            // interruption, adding the journal's copy would list the cleanup twice.
            CleanupRecord record = *journalled;
            const std::size_t before = record.recoveryItems.size();
            std::erase_if(record.recoveryItems, [&](const RecoveryItem& item) {
                auto where = TrashReceiptReconciliation::location(item, record, volumes, homeURL, probe);
                // A row goes only when its place was looked at and the item was not there. If the
                // place is unknown or could not be observed, the row stays, because that does not
                // prove the item is gone.
                if (!where) return false;
                auto seen = TrashReceiptReconciliation::observe(*where, probe);
                return seen && !seen->isPresent;
            });
            if (record.recoveryItems.size() != before)
                record.recoveryState =
                    record.recoveryItems.empty() ? RecoveryState::unavailable : RecoveryState::partial;
            // Done after the missing items were dropped, so an item that is not in the Trash under
            // this receipt does not take the row away from an older one.
            std::vector<CleanupRecord> older = retiringItemsMovedAgain(record, std::move(receipts));
            // The list was moved from, so it is emptied explicitly before it is filled again.
            receipts.clear();
            receipts.reserve(older.size() + 1);
            receipts.push_back(std::move(record));
            std::move(older.begin(), older.end(), std::back_inserter(receipts));
        }
    }
    if (pendingCheck) {
        const auto resolution =
            TrashReceiptReconciliation::resolve(pendingCheck->baseline, receipts, volumes, homeURL, probe);
        receipts = applyingTrashCheck(resolution, receipts, pendingCheck->startedAt);
    }
    // The recovered receipt was put at the front whatever its date, so the order is restored here;
    // selectNewestReceiptOfVolume relies on it.
    sortNewestFirst(receipts);
    return receipts;
}

}  // namespace dravik

// Receipts: the rules that keep the list of receipts honest when a file is
// moved to the Trash again, what a receipt leaves of the scan results, and
// the receipts of items other operations put in the Trash.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "cleanup/ErrorDescription.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "model/TessikModel.h"
#include "platform/Bundle.h"
#include "platform/Cancellation.h"
#include "platform/TrashService.h"

namespace dravik {

namespace {

// Stands on the older receipt as the failure text for a row that a newer receipt has taken over.
constexpr const char* kMovedAgainReason = "A later cleanup moved this to Trash again. Restore it from that receipt.";

}  // namespace

// A file that was restored and then trashed again would otherwise be offered by two receipts,
// though only the newer one knows where it is now. Rows are matched by file id, not by path, and
// only within one volume, because file ids are unique only there. Rows without an identity never
// match and stay where they are.
std::vector<CleanupRecord> TessikModel::retiringItemsMovedAgain(const CleanupRecord& by, std::vector<CleanupRecord> in) {
    std::unordered_set<std::uint64_t> movedFileIDs;
    for (const RecoveryItem& row : by.recoveryItems)
        if (row.fileSystemIdentity) movedFileIDs.insert(row.fileSystemIdentity->fileID);
    if (movedFileIDs.empty()) return in;

    auto isRetired = [&](const RecoveryItem& row) {
        return row.fileSystemIdentity && movedFileIDs.contains(row.fileSystemIdentity->fileID);
    };
    for (CleanupRecord& record : in) {
        if (record.id == by.id || record.volumeID != by.volumeID) continue;
        // Receipts without a match must be left alone: further down, an available receipt that
        // still has rows would be turned into a partial one although it lost nothing.
        if (std::none_of(record.recoveryItems.begin(), record.recoveryItems.end(), isRetired)) continue;

        std::vector<RecoveryItem> kept;
        std::vector<RecoveryItem> retired;
        for (RecoveryItem& row : record.recoveryItems) (isRetired(row) ? retired : kept).push_back(std::move(row));
        record.recoveryItems = std::move(kept);

        // Earlier failures of the retired rows go first, so that each of these rows ends up with
        // just the one new reason.
        std::unordered_set<Uuid> retiredIDs;
        for (const RecoveryItem& row : retired) retiredIDs.insert(row.id);
        std::erase_if(record.recoveryFailures,
                      [&](const CleanupFailure& failure) { return retiredIDs.contains(failure.id); });
        for (const RecoveryItem& row : retired)
            record.recoveryFailures.push_back(CleanupFailure{row.id, row.displayName, kMovedAgainReason});

        // Of three rows with one retired, two remain and the state is partial; with all three
        // retired it is unavailable. A receipt in another state, such as restored, keeps it.
        if (record.recoveryState == RecoveryState::available || record.recoveryState == RecoveryState::partial)
            record.recoveryState = record.recoveryItems.empty() ? RecoveryState::unavailable : RecoveryState::partial;
    }
    return in;
}

namespace {

// The paths a receipt moved. A path is moved when it, or the path up to one
// of its slashes, is a moved path: one hash lookup per path component, never
// a scan of every moved item per candidate.
class MovedPaths {
public:
    explicit MovedPaths(const CleanupRecord& record) {
        for (const RecoveryItem& row : record.recoveryItems) {
            m_moved.insert(row.originalPath);
            // A merge target counts only when it is asked for by its exact path. What lies below
            // it is not treated as moved, unlike the contents of an original path.
            if (row.mergesInto) m_mergedInto.insert(*row.mergesInto);
        }
    }
    // With /a/b moved, /a/b/c is cut at each slash and matches at /a/b. /a/bc does not match,
    // because its cuts never yield /a/b; a plain prefix comparison would wrongly take it.
    bool contains(std::string_view path) const {
        if (m_moved.contains(path) || m_mergedInto.contains(path)) return true;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (m_moved.contains(path.substr(0, slash))) return true;
        return false;
    }

private:
    std::unordered_set<std::string_view> m_moved;  // views into the record, which outlives this
    std::unordered_set<std::string_view> m_mergedInto;
};

}  // namespace

std::vector<ScanCandidate> TessikModel::candidates(std::vector<ScanCandidate> candidates,
                                                   const CleanupRecord& remainingAfter) {
    const MovedPaths moved(remainingAfter);
    std::erase_if(candidates, [&](const ScanCandidate& candidate) { return moved.contains(candidate.path); });
    return candidates;
}

// Walks the candidate list rather than the old selection, so ids that are no longer in the list
// drop out along with the moved ones. When the list is not kept, nothing stays selected.
std::set<Uuid> TessikModel::selection(const std::set<Uuid>& selected, const CleanupRecord& after,
                                      const std::vector<ScanCandidate>& in, bool keepingList) {
    if (!keepingList) return {};
    const MovedPaths moved(after);
    std::set<Uuid> kept;
    for (const ScanCandidate& candidate : in)
        if (selected.contains(candidate.id) && !moved.contains(candidate.path)) kept.insert(candidate.id);
    return kept;
}

// The item is measured where it lies in the Trash, since it has left its original path. The
// identity stored here is what lets retiringItemsMovedAgain recognise the file if a later cleanup
// moves it again.
std::optional<RecoveryItem> TessikModel::recoveryItem(const TrashedItem& item) {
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

// --- Receipts of other operations' Trash moves ---------------------------------------

void TessikModel::recordTrashedItems(const std::vector<TrashedItem>& items, CleanupOrigin origin,
                                     const StorageVolume& volume) {
    // Measuring runs in the background with its own copies of the items and volume, and the
    // receipt is built on the main executor. If no item could be measured, no receipt is made.
    m_tasks.launch([weak = weak_from_this(), main = m_mainExecutor, clock = m_clock, items, origin,
                    volume](std::stop_token stop) {
        std::vector<RecoveryItem> rows;
        for (const TrashedItem& item : items) {
            throwIfStopped(stop);
            if (auto row = recoveryItem(item)) rows.push_back(std::move(*row));
        }
        main->post([weak, clock, rows = std::move(rows), origin, volume]() mutable {
            auto model = weak.lock();
            if (!model || rows.empty()) return;
            CleanupRecord r;
            r.id = Uuid::random();
            r.planID = Uuid::random();
            r.completedAt = clock->now();
            r.origin = origin;
            r.volumeID = volume.id;
            r.volumeName = volume.name;
            if (!volume.isStartup) r.volumeRootPath = volume.mountPath;
            // The totals and the location count are read from rows before rows is moved into the
            // receipt, after which it can no longer be relied on.
            for (const RecoveryItem& row : rows) {
                r.movedBytes = saturatingAdd(r.movedBytes, row.size);
                r.movedItemCount = saturatingAdd(r.movedItemCount, row.itemCount);
            }
            r.categories = {ScanCategory::largeFiles};
            r.movedLocationCount = static_cast<std::int64_t>(rows.size());
            r.recoveryItems = std::move(rows);
            r.recoveryState = RecoveryState::available;
            r.completedClock = ContinuousClockReading::now(*clock);
            model->saveReceipt(std::move(r));
        });
    });
}

// The order matters: older receipts give up their rows first, then the new one goes to the front,
// and only then is the list copied for the write. The saved file therefore holds both changes, and
// the write works on that copy instead of the model's live history.
void TessikModel::saveReceipt(CleanupRecord record) {
    setHistory(retiringItemsMovedAgain(record, m_history.value()));
    modifyHistory([&](std::vector<CleanupRecord>& list) { list.insert(list.begin(), record); });
    m_storeWrites->post([weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
                         list = m_history.value(), record = std::move(record)] {
        std::optional<std::string> failure;
        try {
            store->save(list);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
        main->post([weak, failure, record] {
            auto model = weak.lock();
            if (!model) return;
            if (failure)
                model->m_errorMessage.set("The items are in Trash, but their receipt could not be saved: " + *failure);
            // Runs even when saving failed, because the items have left their places either way
            // and should not stay among the results.
            if (model->recordBelongsToSelectedVolume(record)) model->dropMovedItemsFromResults(record);
        });
    });
}

// --- Pruning the results -------------------------------------------------------------

void TessikModel::dropMovedItemsFromResults(const CleanupRecord& record) {
    if (!record.failures.empty()) {
        // Some item did not move: what is left on disk is unknown, so the
        // next scan measures everything again.
        if (m_services.scanner) m_services.scanner->discardMeasurements();
        return;
    }
    if (record.recoveryItems.empty()) return;
    const ScanSnapshot& current = m_snapshot.value();
    const StorageVolume& selected = m_selectedVolume.value();
    // A snapshot without a volume id is taken to be of the startup volume. The results are pruned
    // only if they belong to the selected volume; otherwise equal paths on another volume could
    // remove the wrong candidates.
    if (current.volumeID ? *current.volumeID != selected.id : !selected.isStartup) return;

    ScanSnapshot pruned = current;
    const std::size_t before = pruned.candidates.size();
    pruned.candidates = candidates(std::move(pruned.candidates), record);
    // Pruning only removes, so an equal count means an unchanged list, and neither the model nor
    // the store needs an update.
    if (pruned.candidates.size() == before) return;
    std::set<Uuid> remainingIDs;
    for (const ScanCandidate& c : pruned.candidates) remainingIDs.insert(c.id);
    m_snapshot.set(pruned);
    // The selection is cut down to the remaining candidates, so that no later plan is asked for an
    // id the snapshot no longer has.
    std::set<Uuid> selection;
    for (const Uuid& id : m_selectedCandidateIDs.value())
        if (remainingIDs.contains(id)) selection.insert(id);
    m_selectedCandidateIDs.set(std::move(selection));

    // Read before pruned is moved into the write. The id of the scanned volume steps in when the
    // snapshot carries none.
    const std::string volumeID = pruned.volumeID.value_or(m_scanVolumeID);
    m_storeWrites->post([store = m_snapshotStore, pruned = std::move(pruned), volumeID] {
        try {
            store->save(pruned, volumeID);
        } catch (const std::exception&) {
            // The pruned results stay in memory; the saved scan keeps its
            // previous content until the next save.
        }
    });
}

}  // namespace dravik

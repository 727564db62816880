/*
 * Works out what became of the one item a cut-off cleanup was moving and corrects the receipt to
 * match. The pending move is taken out first, then the landing path, the Trash record and the
 * journalled identity are compared. A match turns the placeholder failure into a moved row;
 * otherwise old build copies go back to their folder, or a plain item is looked for at its
 * original path. The journal is changed in memory only, so saving the result is up to the caller.
 */
#include "cleanup/CleanupJournalRecovery.h"

#include <algorithm>
#include <system_error>

#include "cleanup/CleanupMessages.h"
#include "cleanup/CleanupPathChecks.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "devtools/BuildCopyMover.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

// The identity of what is at `path` (never through a final link); nothing
// when there is nothing.
std::optional<FileSystemIdentity> journalRecoveryIdentity(const std::string& path) {
    try {
        // Any PosixError counts as nothing there, not just a missing file.
        return CleanupPathChecks::pathEntry(path).identity();
    } catch (const PosixError&) {
        return std::nullopt;
    }
}

// Whether a Trash record's path is `originalPath`: absolute in the home
// Trash, below the volume's root in a volume's Trash.
bool journalRecoveryRecordNames(const std::string& recorded, const std::string& originalPath,
                                const std::optional<std::string>& volumeRoot) {
    const std::string original = PathRules::standardize(originalPath);
    if (recorded.empty()) return false;
    if (recorded.front() == '/') return PathRules::standardize(recorded) == original;
    // A relative record can't be checked without an absolute root, so it counts as no match.
    if (!volumeRoot || volumeRoot->empty() || volumeRoot->front() != '/') return false;
    const std::string root = PathRules::standardize(*volumeRoot);
    // Root "/mnt/usb" and record "photos/a" give "/mnt/usb/photos/a". A root of "/" is dropped
    // first, so that the joined path does not start with two slashes.
    return PathRules::standardize((root == "/" ? "" : root) + "/" + recorded) == original;
}

// Keeps totals, categories and rows in step. Totals saturate instead of overflowing, and a
// category is added once and kept in raw-value order. The row is moved from last, after its size
// and count have been read. Only an unavailable recovery state becomes available; other states
// stay.
void journalRecoveryAddRow(CleanupRecord& record, RecoveryItem row, ScanCategory category) {
    record.movedBytes = saturatingAdd(record.movedBytes, row.size);
    record.movedItemCount = saturatingAdd(record.movedItemCount, row.itemCount);
    record.movedLocationCount = saturatingAdd(record.movedLocationCount, std::int64_t{1});
    if (std::find(record.categories.begin(), record.categories.end(), category) == record.categories.end()) {
        record.categories.push_back(category);
        std::sort(record.categories.begin(), record.categories.end(),
                  [](ScanCategory a, ScanCategory b) { return rawValue(a) < rawValue(b); });
    }
    record.recoveryItems.push_back(std::move(row));
    if (record.recoveryState == RecoveryState::unavailable) record.recoveryState = RecoveryState::available;
}

}  // namespace

CleanupJournal settleCutOffMove(CleanupJournal journal) {
    const std::optional<PendingTrashMove> pending = std::move(journal.pendingMove);
    // Moving from an optional leaves it engaged, so it has to be reset for the returned journal to
    // carry no pending item.
    journal.pendingMove.reset();
    auto* record = std::get_if<CleanupRecord>(&journal.value);
    if (!pending || !record) return journal;
    const RecoveryItem& row = pending->row;
    const bool marked = std::any_of(record->recoveryItems.begin(), record->recoveryItems.end(),
                                    [&](const RecoveryItem& r) { return r.id == row.id; });
    // A row with this id means the move was already recorded; adding it again would count its
    // bytes twice.
    if (marked) return journal;

    bool inTrash = false;
    if (!row.recoveryPath.empty() && !row.originalPath.empty()) {
        const auto recordPath = trashRecordPath(row.recoveryPath);
        const auto landedIdentity = journalRecoveryIdentity(row.recoveryPath);
        const auto named = recordPath ? trashRecordOriginalPath(*recordPath) : std::nullopt;
        const auto& root = record->volumeRootPath;
        if (landedIdentity) {
            // Something at the landing path is not proof enough, as another item could have that
            // name. The identity and the recorded original path must both match, and without a
            // journalled identity the item is not taken as moved.
            inTrash = named && row.fileSystemIdentity && *landedIdentity == *row.fileSystemIdentity &&
                      journalRecoveryRecordNames(*named, row.originalPath, root);
        } else if (recordPath && named &&
                   (named->empty() || journalRecoveryRecordNames(*named, row.originalPath, root))) {
            // Claimed for this item, which never arrived: no Trash should list it.
            try {
                // Reached only when nothing landed. A record with an empty original path counts as
                // this item's, while one naming another path is kept.
                removeFile(*recordPath);
            } catch (const std::system_error&) {
                // Left for the Trash to show; the item's row stays right either way.
            }
        }
    }

    auto placeholder = std::find_if(record->failures.begin(), record->failures.end(),
                                     [&](const CleanupFailure& f) { return f.id == pending->failureID; });
    if (inTrash) {
        RecoveryItem moved = row;
        moved.trashArrivalTime = trashArrivalTime(row.recoveryPath);
        // The placeholder goes before the row is added, so the receipt doesn't list the item as
        // both failed and moved. It may be absent, hence the check for end().
        if (placeholder != record->failures.end()) record->failures.erase(placeholder);
        journalRecoveryAddRow(*record, std::move(moved), pending->category);
        return journal;
    }

    if (row.mergesInto) {
        // Old build copies go back into their build folder, from the recorded
        // carrier and from any other carrier a cut-off run left there.
        if (!row.originalPath.empty() && statNoFollow(row.originalPath))
            BuildCopyMover::mergeBack(row.originalPath, *row.mergesInto);
        BuildCopyMover::returnLeftovers(*row.mergesInto);
        // A carrier made just before the cut, before its note: still empty.
        if (row.originalPath.empty())
            if (auto folder = DirectoryHandle::open(*row.mergesInto))
                for (const std::string& name : entryNames(*folder))
                    if (BuildCopyMover::isCarrierName(name) && isDirectoryAt(*folder, name))
                        removeEmptyDirectory(folder->childPath(name));
        // The copies did not reach the Trash, so their placeholder failure stays with the reason
        // it had.
        return journal;
    }
    const auto inPlace = row.originalPath.empty() ? std::nullopt : journalRecoveryIdentity(row.originalPath);
    // Without a journalled identity, anything at the original path counts as the item. With one, a
    // different item there counts as gone, and the placeholder's reason changes to say so.
    const bool found = inPlace && (!row.fileSystemIdentity || *inPlace == *row.fileSystemIdentity);
    if (!found && !row.originalPath.empty() && placeholder != record->failures.end())
        placeholder->reason = CleanupMessages::kMoveCutOffItemGone;
    return journal;
}

}  // namespace dravik

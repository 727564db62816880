// Permanent removal: recorded copies that are still exactly what this
// cleanup put in the Trash are deleted for good.
#include <algorithm>

#include "cleanup/ErrorDescription.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/RemoveTree.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

constexpr const char* kNotAllowed = "macOS did not allow this recovery item to be removed.";
constexpr const char* kCannotVerify = "The recovery record cannot verify this Trash item, so Dravik left it alone.";
constexpr const char* kNotApproved =
    "Dravik didn't approve this item, so it stays in Trash until you restore or delete it.";
constexpr const char* kNotRecordedCopy = "The item in Trash is not the exact recovery copy Dravik recorded.";
constexpr const char* kChangedInGrace = "The recovery item changed during its grace period, so Dravik left it alone.";
constexpr const char* kChangedWhileValidating =
    "The recovery item changed while Dravik was validating it, so Dravik left it alone.";
constexpr const char* kArrivedAgain =
    "This item was put back and moved to Trash again since this cleanup, so Dravik left it alone.";
constexpr const char* kNotConfirmed = "macOS did not confirm permanent removal.";
constexpr const char* kPartlyRemoved =
    "Part of this item was permanently removed, so it can no longer be restored. The rest is still in Trash; empty "
    "Trash in Finder to remove it.";

// How long after its receipt a copy may have arrived and still be this
// cleanup's, when the receipt kept no arrival time.
constexpr double kArrivalSlack = 5.0;

}  // namespace

// Holds the executor's mutex from the start and works out the volume context once for the whole
// record. When that fails, nothing is deleted and each item gets a failure row with the same
// reason. The lock is handed on by reference because the item loop has to release it around the
// caller's approval callback.
PermanentRemovalExecution FileSystemCleanupExecutor::permanentlyRemove(const CleanupRecord& record,
                                                                       const RemovalAuthorize& authorize,
                                                                       std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    RecoveryVolumeContext context;
    try {
        context = recoveryContext(&record);
    } catch (const std::exception& error) {
        return refusedPermanentRemoval(record.recoveryItems, error);
    }
    return permanentlyRemove(record.recoveryItems, context, record.completedAt, authorize, stop, lock);
}

PermanentRemovalExecution FileSystemCleanupExecutor::refusedPermanentRemoval(
    const std::vector<RecoveryItem>& recoveryItems, const std::exception& error) {
    PermanentRemovalExecution result;
    const std::string reason = localizedDescription(error);
    for (const auto& item : recoveryItems) result.failures.push_back({item.id, item.displayName, reason});
    return result;
}

// Works through the items in order. An item that throws gets a failure row and the loop goes on; a
// denied approval, a stop or a cancellation ends the loop, and what was done until then is still
// returned.
PermanentRemovalExecution FileSystemCleanupExecutor::permanentlyRemove(const std::vector<RecoveryItem>& recoveryItems,
                                                                       const RecoveryVolumeContext& context,
                                                                       std::optional<Date> recordedAt,
                                                                       const RemovalAuthorize& authorize,
                                                                       const std::stop_token& stop,
                                                                       std::unique_lock<std::mutex>& lock) {
    PermanentRemovalExecution result;
    for (const auto& item : recoveryItems) {
        bool approved = true;
        if (authorize) {
            // The caller's code runs without the mutex, so it can use this executor without
            // deadlocking. Files may change meanwhile, so the checks on the item come after the
            // answer, not before it. The lock must be held again before the loop goes on, also
            // when the callback throws.
            lock.unlock();
            try {
                approved = authorize();
            } catch (...) {
                approved = false;  // nothing is deleted on a doubtful answer
            }
            lock.lock();
        }
        // A denial and a stop end the run in the same way: this item and those after it get no
        // failure row, only `stopped` tells. Testing after the callback also catches a stop
        // requested while it was waiting.
        if (!approved || stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        std::string reason;
        try {
            // A normal return needs no row from the loop. A partly removed item also returns
            // normally, having added its own row.
            permanentlyRemove(item, context, recordedAt, result, stop);
            continue;
        } catch (const CancellationError&) {
            result.stopped = true;
            break;
        } catch (...) {
            reason = currentExceptionDescription();
        }
        result.failures.push_back({item.id, item.displayName, std::move(reason)});
    }
    return result;
}

// Deletes one copy in four stages: refuse what cannot be verified, measure it, validate it again,
// then delete through an open folder. Refusals are thrown before `result` is touched, so the loop
// can turn them into one plain failure row.
void FileSystemCleanupExecutor::permanentlyRemove(
    const RecoveryItem& item, const RecoveryVolumeContext& context, std::optional<Date> recordedAt,
    PermanentRemovalExecution& result, const std::stop_token& stop) {
    const RecoveryPaths paths = recoveryPaths(item, context, false);
    const std::string& recovery = paths.recovery;

    if (!pathExists(recovery)) {
        // Emptied out of the Trash already: nothing to delete, nothing to restore.
        result.goneItemIDs.insert(item.id);
        return;
    }
    // A link is refused before the later checks, since the item recorded for this path must be the
    // entry itself and not something it points to.
    if (pathEntry(recovery).isSymbolicLink()) throw TessikError::unsafePath();
    if (!isAccessible(recovery, false, true, false) || !isDeletableFile(recovery))
        throw TessikError::unavailable(kNotAllowed);
    // Without a recorded identity there is nothing to compare the Trash item with, so it is kept.
    // A missing `wasSubstituted` counts as false and passes.
    if (!item.fileSystemIdentity) throw TessikError::unavailable(kCannotVerify);
    if (item.wasSubstituted.value_or(false)) throw TessikError::unavailable(kNotApproved);
    const FileSystemIdentity& recorded = *item.fileSystemIdentity;

    const PathEntry root = rootEntry(context.matchedVolumeID);
    const PathEntry copy = validatedEntry(recovery, context, root.deviceID);
    if (!isRecordedCopy(copy, recorded, context, root)) throw TessikError::unavailable(kNotRecordedCopy);
    // Device numbers can change when a volume is mounted again, so the current one is paired with
    // the recorded file number. A copy now on device 7 with recorded file 900 gives {7, 900},
    // which the last look before deletion must match.
    const FileSystemIdentity expected{copy.deviceID, recorded.fileID};
    // Checks the copy against its recorded size, and also gives the baseline from which the freed
    // bytes are worked out after the deletion.
    const FileMetrics before =
        measuredCopy(recovery, expected, item.size, kNotRecordedCopy, kChangedInGrace, root.deviceID, stop);

    // Measuring takes time in which the volume or the copy could be swapped, so both are read
    // afresh instead of reusing `root` and `copy`. A mismatch here is reported as a change during
    // validation, not as a wrong item.
    const PathEntry rootAgain = rootEntry(context.matchedVolumeID);
    const PathEntry copyAgain = validatedEntry(recovery, context, rootAgain.deviceID);
    if (!isRecordedCopy(copyAgain, recorded, context, rootAgain))
        throw TessikError::unavailable(kChangedWhileValidating);
    // Moving an item back and into the Trash again can keep its file number, so the identity
    // checks alone would accept it. The arrival time tells the two visits apart.
    if (!arrivedWithThisCleanup(item, recovery, recordedAt)) throw TessikError::unavailable(kArrivedAgain);

    // The folder is opened and the copy looked at through it one last time,
    // so that what is deleted is what was just validated.
    int error = 0;
    const std::string folderPath = PathRules::deletingLastComponent(recovery);
    const std::string name(PathRules::lastComponent(recovery));
    auto folder = DirectoryHandle::open(folderPath, &error);
    // EIO stands in when no error number was set, so the exception does not carry 0, which means
    // success.
    if (!folder) throw PosixError(error ? error : EIO, folderPath);
    const auto status = folder->statAt(name, &error);
    if (!status) throw PosixError(error ? error : EIO, recovery);
    if (status->type == FileType::symbolicLink || FileInspection::identity(*status) != expected)
        throw TessikError::unavailable(kChangedWhileValidating);

    // Relative to the open folder: never following a link, never entering
    // another device, and stopping at the first entry that cannot go.
    const RemoveTreeOutcome removal = removeTreeNoFollow(*folder, name, {}, RemoveTreeErrors::stopAtFirst);
    // Whether the path still exists decides the outcome, not the report of the removal alone. If
    // it exists although the removal reported success, nothing is counted and the item fails as
    // unconfirmed.
    if (pathExists(recovery)) {
        if (removal.removed) throw TessikError::unavailable(kNotConfirmed);
        std::optional<FileMetrics> after;
        try {
            after = FileInspection::metrics(recovery, false, std::nullopt);
        } catch (const std::exception&) {
        }
        // The same identity, size and item count as before mean the copy is still whole. It is
        // reported as an ordinary error and stays out of `goneItemIDs`, so it still counts as
        // restorable.
        if (after && after->identity == before.identity && after->allocatedSize == before.allocatedSize &&
            after->itemCount == before.itemCount)
            throw PosixError(removal.error != 0 ? removal.error : EIO,
                             removal.errorPath.empty() ? recovery : removal.errorPath);  // nothing went
        // A partial removal counts the difference: 1000 bytes before and 400 after give 600 freed.
        // The floor of 0 keeps a copy that grew meanwhile from lowering the total.
        const std::int64_t freed = std::max<std::int64_t>(0, before.allocatedSize - (after ? after->allocatedSize : 0));
        result.removedBytes = saturatingAdd(result.removedBytes, freed);
        // A damaged copy can't be restored, so it is listed as gone, but not as removed, and
        // `removedItemCount` stays as it was.
        result.goneItemIDs.insert(item.id);
        result.failures.push_back({item.id, item.displayName, kPartlyRemoved});
        return;
    }
    // Gone, whatever the removal reported.
    removeTrashRecord(recovery);
    result.removedItemIDs.insert(item.id);
    result.removedBytes = saturatingAdd(result.removedBytes, before.allocatedSize);
    result.removedItemCount = saturatingAdd(result.removedItemCount, item.itemCount);
}

// Uses the best evidence there is: the recorded arrival time if the receipt has one, otherwise an
// upper limit based on the time of the receipt.
bool FileSystemCleanupExecutor::arrivedWithThisCleanup(const RecoveryItem& item, const std::string& url,
                                                       std::optional<Date> recordedAt) {
    const std::optional<double> arrival = arrivalTime(url);
    // The match must be exact, with no slack. If the system no longer gives an arrival time, the
    // answer is no.
    if (item.trashArrivalTime) return arrival && *arrival == *item.trashArrivalTime;
    // With neither time recorded there is nothing to compare, so the decision rests on the
    // identity checks made before.
    if (!recordedAt) return true;
    double arrived = 0;
    if (arrival) {
        arrived = *arrival;
    } else {
        try {
            // The status change time stands in for a missing arrival time; 100 seconds and
            // 500000000 nanoseconds become 100.5. Later metadata changes also move it forward,
            // which can only lead to the copy being kept.
            const FileSystemQuickStamp stamp = FileInspection::quickStamp(url);
            arrived = static_cast<double>(stamp.statusChangeSeconds) +
                      static_cast<double>(stamp.statusChangeNanoseconds) / 1e9;
        } catch (const std::exception&) {
            return false;
        }
    }
    // For a receipt completed at 1000.0, an arrival at 1005.0 still passes and one at 1005.1 does
    // not. There is no lower limit, because items reach the Trash before the cleanup completes.
    return arrived <= recordedAt->timeIntervalSince1970() + kArrivalSlack;
}

}  // namespace dravik

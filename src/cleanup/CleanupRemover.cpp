/*
 * Goes through a record's recovery items in order and deletes each copy in the Trash once it has
 * been shown to be the recorded one. The volume context is resolved once for the whole run, while
 * approval and the stop token are looked at again before every item. For one copy the path and the
 * record are checked first, then identity, size and arrival time, then the entry as seen through
 * its opened parent folder, on which the deletion itself runs. One result collects the outcomes of
 * all items, so an early stop still reports what was already deleted.
 */
#include "cleanup/CleanupRemover.h"

#include <algorithm>

#include "cleanup/CleanupMessages.h"
#include "cleanup/CleanupRunSteps.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TessikError.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/RemoveTree.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

using namespace CleanupMessages;

// How long after its receipt a copy may have arrived and still be this
// cleanup's, when the receipt kept no arrival time.
constexpr double kArrivalSlack = 5.0;

}  // namespace

PermanentRemovalExecution CleanupRemover::permanentlyRemove(const CleanupRecord& record, const Authorize& authorize,
                                                            const std::stop_token& stop,
                                                            std::unique_lock<std::mutex>& lock) {
    PermanentRemovalExecution result;
    const std::optional<RecoveryVolumeContext> context = m_checks.recoveryContextOrFailures(record, result.failures);
    if (!context) return result;

    for (const auto& item : record.recoveryItems) {
        // Nothing is deleted on a doubtful answer: an `authorize` that throws says no.
        const bool approved = !authorize || callUnlocked(lock, [&] { return authorize(); }, [] { return false; });
        // A refusal and a requested stop end the run alike: this item is not touched, and the
        // totals of the items before it stay in the result.
        if (!approved || stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        // True means the item was cancelled, for example during the measuring walk, which takes
        // the stop token. The deletion further down gets no token, so a stop requested while it
        // runs does not interrupt it.
        if (cancelledDuring(item, result.failures,
                            [&] { removeItem(item, *context, record.completedAt, result, stop); })) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

void CleanupRemover::removeItem(const RecoveryItem& item, const RecoveryVolumeContext& context,
                                std::optional<Date> recordedAt, PermanentRemovalExecution& result,
                                const std::stop_token& stop) const {
    const CleanupPathChecks::RecoveryPaths paths =
        m_checks.recoveryPaths(item, context, CleanupPathChecks::LinksToOriginal::allowed);
    const std::string& recovery = paths.recovery;

    // Only a not-found answer counts as gone. pathExists throws on any other lstat failure, so a
    // folder that cannot be read is not mistaken for an emptied Trash.
    if (!CleanupPathChecks::pathExists(recovery)) {
        // Emptied out of the Trash already: nothing to delete, nothing to restore.
        result.goneItemIDs.insert(item.id);
        return;
    }
    if (CleanupPathChecks::pathEntry(recovery).isSymbolicLink()) throw TessikError::unsafePath();
    if (!CleanupPathChecks::mayTakeAway(recovery)) throw TessikError::unavailable(kRemovalNotAllowed);
    // Without a recorded identity there is nothing to compare the copy with, so it stays where it
    // is. The same goes for a copy marked as substituted, even if its identity matches.
    if (!item.fileSystemIdentity) throw TessikError::unavailable(kRecordCannotVerifyTrashItem);
    if (item.wasSubstituted.value_or(false)) throw TessikError::unavailable(kSubstituteStaysInTrash);
    const FileSystemIdentity& recorded = *item.fileSystemIdentity;

    const PathEntry root = m_checks.rootEntry(context.matchedVolumeID);
    const PathEntry copy = m_checks.validatedEntry(recovery, context, root.deviceID);
    if (!CleanupPathChecks::isRecordedCopy(copy, recorded, context, root))
        throw TessikError::unavailable(kNotTheExactRecordedCopy);
    // The device comes from the copy as found and the file number from the record, because a
    // volume matched by its id may have another device number now. Recorded as device 5, file 42
    // and found on device 7, the copy is expected to be {7, 42} from here on.
    const FileSystemIdentity expected{copy.deviceID, recorded.fileID};
    const FileMetrics before = CleanupPathChecks::measuredCopy(
        recovery, expected, item.size, {.otherCopy = kNotTheExactRecordedCopy, .changed = kCopyChangedInGracePeriod},
        root.deviceID, stop);

    // Measuring walks the whole copy and can take long, so the root, the path and the identity are
    // established anew. The entries read before the walk are not reused.
    const PathEntry rootAgain = m_checks.rootEntry(context.matchedVolumeID);
    const PathEntry copyAgain = m_checks.validatedEntry(recovery, context, rootAgain.deviceID);
    if (!CleanupPathChecks::isRecordedCopy(copyAgain, recorded, context, rootAgain))
        throw TessikError::unavailable(kCopyChangedWhileValidating);
    if (!arrivedWithThisCleanup(item, recovery, recordedAt)) throw TessikError::unavailable(kArrivedAgain);

    // The folder is opened and the copy looked at through it one last time,
    // so that what is deleted is what was just validated.
    int error = 0;
    const std::string folderPath = PathRules::deletingLastComponent(recovery);
    const std::string name(PathRules::lastComponent(recovery));
    auto folder = DirectoryHandle::open(folderPath, &error);
    if (!folder) throw PosixError(error ? error : EIO, folderPath);
    const auto status = folder->statAt(name, &error);
    if (!status) throw PosixError(error ? error : EIO, recovery);
    // The full identity must match here, device included, since `expected` already holds the
    // device seen in this run. A file put under the same name since the last check has another
    // file number and is refused.
    if (status->type == FileType::symbolicLink || FileInspection::identity(*status) != expected)
        throw TessikError::unavailable(kCopyChangedWhileValidating);

    // Relative to the open folder: never following a link, never entering
    // another device, and stopping at the first entry that cannot go.
    const RemoveTreeOutcome removal = removeTreeNoFollow(*folder, name, {}, RemoveTreeErrors::stopAtFirst);
    // What is on disk decides the outcome, and the removal's own report only helps to explain it.
    // A path that still exists after a reported success is an error, not a removal.
    if (CleanupPathChecks::pathExists(recovery)) {
        if (removal.removed) throw TessikError::unavailable(kRemovalNotConfirmed);
        std::optional<FileMetrics> after;
        try {
            after = FileInspection::metrics(recovery);
        } catch (const std::exception&) {
            // Unmeasurable now: counted as if nothing were left.
        }
        // Same identity, allocated size and item count as before mean that the deletion failed at
        // its very start. The throw leaves the item out of both id sets, so it does not count as
        // gone.
        if (after && after->identity == before.identity && after->allocatedSize == before.allocatedSize &&
            after->itemCount == before.itemCount)
            throw PosixError(removal.error != 0 ? removal.error : EIO,
                             removal.errorPath.empty() ? recovery : removal.errorPath);  // nothing went
        // With 900 bytes before and 300 left, 600 count as freed. If the rest cannot be measured
        // all 900 count, and if it has grown the result is 0 rather than negative.
        const std::int64_t freed = std::max<std::int64_t>(0, before.allocatedSize - (after ? after->allocatedSize : 0));
        result.removedBytes = saturatingAdd(result.removedBytes, freed);
        // A partly deleted copy is gone as a whole item, yet it gets a failure row and adds
        // nothing to the removed ids or the item count; only its freed bytes are added.
        result.goneItemIDs.insert(item.id);
        result.failures.push_back({item.id, item.displayName, kPartlyRemoved});
        return;
    }
    // Gone, whatever the removal reported.
    removeTrashRecord(recovery);
    result.removedItemIDs.insert(item.id);
    // The bytes are those allocated on disk as measured before the deletion, while the item count
    // below is taken from the record.
    result.removedBytes = saturatingAdd(result.removedBytes, before.allocatedSize);
    result.removedItemCount = saturatingAdd(result.removedItemCount, item.itemCount);
}

// Tells this cleanup's copy from the same file put in the Trash again later, which identity and
// size cannot do. A recorded arrival time must match exactly, and a missing one on disk then means
// no. Without a recorded time the completion date sets the limit, and without that date either,
// every copy passes.
bool CleanupRemover::arrivedWithThisCleanup(const RecoveryItem& item, const std::string& url,
                                            std::optional<Date> recordedAt) {
    const std::optional<double> arrival = CleanupPathChecks::arrivalTime(url);
    if (item.trashArrivalTime) return arrival && *arrival == *item.trashArrivalTime;
    if (!recordedAt) return true;
    double arrived = 0;
    if (arrival) {
        arrived = *arrival;
    } else {
        try {
            const FileSystemQuickStamp stamp = FileInspection::quickStamp(url);
            // The status change time stands in for the arrival time, as a rename into the Trash
            // normally updates it. Later changes to the metadata move it forward too, which can
            // only lead to a refusal.
            arrived = static_cast<double>(stamp.statusChangeSeconds) +
                      static_cast<double>(stamp.statusChangeNanoseconds) / 1e9;
        } catch (const std::exception&) {
            return false;
        }
    }
    // For a cleanup completed at 1000 s, an arrival at 1004.5 s is accepted and one at 1006 s
    // refused. There is no lower limit.
    return arrived <= recordedAt->timeIntervalSince1970() + kArrivalSlack;
}

}  // namespace dravik

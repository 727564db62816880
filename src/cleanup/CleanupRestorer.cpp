/*
 * Moves recorded copies from the Trash back to their original places, one at a time, by a rename
 * that never replaces anything. Each copy and its destination folder are validated, the copy is
 * measured, and both are validated again right before the rename. A carrier of build files is then
 * merged into its build folder while Cargo's locks are held. After each restored item the running
 * result goes to the caller's checkpoint, so progress is reported item by item and not only at the
 * end.
 */
#include "cleanup/CleanupRestorer.h"

#include <cerrno>
#include <set>
#include <system_error>

#include "cleanup/CleanupMessages.h"
#include "cleanup/CleanupRunSteps.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TessikError.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildLock.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

using namespace CleanupMessages;

}  // namespace

// One item's way back.
struct CleanupRestorer::RestoredItem {
    // False when the copy left a Trash that is still there: the item is
    // unavailable, with a row and no checkpoint.
    bool restored = false;
    // For a carrier: the entries that stayed in it after the merge.
    std::int64_t stayed = 0;
    // Cargo's locks on the build folder's profiles, held until the
    // checkpoint of this item has returned.
    CargoBuildLock::Held locks;
};

RestoreExecution CleanupRestorer::restore(const CleanupRecord& record, const Checkpoint& checkpoint,
                                          const std::stop_token& stop, std::unique_lock<std::mutex>& lock) {
    RestoreExecution result;
    const std::optional<RecoveryVolumeContext> context = m_checks.recoveryContextOrFailures(record, result.failures);
    if (!context) return result;

    for (const auto& item : record.recoveryItems) {
        // Looked at between items only; within an item, the measuring walk is what receives the
        // token.
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const bool cancelled = cancelledDuring(item, result.failures, [&] {
            RestoredItem done = restoreItem(item, *context, stop);
            // The return below leaves only this item's step, and the loop goes on. Since nothing
            // was restored, no total changes and no checkpoint is reported.
            if (!done.restored) {
                result.unavailableItemIDs.insert(item.id);
                result.failures.push_back({item.id, item.displayName, kCopyNoLongerInTrash});
                return;
            }
            // The carrier itself is back, so the item still counts as restored. The row gets a
            // random id instead of the item's, which keeps the item from being listed as failed
            // and restored at once.
            if (done.stayed > 0) {
                const std::string carrier = PathRules::standardize(item.originalPath);
                result.failures.push_back({Uuid::random(), item.displayName,
                                           copiesStayedInCarrier(done.stayed, PathRules::lastComponent(carrier))});
            }
            // Each recovery item counts as one here, however many files it holds, and its bytes
            // are the recorded size. All three fields are updated before the checkpoint so that it
            // sees this item as done.
            result.restoredItemCount = saturatingAdd(result.restoredItemCount, std::int64_t{1});
            result.restoredBytes = saturatingAdd(result.restoredBytes, item.size);
            result.restoredItemIDs.insert(item.id);
            // The journal is the caller's; a failure to write it must not
            // strand the items that follow.
            reportUnlocked(lock, checkpoint, result);
            // `done` lets go of Cargo's locks here, after the checkpoint.
        });
        if (cancelled) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

// Returns an unrestored result only when the copy is missing from a Trash folder that still
// exists. Every other obstacle throws, and all checks come before the rename, so a refused copy
// has not been moved.
CleanupRestorer::RestoredItem CleanupRestorer::restoreItem(const RecoveryItem& item,
                                                           const RecoveryVolumeContext& context,
                                                           const std::stop_token& stop) {
    const CleanupPathChecks::RecoveryPaths paths =
        m_checks.recoveryPaths(item, context, CleanupPathChecks::LinksToOriginal::refused);
    const std::string& original = paths.original;
    const std::string& recovery = paths.recovery;

    if (!CleanupPathChecks::pathExists(recovery)) {
        // Emptied out of the Trash, or the Trash itself is gone?
        const PathEntry root = m_checks.rootEntry(context.matchedVolumeID);
        // A Trash folder that can still be reached shows that the copy itself was taken out. If
        // the walk to the folder fails, that error is thrown instead, and the item is not marked
        // as unavailable.
        if (m_checks.validatedEntry(paths.trashRoot, context, root.deviceID).isDirectory()) return {};
        throw TessikError::unavailable(kCopyNoLongerInTrash);
    }
    if (CleanupPathChecks::pathEntry(recovery).isSymbolicLink()) throw TessikError::unsafePath();
    if (!item.fileSystemIdentity) throw TessikError::unavailable(kOlderRecordCannotRestore);
    const FileSystemIdentity& recorded = *item.fileSystemIdentity;
    // Checked early so that an occupied destination is reported before the copy is measured, which
    // can take long.
    CleanupPathChecks::requireMissing(original);

    const PathEntry root = m_checks.rootEntry(context.matchedVolumeID);
    const PathEntry copy = m_checks.validatedEntry(recovery, context, root.deviceID);
    const PathEntry parent = destinationParentEntry(original, context, root);
    // A rename cannot cross devices, so the destination folder must be on the copy's device.
    if (!parent.isDirectory() || parent.deviceID != copy.deviceID)
        throw TessikError::unavailable(kDestinationElsewhere);
    if (!CleanupPathChecks::isRecordedCopy(copy, recorded, context, root))
        throw TessikError::unavailable(kNotTheRecordedCopy);

    // The returned metrics are not needed; the call is made for its refusals. Its expected
    // identity joins the device found now with the recorded file number, as the device number may
    // differ from the recorded one.
    CleanupPathChecks::measuredCopy(recovery, {copy.deviceID, recorded.fileID}, item.size,
                                    {.otherCopy = kCopyChangedLeftInTrash, .changed = kCopyChangedLeftInTrash},
                                    root.deviceID, stop);

    // Once more right before the move.
    const PathEntry rootAgain = m_checks.rootEntry(context.matchedVolumeID);
    // Both ends may have changed during the measuring walk, so none of the earlier entries is
    // relied on for the move.
    const PathEntry copyAgain = m_checks.validatedEntry(recovery, context, rootAgain.deviceID);
    const PathEntry parentAgain = destinationParentEntry(original, context, rootAgain);
    if (!parentAgain.isDirectory() || parentAgain.deviceID != copyAgain.deviceID ||
        !CleanupPathChecks::isRecordedCopy(copyAgain, recorded, context, rootAgain))
        throw TessikError::unavailable(kDestinationChangedWhileValidating);
    // Gives the plain refusal in the usual case. Something created between this line and the
    // rename is still caught, because the rename is exclusive.
    CleanupPathChecks::requireMissing(original);

    RestoredItem done;
    std::optional<std::string> buildFolder;
    if (item.mergesInto) {
        buildFolder = PathRules::standardize(*item.mergesInto);
        // The carrier must return directly into the folder it merges into. With an original of
        // /p/target/c, only /p/target is accepted, and it must still be a real folder.
        if (*buildFolder != PathRules::deletingLastComponent(original) || !FileInspection::isRealFolder(*buildFolder))
            throw TessikError::unavailable(kBuildFolderGone);
        const auto profiles = BuildCopyMover::profiles(recovery);
        // The profiles are read from the copy while it is in the Trash, and their locks are taken
        // before the move. If one is busy, the throw leaves the copy where it was, and no build
        // runs into a half-finished merge.
        done.locks = CargoBuildLock::hold(std::set<std::string>(profiles.begin(), profiles.end()), *buildFolder);
        if (!done.locks.busy.empty()) throw TessikError::unavailable(kCargoBusy);  // the locks go with `done`
    }

    moveBackExclusively(recovery, original);
    // Comes after the rename, so a failed move leaves the Trash's record of the item in place.
    removeTrashRecord(recovery);
    done.restored = true;
    // By now the carrier lies at `original` inside the build folder, and its contents are merged
    // from there. Entries that could not be merged are only counted; they do not undo the restore.
    if (buildFolder) done.stayed = BuildCopyMover::mergeBack(original, *buildFolder).stayed;
    return done;
}

// Gives the entry of the folder that will receive the item. Below the root, each component must be
// a non-link on the root's device, so the move cannot be led elsewhere.
PathEntry CleanupRestorer::destinationParentEntry(const std::string& destination,
                                                  const RecoveryVolumeContext& context,
                                                  const PathEntry& rootEntry) const {
    const std::string parent = PathRules::standardize(PathRules::deletingLastComponent(destination));
    // An item that lay directly in the root needs no walk, as the caller has just validated the
    // root's entry.
    if (PathRules::pathComponents(parent) == PathRules::pathComponents(PathRules::standardize(context.currentRoot)))
        return rootEntry;
    // A missing folder fails here with the system's not-found error: folders
    // are never made again on the way back.
    return m_checks.validatedEntry(parent, context, rootEntry.deviceID);
}

// Turns the rename's error into the caller's terms: an occupied destination becomes its own
// refusal, and any other code is passed on with the destination path, even if the source caused
// it.
void CleanupRestorer::moveBackExclusively(const std::string& from, const std::string& to) {
    try {
        renameExclusive(PathRules::standardize(from), PathRules::standardize(to));
    } catch (const std::system_error& error) {
        if (error.code().value() == EEXIST) throw TessikError::unavailable(kAlreadyExists);
        throw PosixError(error.code().value(), PathRules::standardize(to));
    }
}

}  // namespace dravik

// Restoring a cleanup: recorded copies go back from the Trash to their
// original places, never replacing anything there.
#include <cerrno>
#include <set>

#include "cleanup/ErrorDescription.h"
#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TessikError.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildFolder.h"
#include "devtools/CargoBuildLock.h"
#include "platform/Cancellation.h"
#include "platform/PosixError.h"
#include "platform/TrashService.h"

namespace dravik {
namespace {

constexpr const char* kNoLongerInTrash = "The recovery copy is no longer in Trash.";
constexpr const char* kOlderRecord =
    "This older recovery record cannot verify the Trash item. Restore it manually in Finder.";
constexpr const char* kDestinationElsewhere =
    "The restore destination is now on another mounted volume, so Dravik left the recovery copy in Trash.";
constexpr const char* kNotRecordedCopy = "The item in Trash is not the recovery copy Dravik recorded.";
constexpr const char* kCopyChanged = "The recovery item changed, so Dravik left it in Trash.";
constexpr const char* kChangedWhileValidating =
    "The volume or restore destination changed while Dravik was validating it. The recovery copy remains in Trash.";
constexpr const char* kBuildFolderGone = "The build folder these copies came from is gone, so they stayed in Trash.";
constexpr const char* kCargoBusy = "Cargo is building in this folder right now. Try again when it finishes.";
constexpr const char* kAlreadyExists = "An item with the same name already exists at the original location.";

// "2 old copies stayed in “demo old build copies” inside the build folder, …"
std::string stayedInCarrier(std::int64_t stayed, std::string_view carrier) {
    // The word ends in "y" for exactly 1 and in "ies" otherwise: "1 old copy", "2 old copies".
    return SharedFormatters::shared().count(stayed) + " old cop" + (stayed == 1 ? "y" : "ies") + " stayed in \u201c" +
           std::string(carrier) + "\u201d inside the build folder, because Cargo has built new ones in their places.";
}

}  // namespace

// One item's way back.
struct FileSystemCleanupExecutor::RestoredItem {
    // False when the copy left a Trash that is still there: the item is
    // unavailable, with a row and no checkpoint.
    bool restored = false;
    // For a carrier: the entries that stayed in it after the merge.
    std::int64_t stayed = 0;
    // Cargo's locks on the build folder's profiles, held until the
    // checkpoint of this item has returned.
    CargoBuildLock::Held locks;
};

// Restores the items one after another under the executor's mutex and collects the outcome of
// each. If the volume context can't be worked out, no item is tried and each gets a row with that
// reason.
RestoreExecution FileSystemCleanupExecutor::restore(const CleanupRecord& record, const RestoreCheckpoint& checkpoint,
                                                    std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    RestoreExecution result;
    RecoveryVolumeContext context;
    try {
        context = recoveryContext(&record);
    } catch (const std::exception& error) {
        const std::string reason = localizedDescription(error);
        for (const auto& item : record.recoveryItems) result.failures.push_back({item.id, item.displayName, reason});
        return result;
    }

    for (const auto& item : record.recoveryItems) {
        // A stop is noticed between items here; those not reached get no row and remain in the
        // Trash. The token also goes into `restoreItem`, whose cancellation ends the loop in the
        // same way.
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        std::string reason;
        try {
            // `done` must live inside the `try` block: it owns Cargo's locks, and its scope keeps
            // them held through the checkpoint and releases them on each way out, exceptions
            // included.
            RestoredItem done = restoreItem(item, context, stop);
            if (!done.restored) {
                // Only an item that is known to have been emptied out of the Trash is listed as
                // unavailable. When the Trash itself can't be found, `restoreItem` throws the same
                // text and the item gets just the row.
                result.unavailableItemIDs.insert(item.id);
                result.failures.push_back({item.id, item.displayName, kNoLongerInTrash});
                continue;
            }
            if (done.stayed > 0) {
                const std::string carrier = PathRules::standardize(item.originalPath);
                // The item itself was restored, so this note gets a fresh ID. With the item's own
                // ID, the same item would show up as both restored and failed.
                result.failures.push_back(
                    {Uuid::random(), item.displayName, stayedInCarrier(done.stayed, PathRules::lastComponent(carrier))});
            }
            // The totals and the ID are updated before the checkpoint, so what the caller writes
            // down already includes this item.
            result.restoredItemCount = saturatingAdd(result.restoredItemCount, std::int64_t{1});
            result.restoredBytes = saturatingAdd(result.restoredBytes, item.size);
            result.restoredItemIDs.insert(item.id);
            if (checkpoint) {
                // The journal is the caller's; a failure to write it must not
                // strand the items that follow.
                lock.unlock();
                try {
                    checkpoint(result);
                } catch (...) {
                }
                lock.lock();
            }
            continue;  // `done` lets go of Cargo's locks here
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

// Checks the copy and its destination, measures the copy, checks both again, takes Cargo's locks
// if the item is a carrier, and only then moves. A refusal before the move leaves the copy in the
// Trash.
FileSystemCleanupExecutor::RestoredItem FileSystemCleanupExecutor::restoreItem(const RecoveryItem& item,
                                                                               const RecoveryVolumeContext& context,
                                                                               const std::stop_token& stop) {
    const RecoveryPaths paths = recoveryPaths(item, context, true);
    const std::string& original = paths.original;
    const std::string& recovery = paths.recovery;

    if (!pathExists(recovery)) {
        // Emptied out of the Trash, or the Trash itself is gone?
        const PathEntry root = rootEntry(context.matchedVolumeID);
        // A Trash folder that is still there means the copy was emptied out of it, and the default
        // result with `restored` false says so. Otherwise the copy's fate is unknown and the item
        // fails with an error.
        if (validatedEntry(paths.trashRoot, context, root.deviceID).isDirectory()) return {};
        throw TessikError::unavailable(kNoLongerInTrash);
    }
    if (pathEntry(recovery).isSymbolicLink()) throw TessikError::unsafePath();
    if (!item.fileSystemIdentity) throw TessikError::unavailable(kOlderRecord);
    const FileSystemIdentity& recorded = *item.fileSystemIdentity;
    // An occupied destination is refused early, before the copy is measured. The same test comes
    // again just before the move, since something may have appeared by then.
    requireMissing(original);

    const PathEntry root = rootEntry(context.matchedVolumeID);
    const PathEntry copy = validatedEntry(recovery, context, root.deviceID);
    const PathEntry parent = destinationParentEntry(original, context, root);
    // The way back is a rename, which works only within one file system, so the destination's
    // folder and the copy must be on the same device.
    if (!parent.isDirectory() || parent.deviceID != copy.deviceID)
        throw TessikError::unavailable(kDestinationElsewhere);
    if (!isRecordedCopy(copy, recorded, context, root)) throw TessikError::unavailable(kNotRecordedCopy);

    // Called for its checks alone; the metrics it returns are not needed. The file number is the
    // recorded one, the device the one the copy is on now.
    measuredCopy(recovery, {copy.deviceID, recorded.fileID}, item.size, kCopyChanged, kCopyChanged, root.deviceID,
                 stop);

    // Once more right before the move.
    const PathEntry rootAgain = rootEntry(context.matchedVolumeID);
    const PathEntry copyAgain = validatedEntry(recovery, context, rootAgain.deviceID);
    // The destination's folder is read again as well, because it may have been replaced or mounted
    // over while the copy was measured.
    const PathEntry parentAgain = destinationParentEntry(original, context, rootAgain);
    if (!parentAgain.isDirectory() || parentAgain.deviceID != copyAgain.deviceID ||
        !isRecordedCopy(copyAgain, recorded, context, rootAgain))
        throw TessikError::unavailable(kChangedWhileValidating);
    requireMissing(original);

    RestoredItem done;
    std::optional<std::string> buildFolder;
    // Only a carrier of old build copies has `mergesInto`. Its entries go back into the build
    // folder after the carrier itself has been restored.
    if (item.mergesInto) {
        buildFolder = PathRules::standardize(*item.mergesInto);
        // The build folder must be the direct parent of the carrier's original place: for
        // "/p/target/demo old build copies" it has to be "/p/target". It must also still be there,
        // since it is not made again.
        if (*buildFolder != PathRules::deletingLastComponent(original) || !CargoBuildFolder::isDirectory(*buildFolder))
            throw TessikError::unavailable(kBuildFolderGone);
        // The profiles are read from the copy while it is still in the Trash, so their locks are
        // held before anything reaches the build folder. One busy profile refuses the whole item,
        // and nothing has moved yet.
        const auto profiles = BuildCopyMover::profiles(recovery);
        done.locks = CargoBuildLock::hold(std::set<std::string>(profiles.begin(), profiles.end()), *buildFolder);
        if (!done.locks.busy.empty()) throw TessikError::unavailable(kCargoBusy);  // the locks go with `done`
    }

    // The record is removed only after the move succeeded. If the move throws, copy and record
    // both remain, so a later restore can try again.
    moveBackExclusively(recovery, original);
    removeTrashRecord(recovery);
    done.restored = true;
    // Runs after the move because it works on the carrier at its original place. Entries that
    // can't go back are counted, not treated as a failure, and become the extra row in `restore`.
    if (buildFolder) done.stayed = BuildCopyMover::mergeBack(original, *buildFolder).stayed;
    return done;
}

// Gives the entry of the folder the item goes back into, validated against the volume whose root
// is passed in.
PathEntry FileSystemCleanupExecutor::destinationParentEntry(const std::string& destination,
                                                            const RecoveryVolumeContext& context,
                                                            const PathEntry& rootEntry) const {
    const std::string parent = PathRules::standardize(PathRules::deletingLastComponent(destination));
    // For an item straight under the volume's root, the parent is the root, whose entry the caller
    // has just read. Comparing components instead of text makes the match independent of how the
    // paths are spelled, such as a trailing slash.
    if (PathRules::pathComponents(parent) == PathRules::pathComponents(PathRules::standardize(context.currentRoot)))
        return rootEntry;
    // A missing folder fails here with the system's not-found error: folders
    // are never made again on the way back.
    return validatedEntry(parent, context, rootEntry.deviceID);
}

void FileSystemCleanupExecutor::moveBackExclusively(const std::string& from, const std::string& to) {
    // The rename itself refuses an existing destination, in one step. This settles what
    // `requireMissing` can't: an item that appears between that test and the move is not replaced
    // but reported as EEXIST.
    const int error = renameExclusively(from, to);
    if (error == 0) return;
    if (error == EEXIST) throw TessikError::unavailable(kAlreadyExists);
    throw PosixError(error, PathRules::standardize(to));
}

}  // namespace dravik

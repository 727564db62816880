#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik {

// Every sentence the cleanup executor writes into a failure row, exactly as
// the person reads it. One name per text: texts that differ, even slightly,
// have different names, so a reason seen on screen leads to one place.
namespace CleanupMessages {

// --- Moving plan items to the Trash.
inline constexpr const char* kMoveCancelled = "Cleanup was cancelled before this item was moved.";
// The placeholder of a later item in a checkpoint: what a crash would leave.
inline constexpr const char* kMoveNotReached = "Dravik stopped before this item was moved.";
// An item that was being moved when Dravik stopped, found neither in its place nor in the Trash.
inline constexpr const char* kMoveCutOffItemGone =
    "Dravik stopped while moving this item, and it is no longer in its place or in the Trash.";
inline constexpr const char* kItemMissing = "The item moved or no longer exists.";
inline constexpr const char* kMoveNotAllowed = "The system did not allow this item to be moved.";
inline constexpr const char* kItemNotApproved =
    "The item at this location is not the one that was approved. Scan again before cleaning it.";
inline constexpr const char* kItemChangedWhileValidating =
    "The item changed while Dravik was validating it. Scan again before cleaning it.";
inline constexpr const char* kItemChangedAfterScan = "The item changed after the scan. Scan again before cleaning it.";
inline constexpr const char* kTrashMoveNotConfirmed = "The system did not confirm the move to Trash.";
inline constexpr const char* kSubstitutePutBack =
    "Something else took this item's place just before it moved. Dravik put it back. Scan again before cleaning it.";
inline constexpr const char* kSubstituteLeftInTrash =
    "Something else took this item's place just before it moved, and couldn't go back. It's in Trash; restore it "
    "from this receipt.";

// --- Moving the reviewed old copies of a Cargo build folder.
inline constexpr const char* kCopiesNotListed = "The review didn't list these copies. Review them again.";
inline constexpr const char* kOtherBuildFolder =
    "This build folder isn't the one that was reviewed. Scan again before cleaning it.";
inline constexpr const char* kCargoBusyNothingMoved =
    "Cargo is building in this folder right now. Try again when it finishes. Nothing was moved.";
inline constexpr const char* kCargoRebuilt =
    "Cargo has built here since the review, so none of these copies are old any more. Nothing was moved.";
inline constexpr const char* kNoCopyMoved = "None of these copies could be moved. Nothing was moved.";
// "macOS did not confirm the move to Trash. The old copies may be in Trash in
// a folder named <carrier>."
std::string copiesMoveNotConfirmed(std::string_view carrierName);
// "<count> of the listed copies stayed, because Cargo built …"
std::string someCopiesStayed(std::int64_t count);

// --- Volume and path checks shared by moving, restoring and removing.
inline constexpr const char* kPlanMismatch =
    "The cleanup plan no longer matches this volume. Reconnect it and scan again.";
inline constexpr const char* kMountedElsewhere =
    "This volume mounted at a different location after the scan. Scan it again before cleaning.";
inline constexpr const char* kNeedsRecord =
    "This external-volume recovery needs its original cleanup record, so Dravik left it alone.";
inline constexpr const char* kOtherVolume = "The connected volume is not the one recorded for this cleanup.";
inline constexpr const char* kCannotVerifyVolume =
    "This recovery record cannot verify the external volume, so Dravik left it alone.";
inline constexpr const char* kCannotVerifyMount =
    "This recovery record cannot verify the volume's previous mount location.";
inline constexpr const char* kNoLongerMounted = "The original volume is no longer mounted at this location.";
inline constexpr const char* kCrossesLink =
    "The path now crosses a link or another mounted volume, so Dravik left it alone.";
inline constexpr const char* kCannotVerifyRecoveryItem = "Dravik could not verify this recovery item safely.";
inline constexpr const char* kRecoveryItemContainsVolume =
    "The recovery item contains another mounted volume, so Dravik left it alone.";
inline constexpr const char* kAlreadyExists = "An item with the same name already exists at the original location.";
inline constexpr const char* kOutsideRecordedRoot =
    "The recovery paths do not belong to the recorded volume, so Dravik left the item alone.";

// --- Restoring recorded items from the Trash.
inline constexpr const char* kCopyNoLongerInTrash = "The recovery copy is no longer in Trash.";
inline constexpr const char* kOlderRecordCannotRestore =
    "This older recovery record cannot verify the Trash item. Restore it manually in Files.";
inline constexpr const char* kDestinationElsewhere =
    "The restore destination is now on another mounted volume, so Dravik left the recovery copy in Trash.";
inline constexpr const char* kNotTheRecordedCopy = "The item in Trash is not the recovery copy Dravik recorded.";
inline constexpr const char* kCopyChangedLeftInTrash = "The recovery item changed, so Dravik left it in Trash.";
inline constexpr const char* kDestinationChangedWhileValidating =
    "The volume or restore destination changed while Dravik was validating it. The recovery copy remains in Trash.";
inline constexpr const char* kBuildFolderGone =
    "The build folder these copies came from is gone, so they stayed in Trash.";
inline constexpr const char* kCargoBusy = "Cargo is building in this folder right now. Try again when it finishes.";
// "2 old copies stayed in “demo old build copies” inside the build folder, …"
std::string copiesStayedInCarrier(std::int64_t stayed, std::string_view carrierName);

// --- Removing recorded copies from the Trash for good.
inline constexpr const char* kRemovalNotAllowed = "The system did not allow this recovery item to be removed.";
inline constexpr const char* kRecordCannotVerifyTrashItem =
    "The recovery record cannot verify this Trash item, so Dravik left it alone.";
inline constexpr const char* kSubstituteStaysInTrash =
    "Dravik didn't approve this item, so it stays in Trash until you restore or delete it.";
inline constexpr const char* kNotTheExactRecordedCopy =
    "The item in Trash is not the exact recovery copy Dravik recorded.";
inline constexpr const char* kCopyChangedInGracePeriod =
    "The recovery item changed during its grace period, so Dravik left it alone.";
inline constexpr const char* kCopyChangedWhileValidating =
    "The recovery item changed while Dravik was validating it, so Dravik left it alone.";
inline constexpr const char* kArrivedAgain =
    "This item was put back and moved to Trash again since this cleanup, so Dravik left it alone.";
inline constexpr const char* kRemovalNotConfirmed = "The system did not confirm permanent removal.";
inline constexpr const char* kPartlyRemoved =
    "Part of this item was permanently removed, so it can no longer be restored. The rest is still in Trash; empty "
    "the Trash in Files to remove it.";

}  // namespace CleanupMessages
}  // namespace dravik

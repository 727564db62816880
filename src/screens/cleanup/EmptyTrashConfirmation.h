#pragma once

namespace dravik {

// The words of the one confirmation before the whole Trash is emptied,
// wherever it is asked: the review sheet and the completion card.
namespace EmptyTrashConfirmation {
inline constexpr const char* kTitle = "Empty Trash?";
inline constexpr const char* kMessage =
    "Everything in Trash is deleted for good, including items from other cleanups and Trash on other disks.";
inline constexpr const char* kConfirmButton = "Empty Trash";
inline constexpr const char* kCancelButton = "Cancel";
}  // namespace EmptyTrashConfirmation

}  // namespace dravik

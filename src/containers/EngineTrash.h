#pragma once

#include <optional>
#include <string>

namespace dravik {

// The one rule by which the container and virtual-machine services move a
// file to the Trash: the home Trash, or the Trash of the file's own mount
// when it lies on another device than `home` (so the move stays a rename).
// Returns where the item landed, nothing when the move was not confirmed;
// throws as TrashService::trashItem does, with the item left in place.
// Any thread.
std::optional<std::string> moveToPersonsTrash(const std::string& path, const std::string& home);

// The mount point of the file system holding `path` (not following a link
// at the path itself), from the current mount table; nothing when the table
// cannot be read or the path cannot be reached.
std::optional<std::string> mountPointHolding(const std::string& path);

}  // namespace dravik

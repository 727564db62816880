#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.h"

namespace dravik {

// Whether a removal goes on past an entry it cannot remove.
enum class RemoveTreeErrors {
    goOn,         // remove whatever can go (emptying the Trash)
    stopAtFirst,  // stop at the first failure, leaving the rest as it is
};

// Whether the immutable and append-only flags of an entry are cleared
// before it is removed (an entry so flagged can't be removed, nor can the
// entries of a folder so flagged).
enum class RemoveTreeLocks { keep, clearFirst };

// What one removal did.
struct RemoveTreeOutcome {
    bool removed = false;              // the entry is gone (also when it was gone already)
    bool stopped = false;              // the stop token ended the walk early
    std::uint64_t removedEntries = 0;  // files, links and folders removed
    int error = 0;                     // the first errno met; 0 when none
    std::string errorPath;             // where it was met
};

// Removes the entry `name` of the open folder `parent` and, when it is a
// folder, everything inside it. Every call is relative to an open folder, so
// a component swapped for a link is never followed; links are removed, never
// entered; a folder on another device or another mount (a mount point, a
// bind mount) is never entered and stays with everything above it. Entries
// that cannot be removed stay; by default the walk goes on with the rest,
// with `stopAtFirst` it ends there (the first error is then the only one).
// The stop token is checked before each entry. Folders are held open down the tree, so
// the depth is bounded by the process's descriptor limit (EMFILE then, and
// that branch stays).
RemoveTreeOutcome removeTreeNoFollow(const DirectoryHandle& parent, std::string_view name,
                                     std::stop_token stop = {}, RemoveTreeErrors onError = RemoveTreeErrors::goOn,
                                     RemoveTreeLocks locks = RemoveTreeLocks::keep);

}  // namespace dravik

#pragma once

// The one walk over a mounted volume that a conversion's file steps share:
// the check before it, the list of files a round copies, the copier, and the
// comparison with its fingerprint.
//
// The walk goes depth first: each folder is opened relative to the folder
// that holds it, without following a link, and its entries are visited in
// order, walking into a folder as it is met (so the open folders are one per
// level, whatever the number of folders). It leaves out the volume's system
// folders at the top, never follows a link, and never goes into another
// mount (an entry on another device, a mount root, or a folder that turned
// into one after it was looked at).
//
// One rule for a folder it can't open or list, whoever walks: the folder is
// listed in the walk's outcome and the walk goes on with the rest. The check
// lists it as a problem; every step that copies, checks or deletes stops
// with `unreadableFolders` before it deletes anything, and counts nothing of
// it as done.
//
// Threads: runs on the calling thread (a conversion's or a check's worker);
// it shares only the cancellation, read before each entry.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik::FormatConversion {

// A folder the walk could not open or list: its relative path ("" for the
// top) and the error number.
struct UnreadableFolder {
    std::string path;
    int error = 0;
    bool operator==(const UnreadableFolder&) const = default;
};

// What a walker does at each folder and entry. The references it is handed
// are valid during the call only.
class VolumeWalkVisitor {
public:
    struct Folder {
        const std::string& path;        // "" for the top, else "/a/b"
        const DirectoryHandle& handle;  // open and listed
        const DirectoryHandle* parent;  // the folder that holds it; null for the top
        std::string_view name;          // its last name; empty for the top
    };
    struct Entry {
        const std::string& path;        // "/a/b/c"
        const DirectoryHandle& folder;  // the open folder that holds it
        std::string_view name;
        const FileStatus* status;  // its lstat; null when that failed (gone meanwhile, say)
    };

    virtual ~VolumeWalkVisitor() = default;
    // A folder was opened and listed, before any of its entries.
    virtual void enter(const Folder&) {}
    // One entry of the volume; true to walk into it when it is a folder.
    virtual bool visit(const Entry& entry) = 0;
    // A folder's entries, and everything below them, were visited.
    virtual void leave(const Folder&) {}
};

enum class NameOrder { listed, sorted };

// Walks the volume mounted at `mountPoint` from its top. Throws only
// GrowError::cancelled() and what the visitor throws; returns the folders
// it couldn't open or list, in the order met.
std::vector<UnreadableFolder> walkVolume(const std::string& mountPoint, VolumeWalkVisitor& visitor,
                                         const ConversionCancellation& cancellation,
                                         NameOrder order = NameOrder::listed);

// The sentence of the pre-flight check for items it can't read, the first
// named (folders listed as "/" for the top and by relative path).
std::string unreadableProblem(std::size_t count, const std::string& first);
// The error every step that copies or checks throws for folders it
// couldn't read: none of it is done, and nothing more is deleted.
GrowError unreadableFolders(const std::vector<UnreadableFolder>& folders);
// The same, thrown when `folders` is not empty.
void requireReadable(const std::vector<UnreadableFolder>& folders);

}  // namespace dravik::FormatConversion

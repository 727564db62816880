#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik {

// One step of a physical tree walk.
struct FileTreeEvent {
    enum class Kind {
        directory,            // a folder, before its contents
        directoryAfter,       // the same folder, after its contents
        nonDirectory,         // a file, link, FIFO, socket or device
        unreadableDirectory,  // a folder that could not be opened or listed: counts nothing
        failed,               // an entry whose status could not be read
    };
    Kind kind;
    const FileStatus* status;  // set for directory, directoryAfter and nonDirectory; else null
    int error;                 // the errno of unreadableDirectory and failed; else 0
};

// Returns false to end the walk at once.
using FileTreeVisitor = std::function<bool(const FileTreeEvent&)>;

// Walks the tree at `path` relative to open folder descriptors: links are
// never followed (a link is a nonDirectory entry), the walk stays on the
// device of `path` (entries of other devices, mount points included, are
// left out entirely), and each folder is opened and listed before it is
// visited, so a folder that cannot be read reports only unreadableDirectory.
// Folders are visited before their contents and again after them. The walk
// holds one descriptor per level it is inside; runs on the caller's thread.
void walkFileTree(const std::string& path, const FileTreeVisitor& visit);
// The same for the entry `name` of an open folder.
void walkFileTree(const DirectoryHandle& parent, std::string_view name, const FileTreeVisitor& visit);

}  // namespace dravik

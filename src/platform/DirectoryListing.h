#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace dravik {

// One child of a folder as a shallow listing gives it: its name and its
// status read without following it, or the errno of that read.
struct ListedEntry {
    std::string name;
    std::optional<FileStatus> status;
    int error = 0;
};

// The children of `path` (hidden ones included) in directory order, each
// read with statx relative to the open folder. Nothing, with the errno in
// `error`, when the folder cannot be opened (a link is refused) or listed.
std::optional<std::vector<ListedEntry>> listDirectoryContents(const std::string& path, int* error = nullptr);

}  // namespace dravik

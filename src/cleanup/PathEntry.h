#pragma once

#include <cstdint>

#include "core/FileSystemIdentity.h"
#include "platform/FileSystem.h"

namespace dravik {

// One path as lstat sees it, never following a link: what the executor's
// checks compare before anything on disk changes.
struct PathEntry {
    std::uint64_t deviceID = 0;  // st_dev, the whole dev_t, as in FileSystemIdentity
    std::uint64_t fileID = 0;    // st_ino
    FileType type = FileType::unknown;

    bool isDirectory() const { return type == FileType::directory; }
    bool isSymbolicLink() const { return type == FileType::symbolicLink; }
    FileSystemIdentity identity() const { return {deviceID, fileID}; }
    bool sameFile(const FileSystemIdentity& other) const { return identity() == other; }

    bool operator==(const PathEntry&) const = default;
};

}  // namespace dravik

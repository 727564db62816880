#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/FileSystemIdentity.h"
#include "core/LinkedFile.h"
#include "platform/Date.h"

namespace dravik {

// The measurement of one item on disk. A plain value, never stored.
struct FileMetrics {
    // What removing the item frees: allocated bytes of its regular files, a
    // hard-linked file counted once and only when all its names lie inside.
    std::int64_t allocatedSize = 0;
    // Regular-file names inside (a hard link counts at each name); 1 for a
    // regular file, 0 for anything that is neither file nor folder.
    std::int64_t itemCount = 0;
    std::optional<Date> newestModificationDate;
    FileSystemIdentity identity;
    // Only when measured with a required device: the folder and every folder
    // inside it, with its modification date at measuring time.
    std::optional<std::map<std::string, Date>> folderDates;
    // Hard-linked files met inside of which some names were not seen there.
    std::optional<LinkedFiles> linkedFiles;
    // Bytes of every regular-file name, links counted at each name; absent
    // for items that are neither file nor folder.
    std::optional<std::int64_t> everyNameSize;

    bool operator==(const FileMetrics&) const = default;
};

}  // namespace dravik

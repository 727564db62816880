#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/FileMetrics.h"

namespace dravik {

// The running sizes of one walk, carrying the hard-link rule through it and
// across the pieces of a split walk: a file with several names counts once,
// and only when every one of its names was met. Owned by one walk (one
// thread); pieces are merged with add(const FileMetrics&).
struct FileSizeTally {
    std::int64_t plainBytes = 0;  // files counted at once, and merged pieces' totals
    LinkedFiles linkedFiles;      // every hard-linked file met so far
    std::int64_t everyNameSize = 0;

    // One regular-file name. With fewer than two links the bytes count at
    // once; otherwise they are held under `identity` until all names are
    // seen. Without an identity (it could not be read) they count at once.
    void add(std::int64_t bytes, std::int64_t linkCount, const std::optional<FileSystemIdentity>& identity);
    // The same, reading the identity of `path` without following a link.
    void add(std::int64_t bytes, std::int64_t linkCount, const std::string& path);
    // A measured piece of the walk.
    void add(const FileMetrics& part);

    std::int64_t total() const;
    // The hard-linked files not all of whose names were seen; nothing when none.
    std::optional<LinkedFiles> openLinks() const;
};

}  // namespace dravik

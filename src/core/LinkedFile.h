#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/FileSystemIdentity.h"
#include "core/Saturating.h"

namespace dravik {

// One hard-linked file met during a walk: its size and link count as read
// at the first name met, and how many of its names the walk has met.
struct LinkedFile {
    std::int64_t bytes = 0;
    std::int64_t links = 0;
    std::int64_t namesSeen = 0;

    bool operator==(const LinkedFile&) const = default;
};

// Hard-linked files by identity (FileInspection::identity).
using LinkedFiles = std::unordered_map<FileSystemIdentity, LinkedFile>;

// Counts `names` more names met of the file `identity`. A file met for the
// first time is entered with the `bytes` and `links` read at that name; a
// file already there keeps its first ones. Walks that count a file only
// once all its names were met (FileSizeTally) and walks that record the
// linked files they meet (TreeSize::measureBoth) note names through this.
inline void noteLinkedNames(LinkedFiles& files, const FileSystemIdentity& identity, std::int64_t bytes,
                            std::int64_t links, std::int64_t names = 1) {
    auto [it, inserted] = files.try_emplace(identity, LinkedFile{bytes, links, 0});
    it->second.namesSeen = saturatingAdd(it->second.namesSeen, names);
}

}  // namespace dravik

#pragma once

// A tree of mixed files for whole conversions on a real disk, the same on
// every run for one size: a few large films, photos of a few MB, many small
// documents under names exFAT stores as UTF-16, an empty file and an empty
// folder, about 1 GB in all, or a share of each kind for a smaller tree.
// Each file's bytes are one random pool turned by the file's number.
//
// Threads: any; the functions share nothing.

#include <cstdint>
#include <map>
#include <string>

namespace dravik::test {

struct MixedTree {
    std::map<std::string, std::string> hashes;  // "/Videos/clip 0.mov" → SHA-256 in hexadecimal
    std::int64_t totalBytes = 0;
};

inline constexpr std::int64_t kMixedTreeFullBytes = 1'000'000'000;

// Writes the tree of about `bytes` (at least 16 MB) below the existing folder
// `root`; throws std::runtime_error naming a file whose write failed.
MixedTree writeMixedTree(const std::string& root, std::int64_t bytes = kMixedTreeFullBytes);

// What fileHashesBelow() gives a file it could not open or read to its end.
inline constexpr const char* kUnreadable = "unreadable";

// Relative path → SHA-256 of every regular file below `root`, read in pieces.
std::map<std::string, std::string> fileHashesBelow(const std::string& root);

// The paths missing from `found`, the ones only in it, the ones it could not
// read and the ones whose content differs: a whole tree printed is cut short
// after 32 files.
std::string hashDifferences(const std::map<std::string, std::string>& found,
                            const std::map<std::string, std::string>& expected);

}  // namespace dravik::test

#pragma once

// The values the checks of a conversion's copy hand around: the identity of
// an original when its copy was checked, the error naming copies that
// don't match, and the fingerprint of a whole source volume.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace dravik {

// An original as lstat saw it when its copy was checked; equal only when
// every field is.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    UnixTimestamp modified;
    UnixTimestamp changed;

    static FileStamp of(const FileStatus& status) {
        return {status.device, status.inode, status.size, status.modifiedTime, status.changedTime};
    }
    bool operator==(const FileStamp&) const = default;
};

// Copies that changed or didn't copy correctly, by relative path in the
// order found; never empty.
class CopyMismatch : public std::exception {
public:
    explicit CopyMismatch(std::vector<std::string> paths);

    const std::vector<std::string>& paths() const { return m_paths; }
    const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::vector<std::string> m_paths;
    std::string m_description;
};

// A count and a wrapping sum of the hashes of every entry of a volume, so
// the order of the walk doesn't matter. The hash is seeded per process:
// compared within one run only, never stored.
struct SourceFingerprint {
    std::int64_t entries = 0;
    std::uint64_t digest = 0;
    bool operator==(const SourceFingerprint&) const = default;
};

// What a comparison of a copy with its source found.
struct CopyComparison {
    int lostTags = 0;  // entries whose extended attributes didn't all come across
    SourceFingerprint fingerprint;
};

}  // namespace dravik

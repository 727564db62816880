#pragma once

// Copies one entry of an open folder to a name in another open folder, with
// the parts of it asked for, never following a link at either end.
//
// Threads: plain calls, safe from any thread; nothing is shared.
//
// A regular file's data goes by copy_file_range (read and write where the
// kernel refuses it across file systems), holes kept, into a fresh
// ".BC.T_<random>" beside the destination, which then takes the name with
// an exclusive rename: a name already there is never replaced (EEXIST), and
// a copy cut off midway leaves only such a leftover. A link is made the same
// way. A folder is never made here: its parts are set on the folder already
// at the destination. Sockets, pipes and devices are refused (ENOTSUP).

#include <optional>
#include <string>
#include <string_view>

#include "platform/DirectoryHandle.h"

namespace dravik {

struct CopyParts {
    bool data = false;        // a file's bytes or a link's text
    bool attributes = false;  // "user." extended attributes
    bool security = false;    // owner and group (changed only where they differ), mode, access ACL (a folder's default too)
    bool times = false;       // access and modification times to the nanosecond, then the immutable, append-only and no-dump flags

    static constexpr CopyParts all() { return {true, true, true, true}; }
    static constexpr CopyParts dataAndAttributes() { return {true, true, false, false}; }
    static constexpr CopyParts metadata() { return {false, true, true, true}; }
    static constexpr CopyParts attributesOnly() { return {false, true, false, false}; }
    static constexpr CopyParts timesAndFlags() { return {false, false, false, true}; }
};

// The name prefix of the copy engine's unfinished copies.
inline constexpr std::string_view kCopyLeftoverPrefix = ".BC.T_";

// 0, or the errno of the first part that failed. With `security` asked for,
// every part must hold; without it, a destination that refuses extended
// attributes (ENOTSUP, EPERM) still gets the rest. A failure leaves nothing
// new at `toName`, except when setting a part of an entry already renamed
// into place (its times or flags) fails.
// `known` is what the caller's own look at the source found, spared here;
// a file found to be another since fails with EAGAIN.
int copyEntry(const DirectoryHandle& fromDir, std::string_view fromName, const DirectoryHandle& toDir,
              std::string_view toName, CopyParts parts, const FileStatus* known = nullptr);

// The text of the link `name` in `dir`, whatever its length.
std::optional<std::string> readLinkText(const DirectoryHandle& dir, std::string_view name, int* error = nullptr);

}  // namespace dravik

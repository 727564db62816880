#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik {

// Whole-file writes that a reader (also another process) sees either before
// or after, never half done, and that survive a power loss once they return.
namespace AtomicFile {

// Writes `bytes` to a temporary file created exclusively in the same folder
// (mode `mode`, never following links), syncs it, renames it over `path` and
// syncs the folder. The folder must exist. Throws std::system_error; on
// failure the old file is untouched and the temporary file is removed.
void write(const std::string& path, std::string_view bytes, std::uint32_t mode = 0600);

// The same, but never replacing: when `path` exists the write fails with
// EEXIST, the existing file untouched (the finished temporary file is moved
// in with renameExclusive). For files that must never overwrite another,
// such as a backup named after the second it was taken.
void create(const std::string& path, std::string_view bytes, std::uint32_t mode = 0600);

// Which file stands at a path: a later look that finds the same version
// finds the file a write left, unchanged (a replacement is a new inode, a
// change in place a new modification time or size).
struct Version {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    UnixTimestamp modified;
    bool operator==(const Version&) const = default;
};

// The version of the regular file at `path` (not following a final link);
// nothing when there is none.
std::optional<Version> versionOf(const std::string& path);

// A write of a file too large to build in memory first, in two steps, for
// a caller that may also make the file while it does something else:
// streamed() makes and syncs the temporary file beside `path` (`produce`
// hands it the bytes in pieces, in order; anything it throws fails the write
// like any other error), place() renames it over `path` and syncs their
// folder (or leaves that to the thread's FolderSyncs) and returns the
// version of the file it left. Dropped without being placed, the temporary
// file is removed; the old file is untouched either way until place().
using Sink = std::function<void(std::string_view)>;

class PreparedFile {
public:
    static PreparedFile streamed(const std::string& path, const std::function<void(const Sink&)>& produce,
                                 std::uint32_t mode = 0600);
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    ~PreparedFile();

    // Once; throws std::system_error (the temporary file removed).
    Version place();

private:
    PreparedFile() = default;
    void drop();

    std::string m_path;
    std::string m_temporary;  // empty once placed or dropped
    Version m_version;
};

// While one is alive on a thread, the replacing writes of that thread
// (write() and PreparedFile::place()) leave the sync of their folder to it, so that
// files written together cost one folder sync: each file is synced before
// its rename as always, so a crash still leaves every file old or new and
// whole; only the new names wait for finish() (or the end of the scope) to
// be stable. A scope covers its own thread's writes only; an inner one on
// the same thread hands its folders to the outer one.
class FolderSyncs {
public:
    FolderSyncs();
    ~FolderSyncs();
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;

    // Syncs every folder noted so far, once each.
    void finish();

    // For this thread's writes: `folder` is synced with the others.
    void note(const std::string& folder);

private:
    FolderSyncs* m_outer;
    std::vector<std::string> m_folders;
};

// Reads a whole regular file with read(2) (never mmap: a file truncated by
// another process must not crash the reader) without following a final
// link. Nothing when the file does not exist. Throws std::system_error when it
// exists but cannot be read, is not a regular file or is larger than
// `maxBytes` (EFBIG).
std::optional<std::string> read(const std::string& path, std::size_t maxBytes);
// The same into FileBytes, for large files decoded in place.
std::optional<FileBytes> readBytes(const std::string& path, std::size_t maxBytes);

// write() and read() of the entry `name` of an open folder, for folders that
// must never be reached through a link: the temporary file, the rename and
// the read all stay relative to `dir`, and a link at `name` is replaced by
// a write and refused (ELOOP) by a read.
void writeAt(const DirectoryHandle& dir, std::string_view name, std::string_view bytes, std::uint32_t mode = 0600);
std::optional<std::string> readAt(const DirectoryHandle& dir, std::string_view name, std::size_t maxBytes);

}  // namespace AtomicFile
}  // namespace dravik

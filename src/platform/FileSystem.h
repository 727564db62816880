#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Date.h"

namespace dravik {

enum class FileType { regular, directory, symbolicLink, fifo, socket, blockDevice, characterDevice, unknown };

// A timestamp exactly as the kernel keeps it, for stamps that must compare
// to the nanosecond (a Date in a double rounds to about 0.1 µs).
struct UnixTimestamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const UnixTimestamp&) const = default;
};

// What statx tells of one entry. Links are never followed unless a call says so.
struct FileStatus {
    std::uint64_t device = 0;  // st_dev as the kernel reports it (the whole 64-bit dev_t)
    std::uint64_t inode = 0;
    FileType type = FileType::unknown;
    std::uint32_t mode = 0;  // permission, set-id and sticky bits
    std::uint64_t linkCount = 0;
    std::uint32_t owner = 0;
    std::int64_t size = 0;
    std::int64_t allocatedSize = 0;  // blocks * 512, saturated
    bool allocatedSizeKnown = true;  // false when the file system gave no block count
    Date modified;
    Date changed;
    bool isMountRoot = false;       // the root of a mount (STATX_ATTR_MOUNT_ROOT)
    std::uint64_t mountID = 0;      // 0 when the kernel does not report it
    bool immutableOrAppendOnly = false;
    std::uint32_t flags = 0;     // the inode attributes as BSD-style file flags (FileFlags.h)
    UnixTimestamp modifiedTime;  // `modified` before rounding
    UnixTimestamp changedTime;   // `changed` before rounding
    UnixTimestamp accessedTime;  // st_atime to the nanosecond
    std::uint32_t group = 0;
    std::uint32_t rawMode = 0;   // st_mode: type and permission bits together
    // When the entry was made (statx's birth time); nothing when the file
    // system does not report one.
    std::optional<UnixTimestamp> birthTime;
};

// statx of `path` without following a final link; nothing on failure, with
// the errno in `error` when given.
std::optional<FileStatus> statNoFollow(const std::string& path, int* error = nullptr);
// The same, following links.
std::optional<FileStatus> statFollow(const std::string& path, int* error = nullptr);

// Reads at most `maxBytes` of a regular file, opened without following a
// final link and without blocking on a FIFO. Nothing when the entry is
// missing, is not a regular file or cannot be read; `truncated` tells
// whether the file held more than `maxBytes`.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* truncated = nullptr,
                                           int* error = nullptr);

// The bytes of a file as read into memory, without the zero-filling that
// growing a string costs: for large files decoded in place. The memory of
// the last one released on a thread (up to 32 MiB) is kept for the next
// one that thread reads, since fresh pages cost more to map than to fill:
// only the memory, never what was read into it.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    ~FileBytes();

    std::string_view view() const { return {m_data.get(), m_size}; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    // Room for `bytes`, keeping what is there.
    void reserve(std::size_t bytes);
    // New bytes past the old size are left as they are (not zeroed).
    void resize(std::size_t bytes);

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// readRegularFile into FileBytes.
std::optional<FileBytes> readRegularFileBytes(const std::string& path, std::size_t maxBytes, bool* truncated = nullptr,
                                              int* error = nullptr);

// Creates the folder and its missing parents with `mode`; throws
// std::system_error on failure. An existing folder is fine.
void createDirectories(const std::string& path, std::uint32_t mode = 0700);

// renameExclusiveAt (RelativeFileOperations.h) by path: the same rename
// that never replaces anything, with the same fallback. Throws
// std::system_error; EEXIST when anything, even a dangling link, is at `to`.
void renameExclusive(const std::string& from, const std::string& to);
// A plain rename (replaces `to`). Throws std::system_error.
void renamePath(const std::string& from, const std::string& to);

// Removes one file or link; "no such file" is not an error.
void removeFile(const std::string& path);

bool pathExistsNoFollow(const std::string& path);

// The absolute `path` with every symbolic link in it resolved (realpath),
// where only the longest existing leading part is resolved and the missing
// rest appended as written, so that an item whose folder is gone still gets
// an answer. Nothing when an existing part cannot be resolved (a dangling
// link, a loop, a folder that may not be searched): a caller judging where
// the path leads must then refuse it. A relative path is returned as it is,
// never resolved against the working folder. `path` should be standardized.
std::optional<std::string> resolvingSymlinksInPath(const std::string& path);

// What isAccessible asks for; none at all asks whether the entry exists.
struct AccessModes {
    bool read = false;
    bool write = false;
    bool execute = false;  // search, for a folder
};
// access(2) with the effective ids, e.g. isAccessible(path, {.write = true}).
bool isAccessible(const std::string& path, AccessModes modes);

// Whether this process may take `path` (absolute, standardized) out of its
// folder by a rename or an unlink: the folder may be written and searched,
// its sticky bit, when set, lets us (we own the entry or the folder, or run
// as root), and neither the entry nor the folder is immutable or
// append-only. The entry itself is never followed.
bool isDeletableFile(const std::string& path);

std::string errnoText(int error);

}  // namespace dravik

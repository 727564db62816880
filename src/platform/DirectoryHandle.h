#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace dravik {

// An open folder, read relative to its descriptor so that a path component
// swapped for a link between calls is never followed. It remembers its full
// path only to name entries in errors and to the fault seam.
class DirectoryHandle {
public:
    DirectoryHandle() = default;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    ~DirectoryHandle();

    // Opens a folder without following a final link (O_NOFOLLOW|O_DIRECTORY).
    static std::optional<DirectoryHandle> open(const std::string& path, int* error = nullptr);
    // Opens the child `name` of `parent` the same way.
    static std::optional<DirectoryHandle> openAt(const DirectoryHandle& parent, std::string_view name,
                                                 int* error = nullptr);
    // Takes ownership of an open folder descriptor (for the platform's own
    // ways of opening folders).
    static DirectoryHandle adopting(int fd, std::string path) { return DirectoryHandle(fd, std::move(path)); }

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    const std::string& path() const { return m_path; }
    std::string childPath(std::string_view name) const;

    // The folder's own status (fstat).
    std::optional<FileStatus> status(int* error = nullptr) const;
    // statx of one entry without following it or triggering an automount.
    std::optional<FileStatus> statAt(std::string_view name, int* error = nullptr) const;
    // The same for a name entryAt decoded, which ends in a NUL in the
    // caller's buffer: the name is used in place, not copied.
    std::optional<FileStatus> statAtListed(std::string_view listedName, int* error = nullptr) const;

    struct Entry {
        std::string_view name;  // valid during the callback only
        FileType typeHint;      // from the directory entry; unknown when the file system does not say
        std::uint64_t inode;
    };
    // Lists the folder with getdents64 into `buffer` (grown to 256 KiB when
    // smaller), skipping "." and "..". `body` returns false to stop early.
    // Returns 0, or the errno that stopped the listing.
    int readEntries(std::vector<char>& buffer, const std::function<bool(const Entry&)>& body) const;

    // Batch reading for callers that own their buffer and walk the records
    // themselves. readBatch makes one getdents64 call from the current
    // position: the bytes filled (0 at the end of the folder), or -errno.
    long readBatch(char* buffer, std::size_t size) const;
    // Decodes the record at `offset` of `filled` bytes; "." and ".." are
    // decoded like any name. False when the record is damaged (a length that
    // is zero or runs past the filled bytes, or an empty name).
    static bool entryAt(const char* filled, std::size_t filledBytes, std::size_t offset, Entry& out,
                        std::size_t& recordLength);

private:
    DirectoryHandle(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    std::string m_path;
};

}  // namespace dravik

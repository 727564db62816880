#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DirectorySource.h"
#include "platform/FileSystem.h"

namespace dravik {

// The files that in-place compression judges, samples and rewrites, as the
// file system presents them. On a system with transparent compression a
// compressed file reads back whole, carries the compressed flag and
// allocates less than its size; Linux has no such file system, so the
// system store shows plain files, and an emulating store can stand in to
// present compressed ones. Compression's rules and measuring reach files
// only through a store, never by path calls of their own.
//
// This is the reading half: listing, status, opening and reading. A store
// is shared by every worker of a walk: its calls may come from several
// threads at once; each File belongs to one thread.
class CompressedFileStore {
public:
    // One file opened for reading. Closed when destroyed.
    class File {
    public:
        virtual ~File() = default;
        // The file's status through the open descriptor (fstat): size,
        // allocated bytes (blocks × 512), flags (FileFlags.h), times to the
        // nanosecond.
        virtual std::optional<FileStatus> status(int* error) = 0;
        // Reads at most `size` bytes at `offset` (pread): the bytes read,
        // fewer only at the end of the file, or -1 with *error.
        virtual long read(void* buffer, std::size_t size, std::int64_t offset, int* error) = 0;
        // Keeps what this file reads from staying in the page cache, so a
        // walk over many files does not push out the person's working set.
        virtual void noCache() = 0;
        // The size of the extended attribute `name`, given without any
        // namespace prefix; nothing with *error (ENODATA) when the file has
        // no such attribute.
        virtual std::optional<std::size_t> attributeSize(std::string_view name, int* error) = 0;
    };

    virtual ~CompressedFileStore() = default;

    // The source the bulk directory reader lists folders through.
    virtual const DirectorySource& directories() const = 0;
    // Opens a regular file for reading without following a final link,
    // without blocking on a FIFO and closed on exec.
    virtual std::unique_ptr<File> openForReading(const std::string& path, int* error) const = 0;
    // The status of `path`, never following a final link (lstat).
    virtual std::optional<FileStatus> statNoFollow(const std::string& path, int* error) const = 0;
    // Whether the process, with its effective ids, may write `path`: 0, or
    // the errno of the refusal (EPERM where the system protects the item
    // from its own owner, EACCES for plain permissions, ENOENT, …).
    virtual int writeAccess(const std::string& path) const = 0;
    // The user the process runs as (getuid).
    virtual std::uint32_t currentUserID() const = 0;

    // The running system's files.
    static const CompressedFileStore& system();
};

}  // namespace dravik

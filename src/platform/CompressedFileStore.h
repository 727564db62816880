#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryHandle.h"
#include "platform/DirectorySource.h"
#include "platform/FileSystem.h"

namespace dravik {

// How the files under a path can be compressed in place.
enum class CompressionSupport {
    decmpfs,          // the transparent-compression form, written by us
    fileSystem,       // the file system compresses what is written (Btrfs)
    otherFileSystem,  // neither: the file system stores files only as they are
    readOnly,         // a file system that compresses, mounted read-only
    missing,          // nothing is there
};

// What the file system compresses a file's new writes with (Btrfs's
// "btrfs.compression" property); `none` keeps them plain.
enum class StoredCompression { none, zstd, lzo, zlib };

// How a file's bytes lie on disk, from its extent map.
struct StoredExtents {
    bool encoded = false;  // some extent is stored compressed
    bool shared = false;   // some extent is shared with another file (a reflink, a snapshot)
    // The bytes its extents take on disk, each extent once; absent where
    // the file system tells it only to a privileged process.
    std::optional<std::int64_t> diskBytes;
};

// The files that in-place compression judges, samples and rewrites, as the
// file system presents them. Two compressed forms exist: the transparent-
// compression form of a Mac file system (a header attribute, a resource
// fork of chunks and the compressed flag), which no Linux file system reads
// back and which only an emulating store presents, and the file system's
// own (Btrfs): plain bytes written into a file that carries the compression
// property, compressed by the file system as it stores them and read back
// by every program unchanged. Compression's rules and measuring reach files
// only through a store, never by path calls of their own.
//
// The reading half serves estimates: listing, status, opening and reading.
// The writing half serves the in-place rewrite: a working copy created
// beside the file, its compressed form or plain bytes, the metadata copied
// onto it, swaps and exclusive renames, and the leftovers cleared later.
// Attribute names are given and listed without a namespace prefix (Linux
// keeps them as "user." attributes; names of other namespaces are not
// listed). Calls answer 0 or an errno; nothing throws.
//
// A store that only reads (a test's generated tree) leaves the writing
// half as it is here: every call fails with ENOTSUP.
//
// A store is shared by every worker of a walk: its calls may come from
// several threads at once; each File belongs to one thread.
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

        // Writes all of `size` bytes at `offset` (pwrite, repeated until
        // done): 0, or the errno of the write that failed (ENOSPC, …).
        virtual int write(const void* /*buffer*/, std::size_t /*size*/, std::int64_t /*offset*/) { return ENOTSUP; }
        // Writes `bytes` into the resource fork at `position`.
        virtual int writeResourceFork(std::string_view /*bytes*/, std::uint64_t /*position*/) { return ENOTSUP; }
        // Sets the compression header (the whole attribute).
        virtual int writeCompressionHeader(std::string_view /*header*/) { return ENOTSUP; }
        // The names of the file's extended attributes in the order the file
        // system lists them.
        virtual std::optional<std::vector<std::string>> attributeNames(int* error) { return unsupported<std::vector<std::string>>(error); }
        // One attribute's whole value; ENODATA when the file has none.
        virtual std::optional<std::string> attribute(std::string_view /*name*/, int* error) { return unsupported<std::string>(error); }
        virtual int setAttribute(std::string_view /*name*/, std::string_view /*value*/) { return ENOTSUP; }
        virtual int removeAttribute(std::string_view /*name*/) { return ENOTSUP; }
        // The access-control list beyond the permission bits, in its text
        // form; absent (with 0) when the file has none.
        virtual int accessControl(std::optional<std::string>& /*text*/) { return ENOTSUP; }
        virtual int setAccessControl(const std::string& /*text*/) { return ENOTSUP; }
        // fchown with the owner unchanged.
        virtual int setGroup(std::uint32_t /*group*/) { return ENOTSUP; }
        // The file flags (FileFlags.h) the file should carry, all at once.
        virtual int setFlags(std::uint32_t /*flags*/) { return ENOTSUP; }
        // fchmod with the permission, set-id and sticky bits.
        virtual int setMode(std::uint32_t /*mode*/) { return ENOTSUP; }
        // futimens: access and modification times to the nanosecond.
        virtual int setTimes(UnixTimestamp /*accessed*/, UnixTimestamp /*modified*/) { return ENOTSUP; }
        // The creation date, where the file system keeps a settable one.
        virtual int setCreationDate(UnixTimestamp /*created*/) { return ENOTSUP; }
        // Orders this file's writes before later ones.
        virtual int barrier() { return ENOTSUP; }

        // The file system's compression of this file's later writes.
        virtual int setStoredCompression(StoredCompression /*compression*/) { return ENOTSUP; }
        // The file's extent map; ENOTSUP where the file system keeps none.
        virtual std::optional<StoredExtents> storedExtents(int* error) { return unsupported<StoredExtents>(error); }
        // Holds the file against writers (a read lease): EAGAIN when some
        // descriptor has it open for writing now, another errno when this
        // cannot be told. While held, an open for writing waits until
        // releaseWriters() (or the file is closed), and writerWaiting()
        // tells that one came.
        virtual int holdAgainstWriters() { return ENOTSUP; }
        virtual bool writerWaiting() { return false; }
        virtual void releaseWriters() {}
        // Drops the file's clean cached pages, so the next read comes from
        // what the file system stored.
        virtual void dropCachedPages() {}

    protected:
        template <class T>
        static std::optional<T> unsupported(int* error) {
            if (error) *error = ENOTSUP;
            return std::nullopt;
        }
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

    // Whether, and in which form, files under `path` can be compressed:
    // without a form a compressed file written here would not read back.
    virtual CompressionSupport compressionSupport(const std::string& /*path*/) const {
        return CompressionSupport::otherFileSystem;
    }
    // Writes everything the volume holding `path` keeps in memory and
    // commits it, so that its free space counts what was freed.
    virtual int syncVolume(const std::string& /*path*/) const { return ENOTSUP; }
    // Creates a new regular file opened for reading and writing, mode 0600,
    // never through a link and never over anything already at `path`
    // (O_EXCL: EEXIST).
    virtual std::unique_ptr<File> createExclusive(const std::string& /*path*/, int* error) const {
        if (error) *error = ENOTSUP;
        return nullptr;
    }
    // Exchanges the entries at `first` and `second` atomically; both must exist.
    virtual int swap(const std::string& /*first*/, const std::string& /*second*/) const { return ENOTSUP; }
    // Moves `from` to `to`, never replacing anything there (EEXIST).
    virtual int renameExclusive(const std::string& /*from*/, const std::string& /*to*/) const { return ENOTSUP; }
    // Removes one entry that is not a folder.
    virtual int unlink(const std::string& /*path*/) const { return ENOTSUP; }
    // An attribute of `path` itself, never following a final link: at most
    // `maxBytes` of it (ERANGE when it is longer).
    virtual std::optional<std::string> attributeNoFollow(const std::string& /*path*/, std::string_view /*name*/,
                                                         std::size_t /*maxBytes*/, int* error) const {
        if (error) *error = ENOTSUP;
        return std::nullopt;
    }
    virtual int setAttributeNoFollow(const std::string& /*path*/, std::string_view /*name*/,
                                     std::string_view /*value*/) const {
        return ENOTSUP;
    }
    // The bytes of the volume holding `path` that the process may still
    // write; absent when they cannot be learnt.
    virtual std::optional<std::int64_t> freeSpace(const std::string& /*path*/) const { return std::nullopt; }
    // Sets the access and modification times of `path` itself, never
    // following a final link (utimensat, AT_SYMLINK_NOFOLLOW).
    virtual int setTimesNoFollow(const std::string& /*path*/, UnixTimestamp /*accessed*/,
                                 UnixTimestamp /*modified*/) const {
        return ENOTSUP;
    }

    // Calls relative to an open folder, for a rewrite: a folder swapped for
    // a link after it was opened cannot redirect them. `name` is one entry
    // of the folder (EINVAL for an empty name, ".", ".." or one holding a
    // "/"); no call follows a link at `name`.
    //
    // The folder at `path`, opened without following a final link; a
    // store that presents only part of a file system refuses a folder
    // outside it.
    virtual std::optional<DirectoryHandle> openFolder(const std::string& /*path*/, int* error) const {
        if (error) *error = ENOTSUP;
        return std::nullopt;
    }
    // As openForReading, statNoFollow, createExclusive, swap,
    // renameExclusive and unlink, for entries of `folder`.
    virtual std::unique_ptr<File> openForReadingAt(const DirectoryHandle& /*folder*/, std::string_view /*name*/,
                                                   int* error) const {
        if (error) *error = ENOTSUP;
        return nullptr;
    }
    virtual std::optional<FileStatus> statAt(const DirectoryHandle& /*folder*/, std::string_view /*name*/,
                                             int* error) const {
        if (error) *error = ENOTSUP;
        return std::nullopt;
    }
    virtual std::unique_ptr<File> createExclusiveAt(const DirectoryHandle& /*folder*/, std::string_view /*name*/,
                                                    int* error) const {
        if (error) *error = ENOTSUP;
        return nullptr;
    }
    virtual int swapAt(const DirectoryHandle& /*folder*/, std::string_view /*first*/,
                       std::string_view /*second*/) const {
        return ENOTSUP;
    }
    virtual int renameExclusiveAt(const DirectoryHandle& /*folder*/, std::string_view /*from*/,
                                  std::string_view /*to*/) const {
        return ENOTSUP;
    }
    virtual int unlinkAt(const DirectoryHandle& /*folder*/, std::string_view /*name*/) const { return ENOTSUP; }
    // Makes the writes of every file in `files`, all on one volume, durable
    // before anything written later, as barrier() does for each, but
    // together. One errno (or 0) per file, in their order. By default each
    // file's own barrier().
    virtual std::vector<int> barrier(const std::vector<File*>& files) const {
        std::vector<int> errors;
        errors.reserve(files.size());
        for (File* file : files) errors.push_back(file->barrier());
        return errors;
    }

    // Whether `name` can stand for one entry of a folder.
    static bool isEntryName(std::string_view name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
    }

    // The running system's files.
    static const CompressedFileStore& system();
};

}  // namespace dravik

#pragma once

// One file written and read around the page cache, so that the transfers
// reach the drive (a speed test's file), and the few path calls made around
// it. Linux: O_DIRECT, set after the file is created; where the file system
// refuses it (EINVAL, as tmpfs does, or a transfer refused with EINVAL under
// it), the file falls back to buffered transfers and drops its pages from
// the cache after each flush and after each read, so later reads still reach
// the drive.
//
// Threads: one open file is used by one thread at a time; the path calls
// are safe from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace dravik {

class UncachedFile {
public:
    // The outcome of one positioned transfer: the bytes moved (0 or more),
    // or -1 with the errno in `error`; when no byte moved, `error` holds
    // errno as the call left it (0 when it set none). Partial transfers and
    // EINTR reach the caller as they are.
    struct Transfer {
        std::int64_t bytes = 0;
        int error = 0;
    };

    virtual ~UncachedFile() = default;  // closes the descriptor

    // Device and inode of the open file (fstat); nothing when fstat fails.
    virtual std::optional<FileStatus> status() = 0;
    virtual Transfer write(const void* data, std::size_t size, std::int64_t offset) = 0;
    virtual Transfer read(void* data, std::size_t size, std::int64_t offset) = 0;
    // Bytes an unprivileged process may still write on the file's file
    // system (fstatvfs: f_bavail × f_frsize); nothing when that fails.
    virtual std::optional<std::int64_t> availableBytes() = 0;
    // Flushes the file's data to the drive (fsync); 0, or the errno.
    virtual int flush() = 0;
};

class UncachedFileSystem {
public:
    struct Created {
        std::unique_ptr<UncachedFile> file;  // null on failure
        int error = 0;
    };

    virtual ~UncachedFileSystem() = default;

    // Creates `path` exclusively (O_RDWR|O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC,
    // mode 0600).
    virtual Created create(const std::string& path) = 0;
    // lstat of `path`; nothing on failure, with the errno in `error`.
    virtual std::optional<FileStatus> status(const std::string& path, int& error) = 0;
    // 0, or the errno of the failed unlink.
    virtual int unlink(const std::string& path) = 0;
    // The process's real user id.
    virtual std::uint32_t userID() = 0;

    static UncachedFileSystem& system();
};

}  // namespace dravik

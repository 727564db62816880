#pragma once

// Raw I/O on a disk device or a disk image file: one system call per method.
// Every method returns 0 or the errno of its call and never throws, and none
// retries: the loops over interrupted calls and short transfers, and the
// sentences shown to the person, belong to the caller (the sector store).
//
// Threads: one object may serve any number of threads; a descriptor is used
// by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik {

class BlockIO {
public:
    // What fstat tells of an open descriptor.
    struct Status {
        bool isDevice = false;   // a block or character device; anything else is read as an image file
        std::uint64_t size = 0;  // bytes of a regular file; 0 for anything else
    };

    struct Geometry {
        std::uint32_t sectorSize = 0;  // 0 is passed on as it comes; the caller refuses it
        std::uint64_t sectorCount = 0;
    };

    virtual ~BlockIO() = default;

    // open(2) read-write or read-only, close-on-exec and nothing else (a
    // device is often reached through a link, so links are followed).
    virtual int open(const std::string& path, bool writable, int& descriptor) = 0;
    // Takes over a descriptor opened elsewhere (an authorised open of a
    // device): marks it close-on-exec, so that no child process inherits it.
    virtual int adopt(int descriptor) = 0;
    virtual int fstat(int descriptor, Status& status) = 0;
    // A block device: its logical sector size (BLKSSZGET) and its size in
    // bytes (BLKGETSIZE64) ÷ that. Anything else: `imageSectorSize` and the
    // file size ÷ that (a trailing partial sector is not counted).
    virtual int geometry(int descriptor, const Status& status, std::uint32_t imageSectorSize, Geometry& geometry) = 0;
    // One pread(2) or pwrite(2) of at most `size` bytes at `offset`;
    // `transferred` is what moved (0 at the end of a file). EINTR comes back
    // as any other errno.
    virtual int readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset,
                       std::size_t& transferred) = 0;
    virtual int writeAt(int descriptor, const void* buffer, std::size_t size, std::uint64_t offset,
                        std::size_t& transferred) = 0;
    // fsync(2). On a block device the kernel then also flushes the drive's
    // own write cache, and on a file the file system passes the flush on to
    // its device, so this one call is the whole durability step.
    virtual int fsync(int descriptor) = 0;
    // close(2), once: the descriptor is gone afterwards whatever it returns.
    virtual int close(int descriptor) = 0;

    // The Linux calls.
    static BlockIO& system();
};

}  // namespace dravik

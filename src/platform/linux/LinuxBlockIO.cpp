/*
 * Gives block devices and image files one interface over the POSIX calls, returning 0 or an error
 * code and handing results back through reference parameters. A descriptor comes from open, or
 * from elsewhere through adopt; the status filled in by fstat then tells geometry whether to ask
 * the device or to compute from the file size. The object holds no state, so one shared instance
 * serves all callers.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/BlockIO.h"
#include "platform/FaultInjection.h"

namespace dravik {
namespace {

class LinuxBlockIO final : public BlockIO {
public:
    int open(const std::string& path, bool writable, int& descriptor) override {
        descriptor = -1;
        // Asked before the real open, so an injected failure leaves no descriptor behind and the
        // caller sees -1.
        if (int injected = fault::check(fault::Operation::open, path)) return injected;
        const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return errno;
        descriptor = fd;
        return 0;
    }

    int adopt(int descriptor) override {
        const int flags = ::fcntl(descriptor, F_GETFD);
        if (flags < 0) return errno;
        // The other descriptor flags are kept, and the second call is skipped when close-on-exec
        // is already set.
        if ((flags & FD_CLOEXEC) == 0 && ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) return errno;
        return 0;
    }

    int fstat(int descriptor, Status& status) override {
        struct stat st {};
        if (::fstat(descriptor, &st) != 0) return errno;
        status.isDevice = S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode);
        // Size is reported for regular files only; a device gets 0 here and its real size from
        // geometry.
        status.size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        return 0;
    }

    int geometry(int descriptor, const Status& status, std::uint32_t imageSectorSize, Geometry& geometry) override {
        geometry = {};
        if (!status.isDevice) {
            if (imageSectorSize == 0) return EINVAL;
            geometry.sectorSize = imageSectorSize;
            // Rounds down: an image of 10000 bytes with 512-byte sectors has 19 sectors, and its
            // last 272 bytes belong to none.
            geometry.sectorCount = status.size / imageSectorSize;
            return 0;
        }
        int sectorSize = 0;
        if (::ioctl(descriptor, BLKSSZGET, &sectorSize) != 0) return errno;
        // Must be 64 bits wide, as BLKGETSIZE64 writes a 64-bit byte count through the pointer.
        std::uint64_t bytes = 0;
        if (::ioctl(descriptor, BLKGETSIZE64, &bytes) != 0) return errno;
        if (sectorSize <= 0) return 0;  // size 0 stays 0: the caller refuses it
        geometry.sectorSize = static_cast<std::uint32_t>(sectorSize);
        geometry.sectorCount = bytes / geometry.sectorSize;
        return 0;
    }

    int readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset,
               std::size_t& transferred) override {
        transferred = 0;
        // off_t is signed, so a larger offset would turn negative in the cast below.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
        // One call, no loop: fewer bytes than asked, or 0 at the end, still returns success, so
        // callers must look at `transferred`. An interrupted call comes back as EINTR.
        const ssize_t n = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (n < 0) return errno;
        transferred = static_cast<std::size_t>(n);
        return 0;
    }

    int writeAt(int descriptor, const void* buffer, std::size_t size, std::uint64_t offset,
                std::size_t& transferred) override {
        transferred = 0;
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
        const ssize_t n = ::pwrite(descriptor, buffer, size, static_cast<off_t>(offset));
        if (n < 0) return errno;
        // A short write also counts as success; the rest is left to the caller.
        transferred = static_cast<std::size_t>(n);
        return 0;
    }

    int fsync(int descriptor) override { return ::fsync(descriptor) == 0 ? 0 : errno; }

    // Linux frees the descriptor even when close reports EINTR, so it is
    // never retried.
    int close(int descriptor) override { return ::close(descriptor) == 0 ? 0 : errno; }
};

}  // namespace

BlockIO& BlockIO::system() {
    static LinuxBlockIO io;
    return io;
}

}  // namespace dravik

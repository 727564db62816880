#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/UncachedFile.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

class LinuxUncachedFile final : public UncachedFile {
public:
    explicit LinuxUncachedFile(Fd fd) : m_fd(std::move(fd)) {
        const int flags = fcntl(m_fd.get(), F_GETFL);
        // Without O_DIRECT (EINVAL: the file system has no direct I/O) the
        // file is buffered, and the cache is dropped instead.
        m_direct = flags >= 0 && fcntl(m_fd.get(), F_SETFL, flags | O_DIRECT) == 0;
    }

    std::optional<FileStatus> status() override {
        struct stat st {};
        if (fstat(m_fd.get(), &st) != 0) return std::nullopt;
        FileStatus status;
        status.device = st.st_dev;
        status.inode = st.st_ino;
        status.type = S_ISREG(st.st_mode) ? FileType::regular : FileType::unknown;
        status.linkCount = st.st_nlink;
        status.owner = st.st_uid;
        status.size = st.st_size;
        return status;
    }

    Transfer write(const void* data, std::size_t size, std::int64_t offset) override {
        for (;;) {
            errno = 0;
            const ssize_t n = pwrite(m_fd.get(), data, size, offset);
            if (n > 0) return {n, 0};
            if (n == 0) return {0, errno};
            if (errno == EINVAL && m_direct && dropDirect()) continue;
            return {-1, errno};
        }
    }

    Transfer read(void* data, std::size_t size, std::int64_t offset) override {
        for (;;) {
            errno = 0;
            const ssize_t n = pread(m_fd.get(), data, size, offset);
            if (n >= 0) {
                // Buffered, the chunk just read leaves the cache, so the next
                // pass over it reads the drive again.
                if (!m_direct && n > 0) posix_fadvise(m_fd.get(), offset, n, POSIX_FADV_DONTNEED);
                return {n, n == 0 ? errno : 0};
            }
            if (errno == EINVAL && m_direct && dropDirect()) continue;
            return {-1, errno};
        }
    }

    std::optional<std::int64_t> availableBytes() override {
        struct statvfs sv {};
        if (fstatvfs(m_fd.get(), &sv) != 0) return std::nullopt;
        const auto blocks = static_cast<std::uint64_t>(sv.f_bavail);
        const auto size = static_cast<std::uint64_t>(sv.f_frsize);
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (size != 0 && blocks > kMax / size) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(blocks * size);
    }

    int flush() override {
        if (fsync(m_fd.get()) != 0) return errno;
        // Written pages are clean now, so dropping them empties the cache of
        // this file: the reads that follow reach the drive.
        if (!m_direct) posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_DONTNEED);
        return 0;
    }

private:
    // A transfer refused under O_DIRECT (alignment the file system wants
    // and this one lacks) goes on buffered; false when the flag stays.
    bool dropDirect() {
        const int flags = fcntl(m_fd.get(), F_GETFL);
        if (flags < 0 || fcntl(m_fd.get(), F_SETFL, flags & ~O_DIRECT) != 0) return false;
        m_direct = false;
        posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_DONTNEED);
        return true;
    }

    Fd m_fd;
    bool m_direct = false;
};

class LinuxUncachedFileSystem final : public UncachedFileSystem {
public:
    Created create(const std::string& path) override {
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return {nullptr, errno};
        return {std::make_unique<LinuxUncachedFile>(std::move(fd)), 0};
    }

    std::optional<FileStatus> status(const std::string& path, int& error) override {
        error = 0;
        return statNoFollow(path, &error);
    }

    int unlink(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    std::uint32_t userID() override { return getuid(); }
};

}  // namespace

UncachedFileSystem& UncachedFileSystem::system() {
    static LinuxUncachedFileSystem fileSystem;
    return fileSystem;
}

}  // namespace dravik

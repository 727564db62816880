#include "platform/linux/LinuxFileStore.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FaultInjection.h"
#include "platform/linux/Fd.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

class LinuxStoreFile final : public CompressedFileStore::File {
public:
    LinuxStoreFile(Fd fd, std::string path) : m_fd(std::move(fd)), m_path(std::move(path)) {}

    std::optional<FileStatus> status(int* error) override {
        FileStatus s;
        if (int e = statxWithFaults(m_fd.get(), "", AT_EMPTY_PATH, m_path, s)) {
            if (error) *error = e;
            return std::nullopt;
        }
        return s;
    }

    long read(void* buffer, std::size_t size, std::int64_t offset, int* error) override {
        if (int injected = fault::check(fault::Operation::read, m_path)) {
            if (error) *error = injected;
            return -1;
        }
        // Caching off means leaving the cache as it was: pages someone else
        // had cached are served and kept, only the pages this read brings in
        // are dropped again.
        std::size_t cached = 0;
        if (m_noCache) cached = readCached(buffer, size, offset);
        if (cached == size) return static_cast<long>(cached);
        const auto rest = static_cast<char*>(buffer) + cached;
        const auto restOffset = static_cast<off_t>(offset) + static_cast<off_t>(cached);
        ssize_t n;
        do {
            n = ::pread(m_fd.get(), rest, size - cached, restOffset);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (cached > 0) return static_cast<long>(cached);
            if (error) *error = errno;
            return -1;
        }
        // A hint, so a refusal changes nothing.
        if (m_noCache && n > 0) ::posix_fadvise(m_fd.get(), restOffset, n, POSIX_FADV_DONTNEED);
        return static_cast<long>(cached) + static_cast<long>(n);
    }

    // No read-ahead either: it would fill the cache past what is sampled.
    void noCache() override {
        m_noCache = true;
        ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_RANDOM);
    }

    std::optional<std::size_t> attributeSize(std::string_view name, int* error) override {
        if (int injected = fault::check(fault::Operation::other, m_path)) {
            if (error) *error = injected;
            return std::nullopt;
        }
        const std::string userName = "user." + std::string(name);
        const ssize_t size = ::fgetxattr(m_fd.get(), userName.c_str(), nullptr, 0);
        if (size < 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        return static_cast<std::size_t>(size);
    }

private:
    // The bytes at `offset` the page cache already holds, read without any
    // I/O; 0 when none are cached or the file system cannot tell.
    std::size_t readCached(void* buffer, std::size_t size, std::int64_t offset) {
        iovec part{buffer, size};
        ssize_t n;
        do {
            n = ::preadv2(m_fd.get(), &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    Fd m_fd;
    std::string m_path;  // names the file to the fault seam
    bool m_noCache = false;
};

}  // namespace

const DirectorySource& LinuxFileStore::directories() const { return DirectorySource::system(); }

std::unique_ptr<CompressedFileStore::File> LinuxFileStore::openForReading(const std::string& path, int* error) const {
    if (int injected = fault::check(fault::Operation::open, path)) {
        if (error) *error = injected;
        return nullptr;
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::make_unique<LinuxStoreFile>(std::move(fd), path);
}

std::optional<FileStatus> LinuxFileStore::statNoFollow(const std::string& path, int* error) const {
    return dravik::statNoFollow(path, error);
}

int LinuxFileStore::writeAccess(const std::string& path) const {
    if (int injected = fault::check(fault::Operation::other, path)) return injected;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::uint32_t LinuxFileStore::currentUserID() const { return static_cast<std::uint32_t>(::getuid()); }

const CompressedFileStore& CompressedFileStore::system() {
    static const LinuxFileStore store;
    return store;
}

}  // namespace dravik

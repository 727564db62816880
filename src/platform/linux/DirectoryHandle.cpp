#include "platform/DirectoryHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/FaultInjection.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

constexpr std::size_t kListingBuffer = 256 * 1024;
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

FileType typeFromDirent(unsigned char t) {
    switch (t) {
        case DT_REG: return FileType::regular;
        case DT_DIR: return FileType::directory;
        case DT_LNK: return FileType::symbolicLink;
        case DT_FIFO: return FileType::fifo;
        case DT_SOCK: return FileType::socket;
        case DT_BLK: return FileType::blockDevice;
        case DT_CHR: return FileType::characterDevice;
        default: return FileType::unknown;
    }
}

}  // namespace

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<DirectoryHandle> DirectoryHandle::open(const std::string& path, int* error) {
    if (int injected = fault::check(fault::Operation::open, path)) {
        if (error) *error = injected;
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return DirectoryHandle(fd, path);
}

std::optional<DirectoryHandle> DirectoryHandle::openAt(const DirectoryHandle& parent, std::string_view name, int* error) {
    std::string full = parent.childPath(name);
    if (int injected = fault::check(fault::Operation::open, full)) {
        if (error) *error = injected;
        return std::nullopt;
    }
    std::string n(name);
    int fd = ::openat(parent.m_fd, n.c_str(), kOpenFlags);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return DirectoryHandle(fd, std::move(full));
}

std::string DirectoryHandle::childPath(std::string_view name) const {
    std::string full = m_path;
    if (full.empty() || full.back() != '/') full += '/';
    full.append(name);
    return full;
}

std::optional<FileStatus> DirectoryHandle::status(int* error) const {
    FileStatus s;
    if (int e = statxWithFaults(m_fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, m_path, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

std::optional<FileStatus> DirectoryHandle::statAt(std::string_view name, int* error) const {
    FileStatus s;
    std::string n(name);
    std::string full = fault::current() ? childPath(name) : std::string();
    if (int e = statxWithFaults(m_fd, n.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, full, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

int DirectoryHandle::readEntries(std::vector<char>& buffer, const std::function<bool(const Entry&)>& body) const {
    if (int injected = fault::check(fault::Operation::list, m_path)) return injected;
    if (buffer.size() < kListingBuffer) buffer.resize(kListingBuffer);
    if (::lseek(m_fd, 0, SEEK_SET) < 0) return errno;
    for (;;) {
        long n = ::syscall(SYS_getdents64, m_fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        for (long offset = 0; offset < n;) {
            auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
            if (d->d_reclen == 0 || offset + d->d_reclen > n) return EIO;  // a damaged record
            offset += d->d_reclen;
            std::string_view name(d->d_name, ::strnlen(d->d_name, d->d_reclen - offsetof(LinuxDirent64, d_name)));
            if (name.empty() || name == "." || name == "..") continue;
            if (!body(Entry{name, typeFromDirent(d->d_type), static_cast<std::uint64_t>(d->d_ino)})) return 0;
        }
    }
}

}  // namespace dravik

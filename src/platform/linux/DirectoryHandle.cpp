/*
 * Opens, examines and lists directories through a descriptor, so work on a handle stays with the
 * directory that was opened even if its path is renamed. The stored path serves to build child
 * paths and to match injected faults. Opening and status calls report failure as an empty optional
 * plus an optional errno value, while readEntries returns the errno value itself. A listing flows
 * from readBatch, which fills the caller's buffer, through entryAt, which decodes one record, to
 * the callback.
 */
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
// O_NOFOLLOW refuses a link as the last path component, so a walk can't be led out of its tree by
// a linked folder. Links in earlier components are still followed.
constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Mirrors the record layout of getdents64. Records vary in length, and d_reclen tells where the
// next begins.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Some file systems report DT_UNKNOWN for everything, so a caller must be ready for unknown and
// ask for the status instead.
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

// The source is left with -1, which the destructor skips, so the descriptor has one owner and is
// closed once.
DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is about to keep.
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
    // The name is resolved against the parent's descriptor, not its path. An absolute name would
    // ignore the parent.
    int fd = ::openat(parent.m_fd, n.c_str(), kOpenFlags);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return DirectoryHandle(fd, std::move(full));
}

std::string DirectoryHandle::childPath(std::string_view name) const {
    std::string full = m_path;
    // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
    if (full.empty() || full.back() != '/') full += '/';
    full.append(name);
    return full;
}

std::optional<FileStatus> DirectoryHandle::status(int* error) const {
    FileStatus s;
    // The empty name with AT_EMPTY_PATH asks about the descriptor itself, so the path isn't looked
    // up again.
    if (int e = statxWithFaults(m_fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, m_path, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

std::optional<FileStatus> DirectoryHandle::statAt(std::string_view name, int* error) const {
    const std::string n(name);
    return statAtListed(n, error);
}

// Passes the view's data on as a C string, so a NUL must follow the name, as it does for names
// from entryAt. Use statAt for other views: it makes a terminated copy.
std::optional<FileStatus> DirectoryHandle::statAtListed(std::string_view listedName, int* error) const {
    FileStatus s;
    std::string full = fault::current() ? childPath(listedName) : std::string();
    if (int e = statxWithFaults(m_fd, listedName.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, full, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

int DirectoryHandle::readEntries(std::vector<char>& buffer, const std::function<bool(const Entry&)>& body) const {
    if (int injected = fault::check(fault::Operation::list, m_path)) return injected;
    // The buffer only grows, so a caller can reuse it across directories. Entry names point into
    // it and are overwritten by the next batch: the callback must copy what it keeps.
    if (buffer.size() < kListingBuffer) buffer.resize(kListingBuffer);
    // Starts each listing from the beginning. The position belongs to the descriptor, so two
    // listings of one handle must not overlap.
    if (::lseek(m_fd, 0, SEEK_SET) < 0) return errno;
    for (;;) {
        long n = readBatch(buffer.data(), buffer.size());
        if (n < 0) return static_cast<int>(-n);
        if (n == 0) return 0;
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(n);) {
            Entry entry{};
            std::size_t length = 0;
            if (!entryAt(buffer.data(), static_cast<std::size_t>(n), offset, entry, length)) return EIO;
            offset += length;
            if (entry.name == "." || entry.name == "..") continue;
            // A stop by the callback returns 0, just like a complete listing.
            if (!body(entry)) return 0;
        }
    }
}

long DirectoryHandle::readBatch(char* buffer, std::size_t size) const {
    for (;;) {
        long n = ::syscall(SYS_getdents64, m_fd, buffer, size);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

bool DirectoryHandle::entryAt(const char* filled, std::size_t filledBytes, std::size_t offset, Entry& out,
                              std::size_t& recordLength) {
    constexpr std::size_t kHeader = offsetof(LinuxDirent64, d_name);
    // The offset is compared first so that the unsigned subtraction can't wrap. With 100 bytes
    // filled and offset 90, the 10 left can't hold the 19-byte header.
    if (offset > filledBytes || filledBytes - offset < kHeader) return false;
    // The record may sit at any offset of a caller's buffer: copy the header
    // out instead of reading it in place.
    LinuxDirent64 header;
    std::memcpy(&header, filled + offset, kHeader);
    if (header.d_reclen <= kHeader || header.d_reclen > filledBytes - offset) return false;
    const char* name = filled + offset + kHeader;
    // The rest of the record is the name, its NUL and padding: a 24-byte record leaves 5 bytes, in
    // which "ab" has length 2.
    std::size_t nameLength = ::strnlen(name, header.d_reclen - kHeader);
    if (nameLength == 0 || nameLength == header.d_reclen - kHeader) return false;  // empty or unterminated
    out.name = std::string_view(name, nameLength);
    out.typeHint = typeFromDirent(header.d_type);
    out.inode = static_cast<std::uint64_t>(header.d_ino);
    recordLength = header.d_reclen;
    return true;
}

}  // namespace dravik

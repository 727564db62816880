/*
 * Turns statx and stat results into FileStatus and builds path queries, whole-file reads, folder
 * creation, renames and removals on system calls. The statx, read, create, rename and remove calls
 * are preceded by fault::check, so an injected error takes the same way out as a real errno.
 * Queries and reads report failure by an empty result or false, changes by throwing
 * std::system_error. Both file readers share one template, and FileBytes keeps one released block
 * per thread so that reading many files in turn needs fewer allocations.
 */
#include "platform/FileSystem.h"
#include "platform/PathExistence.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/FaultInjection.h"
#include "platform/FileFlags.h"
#include "platform/Memory.h"
#include "platform/linux/Fd.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

// Block counts are in units of 512 bytes whatever the file system's own block size, so 8 blocks
// give 4096. A count above INT64_MAX / 512 gives INT64_MAX instead of overflowing.
std::int64_t allocatedBytes(std::uint64_t blocks) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return blocks > kMax / 512 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(blocks * 512);
}

}  // namespace

FileType fileTypeFromMode(std::uint32_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG: return FileType::regular;
        case S_IFDIR: return FileType::directory;
        case S_IFLNK: return FileType::symbolicLink;
        case S_IFIFO: return FileType::fifo;
        case S_IFSOCK: return FileType::socket;
        case S_IFBLK: return FileType::blockDevice;
        case S_IFCHR: return FileType::characterDevice;
        default: return FileType::unknown;
    }
}

// The part that fileStatusFromStatx builds on; size, times, owner and permission bits keep their
// defaults here.
FileStatus walkStatusFromStatx(const struct statx& st) {
    FileStatus s;
    s.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    s.inode = st.stx_ino;
    s.type = fileTypeFromMode(st.stx_mode);
    s.linkCount = st.stx_nlink;
    // stx_mask tells which fields were really filled, so an unknown block count can be told from a
    // file that has 0 blocks.
    s.allocatedSizeKnown = (st.stx_mask & STATX_BLOCKS) != 0;
    s.allocatedSize = s.allocatedSizeKnown ? allocatedBytes(st.stx_blocks) : 0;
    // The attribute counts only when stx_attributes_mask says it is supported; otherwise a clear
    // bit would tell nothing, and the answer is false.
    s.isMountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    s.mountID = (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : 0;
    s.flags = ((st.stx_attributes & STATX_ATTR_IMMUTABLE) ? FileFlag::userImmutable : 0) |
              ((st.stx_attributes & STATX_ATTR_APPEND) ? FileFlag::userAppend : 0) |
              ((st.stx_attributes & STATX_ATTR_NODUMP) ? FileFlag::userNoDump : 0) |
              // Btrfs sets it on a file that carries the compression property.
              ((st.stx_attributes & STATX_ATTR_COMPRESSED) ? FileFlag::userCompressed : 0);
    return s;
}

FileStatus fileStatusFromStatx(const struct statx& st) {
    FileStatus s = walkStatusFromStatx(st);
    s.mode = st.stx_mode & 07777;
    s.owner = st.stx_uid;
    // A size past INT64_MAX is capped, as the cast would make it negative.
    s.size = st.stx_size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(st.stx_size);
    s.modified = Date::fromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    s.changed = Date::fromUnix(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    s.immutableOrAppendOnly = (st.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
    s.modifiedTime = {st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec};
    s.changedTime = {st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec};
    s.accessedTime = {st.stx_atime.tv_sec, st.stx_atime.tv_nsec};
    s.group = st.stx_gid;
    s.rawMode = st.stx_mode;
    if (st.stx_mask & STATX_BTIME) s.birthTime = UnixTimestamp{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
    return s;
}

// struct stat has no source for flags, mount data or birth time, so these keep FileStatus's
// defaults.
FileStatus fileStatusFromStat(const struct stat& st) {
    FileStatus s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.type = fileTypeFromMode(st.st_mode);
    s.mode = st.st_mode & 07777;
    s.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    s.owner = st.st_uid;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.allocatedSize = allocatedBytes(static_cast<std::uint64_t>(st.st_blocks));
    s.modified = Date::fromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    s.changed = Date::fromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    s.modifiedTime = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    s.changedTime = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    s.accessedTime = {st.st_atim.tv_sec, st.st_atim.tv_nsec};
    s.group = st.st_gid;
    s.rawMode = st.st_mode;
    return s;
}

// Returns 0 or an errno and writes `out` only on success. The kernel sees just dirfd and name;
// fullPath serves the fault hooks, which may also alter the finished status.
int statxWithFaults(int dirfd, const char* name, int flags, const std::string& fullPath, FileStatus& out) {
    if (int injected = fault::check(fault::Operation::stat, fullPath)) return injected;
    struct statx st {};
    if (::statx(dirfd, name, flags, kStatxMask, &st) != 0) return errno;
    out = fileStatusFromStatx(st);
    fault::adjust(fullPath, out);
    return 0;
}

// Describes a link itself rather than its target, and AT_NO_AUTOMOUNT keeps the look at an
// automount point from mounting it.
std::optional<FileStatus> statNoFollow(const std::string& path, int* error) {
    FileStatus s;
    if (int e = statxWithFaults(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, path, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

std::optional<FileStatus> statFollow(const std::string& path, int* error) {
    FileStatus s;
    if (int e = statxWithFaults(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, path, s)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return s;
}

namespace {

// Reads a regular file into `Buffer` (std::string or FileBytes), straight
// into the result: sized for what fstat announced (one byte more to see a
// file that grew), a file that grows further followed in 64 KiB steps.
template <class Buffer>
std::optional<Buffer> readRegular(const std::string& path, std::size_t maxBytes, bool* truncated, int* error) {
    if (truncated) *truncated = false;
    auto failWith = [&](int e) -> std::optional<Buffer> {
        if (error) *error = e;
        return std::nullopt;
    };
    if (int injected = fault::check(fault::Operation::read, path)) return failWith(injected);
    // O_NONBLOCK lets the open of a FIFO return at once so that the type check can reject it;
    // O_NOFOLLOW makes a link as the last component fail with ELOOP.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return failWith(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failWith(errno);
    if (!S_ISREG(st.st_mode)) return failWith(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    Buffer data;
    // One byte past the limit tells a file of exactly maxBytes from a longer one: with a limit of
    // 10, want is 11, and 11 bytes read mean truncation. The largest size_t is left alone because
    // adding 1 would wrap to 0.
    const std::size_t want = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    data.reserve(std::min(want, expected + 1));
    Memory::populate(data.data(), data.capacity());
    // The capacity can exceed what was reserved, as with a reused spare block; the first read may
    // use all of it up to `want`.
    data.resize(std::min(data.capacity(), want));
    std::size_t filled = 0;
    while (filled < want) {
        // Files that announce 0 bytes, as many in /proc do, start with a small buffer and depend
        // on this growth.
        if (filled == data.size()) data.resize(std::min(want, filled + 65536));
        ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failWith(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    data.resize(filled);
    if (data.size() > maxBytes) {
        data.resize(maxBytes);
        if (truncated) *truncated = true;
    }
    return data;
}

}  // namespace

namespace {

// The memory of the last FileBytes released on this thread.
struct SpareBytes {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
};
// One slot per thread needs no lock; a block goes to the thread that destroys the FileBytes, not
// to the one that allocated it.
thread_local SpareBytes t_spareBytes;
// Larger blocks are freed, which limits what each thread holds on to at 32 MiB.
constexpr std::size_t kMostSpareBytes = std::size_t{32} << 20;

}  // namespace

// The source's size and capacity drop to 0 along with its pointer, so it never claims memory it no
// longer has.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : m_data(std::move(other.m_data)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        // The old block moves into a temporary whose destructor may keep it as the spare;
        // assigning over m_data directly would just free it.
        FileBytes released(std::move(*this));
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

// Keeps the block only if it is larger than the present spare, which it then replaces; otherwise
// m_data frees it as usual.
FileBytes::~FileBytes() {
    if (m_data && m_capacity <= kMostSpareBytes && m_capacity > t_spareBytes.capacity) {
        t_spareBytes.data = std::move(m_data);
        t_spareBytes.capacity = m_capacity;
    }
}

// Takes the thread's spare when it is large enough, with its whole capacity: a 1 MiB spare serves
// a request for 4 KiB and leaves the slot empty. Only the m_size bytes in use are copied, and the
// rest is not initialised.
void FileBytes::reserve(std::size_t bytes) {
    if (bytes <= m_capacity) return;
    std::unique_ptr<char[]> grown;
    std::size_t capacity = bytes;
    if (t_spareBytes.capacity >= bytes) {
        grown = std::move(t_spareBytes.data);
        capacity = std::exchange(t_spareBytes.capacity, 0);
    } else {
        grown.reset(new char[bytes]);
    }
    if (m_size > 0) std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
}

// Growth at least doubles the capacity, so many small steps cause few copies. Bytes gained are not
// zeroed, so the caller must write them before reading them; shrinking keeps the block.
void FileBytes::resize(std::size_t bytes) {
    if (bytes > m_capacity) reserve(std::max(bytes, m_capacity * 2));
    m_size = bytes;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* truncated, int* error) {
    return readRegular<std::string>(path, maxBytes, truncated, error);
}

std::optional<FileBytes> readRegularFileBytes(const std::string& path, std::size_t maxBytes, bool* truncated,
                                              int* error) {
    return readRegular<FileBytes>(path, maxBytes, truncated, error);
}

// Makes missing parents first by recursion: with only /a present, /a/b/c leads to /a/b and then
// /a/b/c. The stat follows links, so a link to a folder counts as a folder.
void createDirectories(const std::string& path, std::uint32_t mode) {
    if (path.empty()) throw std::system_error(ENOENT, std::generic_category(), "empty path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        throw std::system_error(ENOTDIR, std::generic_category(), path);
    }
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) createDirectories(path.substr(0, slash), mode);
    if (int injected = fault::check(fault::Operation::create, path))
        throw std::system_error(injected, std::generic_category(), path);
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), path);
    }
}

void renamePath(const std::string& from, const std::string& to) {
    if (int injected = fault::check(fault::Operation::rename, from))
        throw std::system_error(injected, std::generic_category(), from);
    if (::rename(from.c_str(), to.c_str()) != 0) throw std::system_error(errno, std::generic_category(), from);
}

void removeFile(const std::string& path) {
    if (int injected = fault::check(fault::Operation::remove, path))
        throw std::system_error(injected, std::generic_category(), path);
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), path);
    }
}

// A link whose target is missing exists here, but not for pathExistsFollowingLinks.
bool pathExistsNoFollow(const std::string& path) { return statNoFollow(path).has_value(); }

bool pathExistsFollowingLinks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Resolves the longest existing prefix and appends the missing rest unchanged: if /link points to
// /data and x is absent, /link/x/y gives /data/x/y. An empty or relative path comes back as it is.
std::optional<std::string> resolvingSymlinksInPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;
    // Walk up while the leading part is missing; the first part that exists
    // must resolve, or the answer is "unknown".
    std::string prefix = path;
    std::string rest;
    for (;;) {
        int error = 0;
        if (prefix == "/" || statNoFollow(prefix, &error)) break;
        if (error != ENOENT && error != ENOTDIR) return std::nullopt;
        auto slash = prefix.find_last_of('/');
        // Moves the last component with its slash from prefix to rest: /a/b becomes /a and /b. For
        // /a the slash is at 0, and one character is kept so that prefix ends as "/" and not
        // empty.
        rest.insert(0, prefix, slash, std::string::npos);
        prefix.erase(slash == 0 ? 1 : slash);
    }
    if (fault::check(fault::Operation::stat, prefix) != 0) return std::nullopt;
    char resolved[PATH_MAX];
    // A dangling link ends the walk above, since the link itself exists; realpath then fails and
    // the answer is unknown.
    if (::realpath(prefix.c_str(), resolved) == nullptr) return std::nullopt;
    std::string result(resolved);
    if (!rest.empty()) {
        // `rest` starts with a slash, so root's own is dropped to avoid a double one.
        if (result == "/") result.clear();
        result += rest;
    }
    return result;
}

bool isAccessible(const std::string& path, AccessModes modes) {
    int mode = (modes.read ? R_OK : 0) | (modes.write ? W_OK : 0) | (modes.execute ? X_OK : 0);
    if (fault::check(fault::Operation::other, path) != 0) return false;
    // AT_EACCESS tests the effective IDs, which real file operations use, rather than the real
    // ones. With no mode requested, only existence is tested.
    return ::faccessat(AT_FDCWD, path.c_str(), mode == 0 ? F_OK : mode, AT_EACCESS) == 0;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace dravik

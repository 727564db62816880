#include "platform/FileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/linux/Fd.h"
#include "platform/linux/StatConversion.h"

namespace dravik {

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

FileStatus fileStatusFromStat(const struct stat& st) {
    FileStatus s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.type = fileTypeFromMode(st.st_mode);
    s.mode = st.st_mode & 07777;
    s.linkCount = static_cast<std::uint64_t>(st.st_nlink);
    s.owner = st.st_uid;
    s.size = static_cast<std::int64_t>(st.st_size);
    auto blocks = static_cast<std::uint64_t>(st.st_blocks);
    s.allocatedSize = blocks > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 512)
                          ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(blocks * 512);
    s.modified = Date::fromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    s.changed = Date::fromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return s;
}

std::optional<FileStatus> statNoFollow(const std::string& path, int* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return fileStatusFromStat(st);
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, bool* truncated, int* error) {
    if (truncated) *truncated = false;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::string data;
    std::size_t want = maxBytes == std::numeric_limits<std::size_t>::max() ? maxBytes : maxBytes + 1;
    std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    data.reserve(std::min(want, expected + 1));
    char buf[65536];
    while (data.size() < want) {
        std::size_t chunk = std::min(sizeof buf, want - data.size());
        ssize_t n = ::read(fd.get(), buf, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    if (data.size() > maxBytes) {
        data.resize(maxBytes);
        if (truncated) *truncated = true;
    }
    return data;
}

void createDirectories(const std::string& path, std::uint32_t mode) {
    if (path.empty()) throw std::system_error(ENOENT, std::generic_category(), "empty path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        throw std::system_error(ENOTDIR, std::generic_category(), path);
    }
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) createDirectories(path.substr(0, slash), mode);
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), path);
    }
}

void renameExclusive(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // No exclusive rename here: a hard link is exclusive for files.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
        err = errno;
    }
    throw std::system_error(err, std::generic_category(), from + " -> " + to);
}

void removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), path);
    }
}

bool pathExistsNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace dravik

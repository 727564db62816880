#include "platform/linux/InodeMetadata.h"

#include <acl/libacl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <atomic>

#include "platform/FaultInjection.h"
#include "platform/FileFlags.h"
#include "platform/RelativeFileOperations.h"
#include "platform/linux/Fd.h"

namespace dravik {

std::vector<std::string> userAttributeNames(std::string_view list) {
    std::vector<std::string> names;
    constexpr std::string_view prefix = "user.";
    while (!list.empty()) {
        const std::size_t end = list.find('\0');
        const std::string_view name = list.substr(0, end);
        if (name.size() > prefix.size() && name.starts_with(prefix)) names.emplace_back(name.substr(prefix.size()));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return names;
}

std::uint32_t mappedFileFlags() { return FileFlag::userImmutable | FileFlag::userAppend | FileFlag::userNoDump; }

int setInodeFlags(int fd, std::uint32_t flags) {
    if (flags & ~mappedFileFlags()) return ENOTSUP;  // the compressed flag among them
    int attributes = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &attributes) != 0) {
        return flags == 0 && (errno == ENOTTY || errno == ENOTSUP) ? 0 : errno;
    }
    const int mask = FS_IMMUTABLE_FL | FS_APPEND_FL | FS_NODUMP_FL;
    const int wanted = ((flags & FileFlag::userImmutable) ? FS_IMMUTABLE_FL : 0) |
                       ((flags & FileFlag::userAppend) ? FS_APPEND_FL : 0) |
                       ((flags & FileFlag::userNoDump) ? FS_NODUMP_FL : 0);
    if ((attributes & mask) == wanted) return 0;
    attributes = (attributes & ~mask) | wanted;
    return ::ioctl(fd, FS_IOC_SETFLAGS, &attributes) == 0 ? 0 : errno;
}

int readAccessControl(int fd, std::optional<std::string>& text) {
    text.reset();
    // Most files keep none: one look spares libacl building one from the mode.
    if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP))
        return 0;
    acl_t acl = ::acl_get_fd(fd);
    if (!acl) return errno == ENOTSUP ? 0 : errno;  // no ACLs on this file system: none
    int error = 0;
    // An ACL of the owner, group and other entries only is the mode.
    if (::acl_equiv_mode(acl, nullptr) != 0) {
        if (char* written = ::acl_to_text(acl, nullptr)) {
            text = written;
            ::acl_free(written);
        } else {
            error = errno;
        }
    }
    ::acl_free(acl);
    return error;
}

int writeAccessControl(int fd, const std::string& value) {
    acl_t acl = ::acl_from_text(value.c_str());
    if (!acl) return errno ? errno : EINVAL;
    const int error = ::acl_set_fd(fd, acl) == 0 ? 0 : errno;
    ::acl_free(acl);
    return error;
}

int clearLockFlagsAt(const DirectoryHandle& dir, std::string_view name) {
    const std::string n(name);
    Fd fd(::openat(dir.descriptor(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return errno == ELOOP ? 0 : errno;  // a link: links carry no flags
    int attributes = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &attributes) != 0) return errno == ENOTTY || errno == ENOTSUP ? 0 : errno;
    if ((attributes & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0) return 0;
    attributes &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &attributes) == 0 ? 0 : errno;
}

namespace {

// listxattrat(2) arrived in Linux 6.13; older headers lack its number, which
// is the same on every architecture.
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

std::atomic<bool> gListAtMissing{false};

// The attribute names of `name` in `dir`, never following it nor any
// component: by listxattrat, else through the folder's /proc link.
std::string procPath(int dirfd, const std::string& name) {
    return "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
}

ssize_t listAttributesAt(int dirfd, const std::string& name, char* buffer, std::size_t size) {
    if (!gListAtMissing.load(std::memory_order_relaxed)) {
        const long n = ::syscall(SYS_listxattrat, dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, buffer, size);
        if (n >= 0 || errno != ENOSYS) return n;
        gListAtMissing.store(true, std::memory_order_relaxed);
    }
    return ::llistxattr(procPath(dirfd, name).c_str(), buffer, size);
}

}  // namespace

bool isAccessibleAt(const DirectoryHandle& dir, std::string_view name, bool read, bool write) {
    const std::string n(name);
    if (fault::current() && fault::check(fault::Operation::other, dir.childPath(name)) != 0) return false;
    const int mode = (read ? R_OK : 0) | (write ? W_OK : 0);
    return ::faccessat(dir.descriptor(), n.c_str(), mode == 0 ? F_OK : mode, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

std::map<std::string, std::string> userAttributesAt(const DirectoryHandle& dir, std::string_view name) {
    std::map<std::string, std::string> values;
    const std::string last(name);
    auto list =
        readGrowing([&](char* b, std::size_t n) { return listAttributesAt(dir.descriptor(), last, b, n); }, nullptr);
    if (!list || list->empty()) return values;
    // Through the folder's descriptor, so no component of a path is followed; l*xattr leaves the last name unfollowed.
    const std::string path = procPath(dir.descriptor(), last);
    for (const std::string& user : userAttributeNames(*list)) {
        const std::string full = "user." + user;
        auto value = readGrowing([&](char* b, std::size_t n) { return ::lgetxattr(path.c_str(), full.c_str(), b, n); },
                                 nullptr);
        if (value) values[full] = std::move(*value);
    }
    return values;
}

}  // namespace dravik

#pragma once

// Inode attributes (FS_IMMUTABLE_FL, FS_APPEND_FL) set with the file
// system's own ioctl, as root may: they stop even root, which chmod cannot.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace dravik::test {

// Sets `set` and clears `clear`; false when the file system refuses.
inline bool setInodeFlags(const std::string& path, int set, int clear = 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = (flags & ~clear) | set;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

inline bool setImmutable(const std::string& path, bool on) {
    return on ? setInodeFlags(path, FS_IMMUTABLE_FL) : setInodeFlags(path, 0, FS_IMMUTABLE_FL);
}

// Clears the immutable and append-only attributes of its paths when it
// goes, so the temporary tree can be removed.
class InodeFlagsGuard {
public:
    InodeFlagsGuard() = default;
    InodeFlagsGuard(const InodeFlagsGuard&) = delete;
    InodeFlagsGuard& operator=(const InodeFlagsGuard&) = delete;
    ~InodeFlagsGuard() {
        for (const auto& path : m_paths) setInodeFlags(path, 0, FS_IMMUTABLE_FL | FS_APPEND_FL);
    }
    bool set(const std::string& path, int flags) {
        m_paths.push_back(path);
        return setInodeFlags(path, flags);
    }

private:
    std::vector<std::string> m_paths;
};

}  // namespace dravik::test

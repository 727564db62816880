#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FaultInjection.h"

namespace dravik::FileLock {

int openRegular(const DirectoryHandle& dir, std::string_view name, int* error) {
    auto failWith = [&](int e) {
        if (error) *error = e;
        return -1;
    };
    if (int injected = fault::check(fault::Operation::open, dir.childPath(name))) return failWith(injected);
    std::string n(name);
    int fd = ::openat(dir.descriptor(), n.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failWith(errno);
    struct stat st {};
    int e = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (e != 0) {
        ::close(fd);
        return failWith(e);
    }
    return fd;
}

bool tryLockExclusive(int descriptor) {
    if (descriptor < 0) return false;
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void unlockAndClose(int descriptor) {
    if (descriptor < 0) return;
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
}

void close(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

}  // namespace dravik::FileLock

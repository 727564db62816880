/*
 * Opens files for reading or locking and takes exclusive flock locks without waiting. Both open
 * functions ask for an injected fault first and then pass the new descriptor through one check
 * that lets only regular files out. The caller owns the descriptor it gets and gives it up through
 * unlockAndClose or close.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FaultInjection.h"

namespace dravik::FileLock {
namespace {

// The descriptor `fd` just opened when it is a regular file; else -1 with
// the errno (EINVAL for another kind of entry) in `error`.
int regularOnly(int fd, int* error) {
    // errno is saved before another call can overwrite it; below, fstat's error is likewise kept
    // from before the close.
    int e = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        e = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
        if (e != 0) ::close(fd);
    }
    if (e == 0) return fd;
    if (error) *error = e;
    return -1;
}

}  // namespace

int openRegular(const DirectoryHandle& dir, std::string_view name, int* error) {
    auto failWith = [&](int e) {
        if (error) *error = e;
        return -1;
    };
    if (int injected = fault::check(fault::Operation::open, dir.childPath(name))) return failWith(injected);
    std::string n(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which the type check then
    // rejects.
    return regularOnly(::openat(dir.descriptor(), n.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY),
                       error);
}

int openLockFile(const std::string& path, std::uint32_t mode, int* error) {
    auto failWith = [&](int e) {
        if (error) *error = e;
        return -1;
    };
    if (int injected = fault::check(fault::Operation::open, path)) return failWith(injected);
    return regularOnly(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode)),
        error);
}

bool tryLockExclusive(int descriptor) {
    if (descriptor < 0) return false;
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
        // A signal only repeats the attempt; a lock held elsewhere gives EWOULDBLOCK and so false.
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

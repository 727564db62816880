/*
 * Keeps a per-user lock file that one holder at a time can lock exclusively. The folder is taken
 * under the runtime directory if that is a real directory of this user, else under the temporary
 * directory with the uid in its name, and is forced to mode 0700. A held lock is nullopt to the
 * caller, while a lock file that cannot be opened throws. The resulting object owns the descriptor
 * and hands it on when moved.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

bool isOwnRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Makes `path` a folder of ours with mode 0700, or refuses it.
void preparePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw PosixError(errno, path);
    struct stat st {};
    // lstat, not stat: a symbolic link already sitting at this name shows up as a link and is
    // refused with ENOTDIR.
    if (::lstat(path.c_str(), &st) != 0) throw PosixError(errno, path);
    if (!S_ISDIR(st.st_mode)) throw PosixError(ENOTDIR, path);
    if (st.st_uid != ::getuid()) throw PosixError(EPERM, path);
    // Needed even after a successful mkdir, whose mode the umask cuts: umask 0177 would leave
    // 0600.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) throw PosixError(errno, path);
}

}  // namespace

std::string InstanceLock::folder() {
    std::string path;
    if (const auto runtime = Paths::runtimeDirectory(); runtime && isOwnRealFolder(*runtime))
        path = *runtime + "/" + kFolderName;
    else
        path = Paths::temporaryDirectory() + "/" + kFolderName + "-" + std::to_string(::getuid());
    preparePrivateFolder(path);
    return path;
}

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::string& folder) {
    const std::string path = folder + "/" + kLockName;
    int error = 0;
    const int descriptor = FileLock::openLockFile(path, 0600, &error);
    if (descriptor < 0) throw PosixError(error, path);
    if (!FileLock::tryLockExclusive(descriptor)) {
        FileLock::close(descriptor);
        return std::nullopt;
    }
    return InstanceLock(folder, descriptor);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_descriptor(std::exchange(other.m_descriptor, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        m_folder = std::move(other.m_folder);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void InstanceLock::release() {
    // The member becomes -1 before the call, so a second release cannot close a descriptor number
    // reused since.
    FileLock::unlockAndClose(std::exchange(m_descriptor, -1));
}

}  // namespace dravik

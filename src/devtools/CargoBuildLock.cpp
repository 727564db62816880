/*
 * Takes Cargo's lock on profile folders without waiting and keeps it for as long as the lock
 * object lives. Opening and locking happen in one helper with three results: a locked descriptor,
 * -1 for no lock file, or nothing when the lock could not be taken.
 */
#include "devtools/CargoBuildLock.h"

#include <utility>

#include "platform/DirectoryHandle.h"
#include "platform/FileLock.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

// The locked descriptor of the profile folder `dir`'s lock file, -1 when
// there is no such regular file; nothing when another process holds it.
std::optional<int> lockedDescriptor(const std::optional<DirectoryHandle>& dir) {
    int fd = dir ? FileLock::openRegular(*dir, CargoBuildLock::lockFileName) : -1;
    if (fd >= 0 && !FileLock::tryLockExclusive(fd)) {
        // The file is open but not locked, so it is closed here; no lock object will own it.
        FileLock::close(fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace

CargoBuildLock::CargoBuildLock(CargoBuildLock&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

CargoBuildLock& CargoBuildLock::operator=(CargoBuildLock&& other) noexcept {
    if (this != &other) {
        // Lets go of the lock held so far, which would otherwise leak when the descriptor is
        // overwritten.
        release();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

CargoBuildLock::~CargoBuildLock() { release(); }

void CargoBuildLock::release() {
    // The member becomes -1 before the call, so a second release or the destructor cannot close
    // the same descriptor number again.
    FileLock::unlockAndClose(std::exchange(descriptor, -1));
}

std::optional<CargoBuildLock> CargoBuildLock::forProfile(const std::string& profileFolder) {
    auto fd = lockedDescriptor(DirectoryHandle::open(profileFolder));
    if (!fd) return std::nullopt;
    CargoBuildLock lock;
    lock.descriptor = *fd;
    return lock;
}

CargoBuildLock::Held CargoBuildLock::hold(const std::set<std::string>& profiles, const std::string& target) {
    Held held;
    auto root = DirectoryHandle::open(target);
    for (const auto& profile : profiles) {  // std::set: ascending
        if (!isPlainRelativePath(profile)) {
            held.busy.insert(profile);
            continue;
        }
        // A folder that cannot be opened gives -1, so it yields a lock without a descriptor and is
        // not listed as busy.
        auto fd = lockedDescriptor(root ? openDirectoryBeneath(*root, profile) : std::nullopt);
        if (!fd) {
            held.busy.insert(profile);
            continue;
        }
        CargoBuildLock lock;
        lock.descriptor = *fd;
        held.locks.push_back(std::move(lock));
    }
    return held;
}

}  // namespace dravik

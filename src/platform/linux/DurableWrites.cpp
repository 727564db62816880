/*
 * Opens files for syncing or appending and wraps the raw write and sync calls. A SyncedFile owns
 * its descriptor and closes it, while the free functions only borrow one. Each open, write or sync
 * first asks fault::check, and a nonzero answer is reported as the errno without making the system
 * call.
 */
#include "platform/DurableWrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FaultInjection.h"

namespace dravik {

std::optional<SyncedFile> SyncedFile::forSync(const std::string& path, int& error) {
    if (int injected = fault::check(fault::Operation::open, path)) {
        error = injected;
        return std::nullopt;
    }
    // Read-only is enough for fsync, and without O_CREAT a missing path fails with ENOENT.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return SyncedFile(fd, path);
}

std::optional<SyncedFile> SyncedFile::forAppending(const std::string& path, std::uint32_t mode, int& error) {
    if (int injected = fault::check(fault::Operation::open, path)) {
        error = injected;
        return std::nullopt;
    }
    // The mode counts only when the file is created, less the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return SyncedFile(fd, path);
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
SyncedFile::SyncedFile(SyncedFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path)) {}

SyncedFile& SyncedFile::operator=(SyncedFile&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

SyncedFile::~SyncedFile() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

long writeSome(int descriptor, const std::string& path, std::string_view bytes, int& error) {
    if (int injected = fault::check(fault::Operation::write, path)) {
        error = injected;
        return -1;
    }
    // May take fewer bytes than given: if 4096 of 10000 are written, 4096 is returned and the
    // other 5904 remain for the caller.
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) error = errno;
    return static_cast<long>(written);
}

int syncFully(int descriptor, const std::string& path) {
    if (int injected = fault::check(fault::Operation::sync, path)) return injected;
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

int syncData(int descriptor, const std::string& path) {
    if (int injected = fault::check(fault::Operation::sync, path)) return injected;
    // Skips metadata not needed to read the data back, such as the modification time.
    return ::fdatasync(descriptor) == 0 ? 0 : errno;
}

int syncFileSystem(int descriptor, const std::string& path) {
    if (int injected = fault::check(fault::Operation::sync, path)) return injected;
    // Covers the whole file system holding the descriptor, not just that file.
    return ::syncfs(descriptor) == 0 ? 0 : errno;
}

}  // namespace dravik

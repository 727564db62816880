/*
 * Creates a new folder inside a given parent, makes and reads files in it, and removes it with its
 * contents on destruction. The constructor opens the parent, makes the folder there and opens it;
 * file access then goes through the folder's descriptor and cleanup through the parent's. Failures
 * are thrown as PosixError with the path concerned. OpenFile owns a single descriptor, with -1 for
 * none.
 */
#include "platform/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"
#include "platform/RemoveTree.h"
#include "platform/linux/Fd.h"

namespace dravik {

OpenFile::OpenFile(OpenFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::optional<std::int64_t> OpenFile::size() const {
    struct stat st {};
    // A closed or moved-from file has no size, which is not the same as a size of 0.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

void OpenFile::close() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& name) : m_name(name) {
    createDirectories(parent, 0700);
    // The parent may be a link (a temporary folder often is); the folder
    // made inside it is then reached only through the open descriptor.
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw PosixError(errno, parent);
    m_parent = DirectoryHandle::adopting(fd, parent);
    // A name that exists already fails with EEXIST, so the destructor only ever removes a folder
    // that this object made.
    if (int error = makeDirectoryAt(m_parent, m_name, 0700)) throw PosixError(error, m_parent.childPath(m_name));
    int error = 0;
    auto folder = DirectoryHandle::openAt(m_parent, m_name, &error);
    if (!folder) {
        // A constructor that throws gets no destructor call, so the new folder must be removed
        // here. The errno is already held in error and survives the cleanup.
        removeTreeNoFollow(m_parent, m_name);
        throw PosixError(error, m_parent.childPath(m_name));
    }
    m_folder = std::move(*folder);
}

ScratchFolder::~ScratchFolder() {
    // The folder's own handle is given up first; the removal needs only the parent's handle and
    // the name.
    m_folder = DirectoryHandle();
    removeTreeNoFollow(m_parent, m_name);
}

OpenFile ScratchFolder::createFile(std::string_view name, std::uint32_t mode) const {
    const std::string path = m_folder.childPath(name);
    if (int injected = fault::check(fault::Operation::create, path)) throw PosixError(injected, path);
    const std::string n(name);
    // With O_EXCL a name already taken, even by a link, fails instead of being reused or
    // truncated.
    int fd = ::openat(m_folder.descriptor(), n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    if (fd < 0) throw PosixError(errno, path);
    return OpenFile(fd);
}

std::string ScratchFolder::readFile(std::string_view name, std::size_t maxBytes, bool* truncated) const {
    const std::string path = m_folder.childPath(name);
    if (int injected = fault::check(fault::Operation::read, path)) throw PosixError(injected, path);
    const std::string n(name);
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the check below then
    // refuses anything but a regular file.
    Fd file(::openat(m_folder.descriptor(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) throw PosixError(errno, path);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throw PosixError(errno, path);
    if (!S_ISREG(st.st_mode)) throw PosixError(EINVAL, path);
    std::string bytes;
    // The size is only a hint for the reservation, as the file may change meanwhile. The loop
    // below reads until the end or the limit.
    bytes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(st.st_size, static_cast<std::int64_t>(maxBytes))));
    char buffer[65536];
    bool more = false;
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PosixError(errno, path);
        }
        if (got == 0) break;
        // bytes never grows past maxBytes, so this cannot wrap. With a limit of 100000, a longer
        // file and full reads, the first adds 65536 and leaves room for 34464; the second brings
        // more, so 34464 are added and the result is marked as truncated. A file of exactly 100000
        // bytes ends with a read of 0 and is not.
        const std::size_t room = maxBytes - bytes.size();
        if (static_cast<std::size_t>(got) > room) {
            bytes.append(buffer, room);
            more = true;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (truncated) *truncated = more;
    return bytes;
}

}  // namespace dravik

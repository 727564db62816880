/*
 * Opens, lists, creates, writes and removes entries relative to an open folder, mostly without
 * following links. Paths of several components are first checked to be plain, then resolved by
 * openat2 in one call, or one component at a time where the kernel lacks it. Functions returning
 * int give 0 or an errno, and those returning a handle give nullopt and store the errno through an
 * optional pointer. Most operations ask the fault seam first, and an injected error is returned as
 * if the system call had failed.
 */
#include "platform/RelativeFileOperations.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FaultInjection.h"
#include "platform/linux/Fd.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Hands body each piece between slashes and stops at the first false. "a//b" gives "a", "" and
// "b", but "a/" gives only "a", since nothing is left after the slash. The pieces are views into
// relative.
template <class Body>
bool forEachComponent(std::string_view relative, Body body) {
    while (!relative.empty()) {
        auto slash = relative.find('/');
        if (!body(relative.substr(0, slash))) return false;
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return true;
}

std::optional<DirectoryHandle> fail(int* error, int e) {
    if (error) *error = e;
    return std::nullopt;
}

// Component by component, each opened without following a link: the same
// guarantee as openat2 for a plain path, for kernels without it.
std::optional<DirectoryHandle> openStepwise(const DirectoryHandle& root, std::string_view relative, int* error) {
    std::optional<DirectoryHandle> current;
    const DirectoryHandle* at = &root;
    bool ok = forEachComponent(relative, [&](std::string_view name) {
        // From the second component on, `at` points into current, so the next folder must be
        // opened before current is overwritten.
        auto next = DirectoryHandle::openAt(*at, name, error);
        if (!next) return false;
        current = std::move(next);
        at = &*current;
        return true;
    });
    if (!ok) return std::nullopt;
    return current;
}

// Where the kernel does not report mount ids, the device alone decides.
bool onSameMount(const DirectoryHandle& a, const DirectoryHandle& b) {
    const auto first = a.status();
    const auto second = b.status();
    // A status that cannot be read counts as another mount, so a crossing that must be refused is
    // not let through on missing information.
    if (!first || !second || first->device != second->device) return false;
    return first->mountID == 0 || second->mountID == 0 || first->mountID == second->mountID;
}

}  // namespace

// A listing that fails partway gives no names at all. Since error is written only on failure, a
// caller must set it to 0 first to tell an empty folder from a failed listing.
std::vector<std::string> entryNames(const DirectoryHandle& dir, int* error) {
    std::vector<std::string> names;
    // Reused: a fresh 256 KiB buffer per folder would cost more than the listing.
    thread_local std::vector<char> buffer;
    int e = dir.readEntries(buffer, [&](const DirectoryHandle::Entry& entry) {
        names.emplace_back(entry.name);
        return true;
    });
    if (e != 0) {
        names.clear();
        if (error) *error = e;
    }
    return names;
}

bool isDirectoryAt(const DirectoryHandle& dir, std::string_view name) {
    // A look that fails, for a missing entry or for another reason, answers false.
    auto status = dir.statAt(name);
    return status && status->type == FileType::directory;
}

bool isPlainRelativePath(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    if (relative.find('\0') != std::string_view::npos) return false;
    // A trailing slash needs its own test because forEachComponent shows no empty piece for it.
    // "a/b" passes, while "a/../b", "a//b" and "a/" are refused.
    return forEachComponent(relative, [](std::string_view c) { return !c.empty() && c != "." && c != ".."; }) &&
           relative.back() != '/';
}

std::optional<DirectoryHandle> openDirectoryBeneath(const DirectoryHandle& root, std::string_view relative,
                                                    int* error, MountCrossing mounts) {
    if (relative.empty()) {
        if (int injected = fault::check(fault::Operation::open, root.path())) return fail(error, injected);
        // An empty path means the root itself. Opening "." gives a new descriptor, so the returned
        // handle does not share the root's.
        int fd = ::openat(root.descriptor(), ".", kDirectoryFlags);
        if (fd < 0) return fail(error, errno);
        return DirectoryHandle::adopting(fd, root.path());
    }
    if (!isPlainRelativePath(relative)) return fail(error, EINVAL);
    std::string full = root.childPath(relative);
    if (int injected = fault::check(fault::Operation::open, full)) return fail(error, injected);
    // relative need not end in a zero byte, which the system call needs.
    std::string path(relative);
    struct open_how how {};
    // O_NOFOLLOW would cover only the last component; RESOLVE_NO_SYMLINKS refuses a link in any of
    // them.
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    if (mounts == MountCrossing::refused) how.resolve |= RESOLVE_NO_XDEV;
    long fd = ::syscall(SYS_openat2, root.descriptor(), path.c_str(), &how, sizeof how);
    if (fd >= 0) return DirectoryHandle::adopting(static_cast<int>(fd), std::move(full));
    int e = errno;
    // Only a kernel without openat2 leads to the stepwise way. Other errors, such as ELOOP for a
    // link or EXDEV for a refused mount crossing, are the answer itself and must not be tried
    // again by other means.
    if (e != ENOSYS) return fail(error, e);
    auto opened = openStepwise(root, relative, error);
    // openStepwise has no counterpart to RESOLVE_NO_XDEV, so the folder reached is compared with
    // the root afterwards, and EXDEV matches what openat2 would report.
    if (opened && mounts == MountCrossing::refused && !onSameMount(root, *opened)) return fail(error, EXDEV);
    return opened;
}

// Opens each component and creates it only when it is missing. For "a/b/c" with "a" present, "a"
// is opened as it is, then "b" and "c" are made with mode and opened. Folders made before a
// failure stay.
std::optional<DirectoryHandle> makeDirectoriesBeneath(const DirectoryHandle& root, std::string_view relative,
                                                      std::uint32_t mode, int* error) {
    if (relative.empty()) return openDirectoryBeneath(root, relative, error);
    if (!isPlainRelativePath(relative)) return fail(error, EINVAL);
    std::optional<DirectoryHandle> current;
    const DirectoryHandle* at = &root;
    bool ok = forEachComponent(relative, [&](std::string_view name) {
        int e = 0;
        auto next = DirectoryHandle::openAt(*at, name, &e);
        if (!next && e == ENOENT) {
            e = makeDirectoryAt(*at, name, mode);
            // EEXIST means another process made the entry between the open and the create. Opening
            // it again settles whether it is a folder that can be used, and replaces e if not.
            if (e == 0 || e == EEXIST) next = DirectoryHandle::openAt(*at, name, &e);
        }
        if (!next) {
            if (error) *error = e;
            return false;
        }
        current = std::move(next);
        at = &*current;
        return true;
    });
    if (!ok) return std::nullopt;
    return current;
}

int makeDirectoryAt(const DirectoryHandle& dir, std::string_view name, std::uint32_t mode) {
    std::string n(name);
    if (int injected = fault::check(fault::Operation::create, dir.childPath(name))) return injected;
    // The process umask still takes its bits away from mode.
    return ::mkdirat(dir.descriptor(), n.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int removeFileAt(const DirectoryHandle& dir, std::string_view name) {
    std::string n(name);
    if (int injected = fault::check(fault::Operation::remove, dir.childPath(name))) return injected;
    // Without AT_REMOVEDIR a folder is refused with EISDIR, and a link is removed itself rather
    // than its target.
    return ::unlinkat(dir.descriptor(), n.c_str(), 0) == 0 ? 0 : errno;
}

int removeDirectoryAt(const DirectoryHandle& dir, std::string_view name) {
    std::string n(name);
    if (int injected = fault::check(fault::Operation::remove, dir.childPath(name))) return injected;
    // Only an empty folder can go this way; one with entries gives ENOTEMPTY or EEXIST.
    return ::unlinkat(dir.descriptor(), n.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Takes a whole path, so unlike the functions above it resolves links in the leading components.
int removeEmptyDirectory(const std::string& path) {
    if (int injected = fault::check(fault::Operation::remove, path)) return injected;
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int writeFileAt(const DirectoryHandle& dir, std::string_view name, std::string_view bytes, std::uint32_t mode) {
    std::string n(name);
    if (int injected = fault::check(fault::Operation::write, dir.childPath(name))) return injected;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no reader, and O_NOFOLLOW refuses
    // a link as the last component. Whatever else opens but is not a regular file is turned away
    // by the S_ISREG test, before a byte is written.
    Fd fd(::openat(dir.descriptor(), n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   static_cast<mode_t>(mode)));
    if (!fd) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take only part of the data, so the rest is offered again. After an error the
        // file keeps what was written so far.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so the result counts. release keeps
    // the Fd from closing the same number again.
    return ::close(fd.release()) == 0 ? 0 : errno;
}

}  // namespace dravik

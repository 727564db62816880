// The one rename that never replaces anything, for open folders and for paths.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

// Where the file system refuses the exclusive flag: a file gets a second
// name by a hard link, which never replaces anything, and loses the first;
// a folder (or a file on a file system without hard links) has nothing
// atomic, so the destination is looked at without following a link and
// the plain rename follows. Returns 0 or the errno.
int renameWithoutTheFlag(int fromDir, const std::string& fromName, const std::string& fromPath, int toDir,
                         const std::string& toName, const std::string& toPath) {
    FileStatus source;
    if (int e = statxWithFaults(fromDir, fromName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, fromPath, source))
        return e;
    if (source.type != FileType::directory) {
        if (::linkat(fromDir, fromName.c_str(), toDir, toName.c_str(), 0) == 0) {
            int error = fault::check(fault::Operation::remove, fromPath);
            if (error == 0 && ::unlinkat(fromDir, fromName.c_str(), 0) == 0) return 0;
            if (error == 0) error = errno;
            // Never leave the item under two names and call it moved.
            ::unlinkat(toDir, toName.c_str(), 0);
            return error;
        }
        const int error = errno;
        if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK && error != EXDEV)
            return error;  // EEXIST among them
    }
    FileStatus existing;
    const int looked = statxWithFaults(toDir, toName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, toPath, existing);
    if (looked == 0) return EEXIST;
    if (looked != ENOENT) return looked;
    return ::renameat(fromDir, fromName.c_str(), toDir, toName.c_str()) == 0 ? 0 : errno;
}

// renameat2 RENAME_NOREPLACE of `fromName` in `fromDir` to `toName` in
// `toDir` (AT_FDCWD with whole paths for path callers); where the file
// system refuses the flag (ENOTSUP, EINVAL, ENOSYS), the fallback above.
// Returns 0 or the errno.
int renameWithoutReplacing(int fromDir, const std::string& fromName, const std::string& fromPath, int toDir,
                           const std::string& toName, const std::string& toPath) {
    // Injected errnos: the source's stands for what renameat2 itself
    // answered, so that the fallback can be exercised on any file system.
    auto flagRefused = [](int error) { return error == ENOTSUP || error == EINVAL || error == ENOSYS; };
    int error = fault::check(fault::Operation::rename, fromPath);
    if (error != 0 && !flagRefused(error)) return error;
    if (int injected = fault::check(fault::Operation::create, toPath)) return injected;
    if (error == 0) {
        if (::renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0) return 0;
        error = errno;
        if (!flagRefused(error)) return error;
    }
    return renameWithoutTheFlag(fromDir, fromName, fromPath, toDir, toName, toPath);
}

}  // namespace

int renameExclusiveAt(const DirectoryHandle& from, std::string_view fromName, const DirectoryHandle& to,
                      std::string_view toName) {
    return renameWithoutReplacing(from.descriptor(), std::string(fromName), from.childPath(fromName),
                                  to.descriptor(), std::string(toName), to.childPath(toName));
}

void renameExclusive(const std::string& from, const std::string& to) {
    if (int error = renameWithoutReplacing(AT_FDCWD, from, from, AT_FDCWD, to, to))
        throw std::system_error(error, std::generic_category(), from + " -> " + to);
}

}  // namespace dravik

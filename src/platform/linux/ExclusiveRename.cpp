// The one rename that never replaces anything, for open folders and for paths.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "platform/linux/StatConversion.h"

namespace dravik {
namespace {

// renameat2 RENAME_NOREPLACE of `fromName` in `fromDir` to `toName` in
// `toDir` (AT_FDCWD with whole paths for path callers). Where the file
// system refuses the flag (ENOTSUP, EINVAL, ENOSYS) the destination is
// looked at without following a link: present is EEXIST, absent (ENOENT)
// allows a plain rename, any other answer is that error. Such file systems
// offer nothing atomic for folders, so the look and the rename stay two
// steps there. Returns 0 or the errno.
int renameWithoutReplacing(int fromDir, const std::string& fromName, const std::string& fromPath, int toDir,
                           const std::string& toName, const std::string& toPath) {
    // An injected errno stands for what renameat2 itself answered, so that
    // the fallback below can be exercised on any file system.
    int error = fault::check(fault::Operation::rename, fromPath);
    if (error == 0) {
        if (::renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0) return 0;
        error = errno;
    }
    if (error != ENOTSUP && error != EINVAL && error != ENOSYS) return error;
    FileStatus existing;
    const int looked = statxWithFaults(toDir, toName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, toPath, existing);
    if (looked == 0) return EEXIST;
    if (looked != ENOENT) return looked;
    if (int injected = fault::check(fault::Operation::create, toPath)) return injected;
    return ::renameat(fromDir, fromName.c_str(), toDir, toName.c_str()) == 0 ? 0 : errno;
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

/*
 * Judges from permissions, flags and the sticky bit whether this process could unlink an entry,
 * without trying it; the entry's own permission bits play no part.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace dravik {

bool isDeletableFile(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return false;
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (!isAccessible(folder, {.write = true, .execute = true})) return false;
    // The entry is not followed, since unlinking a link removes the link itself; the folder is, as
    // path lookup does.
    auto entry = statNoFollow(path);
    auto parent = statFollow(folder);
    if (!entry || !parent) return false;
    if (entry->immutableOrAppendOnly || parent->immutableOrAppendOnly) return false;
    if (parent->mode & S_ISVTX) {
        // Root stands for the capability that overrides the sticky bit.
        const auto me = static_cast<std::uint32_t>(::geteuid());
        if (me != 0 && entry->owner != me && parent->owner != me) return false;
    }
    return true;
}

}  // namespace dravik

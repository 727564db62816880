#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/FileSystem.h"

namespace dravik {

// What every status is read with.
inline constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_MNT_ID | STATX_BTIME;

FileType fileTypeFromMode(std::uint32_t mode);
FileStatus fileStatusFromStatx(const struct statx& st);
// Only what a folder walk reads of each entry (device, inode, type, links,
// allocated size, mount facts and flags), for walks that stat every entry:
// the dates and times of the full status cost more than the rest.
FileStatus walkStatusFromStatx(const struct statx& st);
FileStatus fileStatusFromStat(const struct stat& st);

// statx relative to `dirfd` with the fault seam consulted for `fullPath`.
// Returns 0 or the errno.
int statxWithFaults(int dirfd, const char* name, int flags, const std::string& fullPath, FileStatus& out);

}  // namespace dravik

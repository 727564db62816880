#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/FileSystem.h"

namespace dravik {

FileType fileTypeFromMode(std::uint32_t mode);
FileStatus fileStatusFromStatx(const struct statx& st);
FileStatus fileStatusFromStat(const struct stat& st);

// statx relative to `dirfd` with the fault seam consulted for `fullPath`.
// Returns 0 or the errno.
int statxWithFaults(int dirfd, const char* name, int flags, const std::string& fullPath, FileStatus& out);

}  // namespace dravik

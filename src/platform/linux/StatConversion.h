#pragma once

#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace dravik {

FileType fileTypeFromMode(std::uint32_t mode);
FileStatus fileStatusFromStat(const struct stat& st);

}  // namespace dravik

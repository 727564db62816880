#pragma once

#include "platform/CompressedFileStore.h"

namespace dravik {

// The store of real files: the bulk reader's getdents source, files opened
// with O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, status by statx with
// the inode attributes as flags, the page cache dropped behind reads with
// posix_fadvise (Linux has no uncached read for ordinary descriptors), and
// attribute names in the "user." namespace. Every call consults the fault
// seam, so tests can make any of them fail for chosen paths.
class LinuxFileStore final : public CompressedFileStore {
public:
    const DirectorySource& directories() const override;
    std::unique_ptr<File> openForReading(const std::string& path, int* error) const override;
    std::optional<FileStatus> statNoFollow(const std::string& path, int* error) const override;
    int writeAccess(const std::string& path) const override;
    std::uint32_t currentUserID() const override;
};

}  // namespace dravik

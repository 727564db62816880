#pragma once

#include "platform/CompressedFileStore.h"

namespace dravik {

// The store of real files: the bulk reader's getdents source, files opened
// with O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, status by statx with
// the inode attributes as flags, the page cache dropped behind reads with
// posix_fadvise (Linux has no uncached read for ordinary descriptors), and
// attribute names in the "user." namespace. Every call consults the fault
// seam, so tests can make any of them fail for chosen paths.
//
// No Linux file system reads the transparent-compression form back, so this
// store refuses its header, resource fork and flag with ENOTSUP; nothing in
// it is emulated. Btrfs compresses what is written into a file that carries
// its compression property, so this store offers that form on a writable
// Btrfs volume (statfs magic): the property is the "btrfs.compression"
// attribute (which names the algorithm, where the inode's compression flag
// cannot, and which a person may set on their own files), a file carrying
// it shows the compressed flag (statx's compressed attribute), the extent
// map comes from FIEMAP and, for a privileged process, the bytes on disk
// from the tree search; a file is held against writers with a read lease.
// The rest maps as: swap and exclusive renames onto
// renameat2 EXCHANGE and NOREPLACE, the access-control list onto the
// POSIX access ACL (one holding only the three mode entries counts as
// none), the barrier onto fdatasync (for several files, their writeback
// started together first), the calls relative to a folder onto
// openat, statx, renameat2 and unlinkat on its descriptor, file flags onto the inode attributes
// (immutable, append-only, no-dump); the creation date is skipped, as
// Linux keeps none that can be set.
class LinuxFileStore final : public CompressedFileStore {
public:
    CompressionSupport compressionSupport(const std::string& path) const override;
    int syncVolume(const std::string& path) const override;
    std::unique_ptr<File> createExclusive(const std::string& path, int* error) const override;
    int swap(const std::string& first, const std::string& second) const override;
    int renameExclusive(const std::string& from, const std::string& to) const override;
    int unlink(const std::string& path) const override;
    std::optional<std::string> attributeNoFollow(const std::string& path, std::string_view name, std::size_t maxBytes,
                                                 int* error) const override;
    int setAttributeNoFollow(const std::string& path, std::string_view name, std::string_view value) const override;
    std::optional<std::int64_t> freeSpace(const std::string& path) const override;
    int setTimesNoFollow(const std::string& path, UnixTimestamp accessed, UnixTimestamp modified) const override;

    std::optional<DirectoryHandle> openFolder(const std::string& path, int* error) const override;
    std::unique_ptr<File> openForReadingAt(const DirectoryHandle& folder, std::string_view name,
                                           int* error) const override;
    std::optional<FileStatus> statAt(const DirectoryHandle& folder, std::string_view name, int* error) const override;
    std::unique_ptr<File> createExclusiveAt(const DirectoryHandle& folder, std::string_view name,
                                            int* error) const override;
    int swapAt(const DirectoryHandle& folder, std::string_view first, std::string_view second) const override;
    int renameExclusiveAt(const DirectoryHandle& folder, std::string_view from, std::string_view to) const override;
    int unlinkAt(const DirectoryHandle& folder, std::string_view name) const override;
    std::vector<int> barrier(const std::vector<File*>& files) const override;

    const DirectorySource& directories() const override;
    std::unique_ptr<File> openForReading(const std::string& path, int* error) const override;
    std::optional<FileStatus> statNoFollow(const std::string& path, int* error) const override;
    int writeAccess(const std::string& path) const override;
    std::uint32_t currentUserID() const override;
};

}  // namespace dravik

/*
 * Reports whether a path or descriptor is on btrfs, sets a file's compression property and
 * measures what its data occupies on disk. extents() walks the file's extent map for its flags and
 * then, if all data has been allocated, asks diskBytes() for the size. That one searches the
 * subvolume's tree for the file's extent items, since the extent map gives lengths before
 * compression. Both loops fetch results in batches and resume just past the last one.
 */
#include "platform/linux/BtrfsFiles.h"

#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>


namespace dravik::btrfs {
namespace {

constexpr const char* kProperty = "btrfs.compression";

// The tree search answers native-endian headers, and the items as stored
// on disk: little-endian, as every machine Debian's kernels run on is.
std::int64_t added(std::int64_t total, std::uint64_t bytes) {
    // The sum stops at INT64_MAX instead of overflowing. The total must not be negative, or the
    // subtraction itself would overflow.
    const auto room = static_cast<std::uint64_t>(INT64_MAX - total);
    return bytes >= room ? INT64_MAX : total + static_cast<std::int64_t>(bytes);
}

// Copies the value out because items follow one another in the search buffer without padding, so a
// cast pointer could be misaligned.
template <class T>
T readAt(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

// A path that does not exist is told apart from one on another file system; other statfs failures,
// such as denied access, count as another file system.
CompressionSupport support(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return errno == ENOENT || errno == ENOTDIR ? CompressionSupport::missing : CompressionSupport::otherFileSystem;
    if (static_cast<unsigned long>(fs.f_type) != BTRFS_SUPER_MAGIC) return CompressionSupport::otherFileSystem;
    return (fs.f_flags & ST_RDONLY) ? CompressionSupport::readOnly : CompressionSupport::fileSystem;
}

bool isBtrfs(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == BTRFS_SUPER_MAGIC;
}

// Returns 0 or the errno value and does not throw. A value outside the enumeration would leave the
// property text empty.
int setCompression(int fd, StoredCompression compression) {
    std::string_view value;
    switch (compression) {
        case StoredCompression::none: value = "none"; break;
        case StoredCompression::zstd: value = "zstd"; break;
        case StoredCompression::lzo: value = "lzo"; break;
        case StoredCompression::zlib: value = "zlib"; break;
    }
    return ::fsetxattr(fd, kProperty, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::optional<StoredExtents> extents(int fd, int* error) {
    constexpr std::uint32_t kBatch = 128;
    const std::size_t bytes = sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent);
    // Allocated as 64-bit words to give the structure its alignment, with the size rounded up: 32
    // + 128 * 56 = 7200 bytes make 900 words.
    auto buffer = std::make_unique<std::uint64_t[]>((bytes + 7) / 8);
    auto* map = reinterpret_cast<struct fiemap*>(buffer.get());
    StoredExtents out;
    bool pending = false;  // data not written out yet has no extent on disk to count
    std::uint64_t start = 0;
    for (;;) {
        // Cleared for each batch, because the previous call left its extents and counts in the
        // same buffer.
        std::memset(map, 0, bytes);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        if (map->fm_mapped_extents == 0) break;
        bool last = false;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            out.encoded = out.encoded || (extent.fe_flags & FIEMAP_EXTENT_ENCODED);
            out.shared = out.shared || (extent.fe_flags & FIEMAP_EXTENT_SHARED);
            last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
            pending = pending || (extent.fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN));
            // The next batch begins where this extent ends, so nothing is reported twice.
            start = extent.fe_logical + extent.fe_length;
        }
        // A batch that is not full also ends the walk, in case no extent carried the last flag.
        if (last || map->fm_mapped_extents < kBatch) break;
    }
    int ignored = 0;
    // The size is optional: if the search fails, the flags are still returned with diskBytes
    // empty, and the caller's error is left alone.
    if (!pending) out.diskBytes = diskBytes(fd, &ignored);
    return out;
}

std::optional<std::int64_t> diskBytes(int fd, int* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    constexpr std::size_t kBuffer = 64 * 1024;
    auto storage = std::make_unique<std::uint64_t[]>((sizeof(btrfs_ioctl_search_args_v2) + kBuffer + 7) / 8);
    auto* args = reinterpret_cast<btrfs_ioctl_search_args_v2*>(storage.get());
    // Several ranges of a file can refer to one extent on disk, for instance after part of it was
    // overwritten; its full length is counted once.
    std::unordered_set<std::uint64_t> counted;  // extents by their disk address
    std::int64_t total = 0;
    std::uint64_t offset = 0;
    for (;;) {
        std::memset(args, 0, sizeof *args);
        btrfs_ioctl_search_key& key = args->key;
        key.tree_id = 0;  // the subvolume of `fd`
        // Object and type are fixed to this inode's data items, leaving the offset as the only
        // part of the key that moves between batches.
        key.min_objectid = key.max_objectid = st.st_ino;
        key.min_type = key.max_type = BTRFS_EXTENT_DATA_KEY;
        key.min_offset = offset;
        key.max_offset = UINT64_MAX;
        key.max_transid = UINT64_MAX;
        key.nr_items = UINT32_MAX;
        args->buf_size = kBuffer;
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, args) != 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        // The kernel writes the number of items found over the requested maximum, so this reads
        // the answer through the same reference.
        if (key.nr_items == 0) break;
        const std::uint8_t* at = args->buf;
        std::uint64_t lastOffset = offset;
        for (std::uint32_t i = 0; i < key.nr_items; ++i) {
            const auto header = readAt<btrfs_ioctl_search_header>(at, 0);
            const std::uint8_t* item = at + sizeof header;
            // Advanced before any of the checks below can skip the item, so that the next header
            // is found in every case.
            at += sizeof header + header.len;
            lastOffset = header.offset;
            if (header.objectid != st.st_ino || header.type != BTRFS_EXTENT_DATA_KEY) continue;
            constexpr std::size_t kType = offsetof(btrfs_file_extent_item, type);
            constexpr std::size_t kDisk = offsetof(btrfs_file_extent_item, disk_bytenr);
            if (header.len <= kType) continue;
            const std::uint8_t type = item[kType];
            if (type == BTRFS_FILE_EXTENT_INLINE) {
                // Inline data sits in the item itself, starting where the disk address would be.
                // With that offset at 21, an item of 121 bytes adds 100.
                if (header.len > kDisk) total = added(total, header.len - kDisk);
                continue;
            }
            if (header.len < sizeof(btrfs_file_extent_item)) continue;
            const auto address = readAt<std::uint64_t>(item, kDisk);
            const auto length = readAt<std::uint64_t>(item, offsetof(btrfs_file_extent_item, disk_num_bytes));
            if (address == 0) continue;  // a hole
            if (counted.insert(address).second) total = added(total, length);
        }
        // Adding one to the largest offset would wrap to zero and start the search over.
        if (lastOffset == UINT64_MAX) break;
        offset = lastOffset + 1;
    }
    return total;
}

}  // namespace dravik::btrfs

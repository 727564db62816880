/*
 * Maps a statfs magic number to a file system name by a linear search through a small fixed table,
 * and falls back to a hex string for a number that is not in it.
 */
#include "platform/linux/FileSystemTypeNames.h"

#include <linux/magic.h>

#include <array>
#include <cstdio>
#include <utility>

namespace dravik {

std::string fileSystemTypeName(std::uint64_t magic) {
    // The kernel's own names for the common local and pseudo file systems.
    static constexpr std::array<std::pair<std::uint64_t, const char*>, 16> kNames{{
        {EXT4_SUPER_MAGIC, "ext4"},  // also ext2 and ext3: one magic
        {BTRFS_SUPER_MAGIC, "btrfs"},
        {XFS_SUPER_MAGIC, "xfs"},
        {TMPFS_MAGIC, "tmpfs"},
        {0x65735546, "fuse"},
        {0x2011BAB0, "exfat"},
        {MSDOS_SUPER_MAGIC, "vfat"},
        {0x5346544E, "ntfs"},
        {0x4244, "hfs"},
        {0x482B, "hfsplus"},
        {OVERLAYFS_SUPER_MAGIC, "overlay"},
        {NFS_SUPER_MAGIC, "nfs"},
        {0xFF534D42, "cifs"},
        {0x2FC12FC1, "zfs"},
        {0xF2F52010, "f2fs"},
        {SQUASHFS_MAGIC, "squashfs"},
    }};
    for (const auto& [value, name] : kNames)
        if (value == magic) return name;
    // The longest text, "0x" with sixteen digits and the terminating zero, takes 19 bytes, so any
    // 64-bit value fits; 0x1234 gives "0x1234".
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(magic));
    return text;
}

}  // namespace dravik

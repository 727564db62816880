#pragma once

// The bytes in use on an unmounted volume, read from its file system's own
// records on the device: for ext2, ext3 and ext4 the superblock's block
// count less its free blocks and the overhead mke2fs recorded; for FAT32
// the free-cluster count of its FSInfo sector; for exFAT the clusters its
// allocation bitmap marks. What the kernel counts once the volume is
// mounted (statvfs) may differ a little: ext4 leaves out metadata that
// older mke2fs versions did not record.
//
// Threads: any thread; reads the device and keeps nothing.

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// Nothing for another file system, a device that cannot be read, records
// that do not hold together, or a FAT32 volume that keeps no free count.
// `fileSystem` is blkid's name ("ext4", "vfat", "exfat").
std::optional<std::int64_t> usedBytesOnDevice(const std::string& devicePath, const std::string& fileSystem);

}  // namespace dravik

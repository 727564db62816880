/*
 * Works out the bytes in use on a volume from its on-disk records, read through a read-only
 * descriptor. usedBytesOnDevice picks a reader by file system name; the readers test signatures
 * and ranges as they go, because the device may hold anything, and return nothing as soon as a
 * read fails or a value does not fit. On-disk numbers are little-endian and are put together byte
 * by byte, so the host's byte order does not matter.
 */
#include "platform/linux/FileSystemUsage.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

constexpr std::uint64_t kMaxBitmapBytes = 64u << 20;  // 512 Mi clusters: past any real volume
// Ends the walk of the root folder even if its FAT chain loops back on itself.
constexpr std::uint32_t kMaxRootClusters = 1024;

class Device {
public:
    explicit Device(const std::string& path) {
        // An injected fault leaves m_fd empty, which callers see as a device that failed to open.
        if (fault::check(fault::Operation::read, path) == 0) m_fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    explicit operator bool() const { return static_cast<bool>(m_fd); }

    // Exactly `length` bytes at `offset`, or nothing.
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::size_t length) const {
        std::vector<std::uint8_t> bytes(length);
        std::size_t done = 0;
        while (done < length) {
            // pread may deliver less than asked, so the loop continues after what arrived; the end
            // of the device gives 0 and so no result.
            const ssize_t got = ::pread(m_fd.get(), bytes.data() + done, length - done,
                                        static_cast<off_t>(offset + done));
            if (got <= 0) return std::nullopt;
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    Fd m_fd;
};

// The index is not checked here, so callers must have read enough bytes. The low byte comes first:
// 0x53 0xEF reads as 0xEF53.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint64_t u64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint64_t>(u32(b, at)) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

// count × unit as bytes, when it fits.
std::optional<std::int64_t> bytes(std::uint64_t count, std::uint64_t unit) {
    // The limit is divided instead of multiplying the count, as the product could wrap before it
    // was compared.
    if (unit == 0 || count > static_cast<std::uint64_t>(INT64_MAX) / unit) return std::nullopt;
    return static_cast<std::int64_t>(count * unit);
}

// ext2/3/4: the superblock 1024 bytes in.
std::optional<std::int64_t> extUsed(const Device& device) {
    const auto sb = device.read(1024, 1024);
    if (!sb || u16(*sb, 0x38) != 0xEF53) return std::nullopt;
    const std::uint32_t logBlock = u32(*sb, 0x18);
    if (logBlock > 6) return std::nullopt;  // blocks of 1 KiB to 64 KiB
    const std::uint64_t blockSize = std::uint64_t{1024} << logBlock;
    const bool wide = (u32(*sb, 0x60) & 0x80) != 0;  // INCOMPAT_64BIT
    std::uint64_t blocks = u32(*sb, 0x04), free = u32(*sb, 0x0C);
    // The upper halves of both counts are valid only with the 64-bit feature, so they are left out
    // without it.
    if (wide) {
        blocks |= static_cast<std::uint64_t>(u32(*sb, 0x150)) << 32;
        free |= static_cast<std::uint64_t>(u32(*sb, 0x158)) << 32;
    }
    const std::uint64_t overhead = u32(*sb, 0x248);  // 0 where mke2fs did not record it
    // Tested in this order so that no subtraction goes below zero. With 1000 blocks of 4 KiB, 300
    // free and an overhead of 50, the result is 650 * 4096 = 2662400 bytes.
    if (free > blocks || overhead > blocks - free) return std::nullopt;
    return bytes(blocks - free - overhead, blockSize);
}

// FAT32: the boot sector and the free count of its FSInfo sector.
std::optional<std::int64_t> fat32Used(const Device& device) {
    const auto boot = device.read(0, 512);
    if (!boot || (*boot)[510] != 0x55 || (*boot)[511] != 0xAA) return std::nullopt;
    const std::uint32_t sector = u16(*boot, 0x0B);
    const std::uint32_t perCluster = (*boot)[0x0D];
    const std::uint32_t reserved = u16(*boot, 0x0E);
    const std::uint32_t fats = (*boot)[0x10];
    // The 16-bit sector count applies when it is set, the 32-bit one otherwise.
    const std::uint32_t total = u16(*boot, 0x13) != 0 ? u16(*boot, 0x13) : u32(*boot, 0x20);
    const std::uint32_t fatSize = u32(*boot, 0x24);
    const std::uint32_t infoSector = u16(*boot, 0x30);
    if (sector < 512 || sector > 4096 || !std::has_single_bit(sector) || perCluster == 0 ||
        !std::has_single_bit(perCluster) || fatSize == 0 || u16(*boot, 0x16) != 0)  // FAT12/16 keep a size here
        return std::nullopt;
    // The sectors ahead of the data area: the reserved ones and all FAT copies. With 32 reserved,
    // 2 FATs of 1000 sectors and 8 sectors per cluster, a total of 802032 leaves 800000 sectors,
    // or 100000 clusters.
    const std::uint64_t meta = reserved + static_cast<std::uint64_t>(fats) * fatSize;
    // meta must be below total before the subtraction that follows, which would wrap otherwise.
    if (meta >= total || infoSector == 0 || infoSector >= reserved) return std::nullopt;
    const std::uint64_t clusters = (total - meta) / perCluster;
    const auto info = device.read(static_cast<std::uint64_t>(infoSector) * sector, 512);
    if (!info || u32(*info, 0) != 0x41615252 || u32(*info, 484) != 0x61417272) return std::nullopt;
    const std::uint32_t free = u32(*info, 488);
    if (free > clusters) return std::nullopt;  // 0xFFFFFFFF: not kept
    return bytes(clusters - free, static_cast<std::uint64_t>(sector) * perCluster);
}

// exFAT: the allocation bitmap found in the root folder, its clusters
// followed through the FAT.
std::optional<std::int64_t> exfatUsed(const Device& device) {
    const auto boot = device.read(0, 512);
    if (!boot || std::memcmp(boot->data() + 3, "EXFAT   ", 8) != 0) return std::nullopt;
    const unsigned sectorShift = (*boot)[108], clusterShift = (*boot)[109];
    // Bounds the shifts before they are used: sectors of 512 bytes to 4 KiB and clusters of at
    // most 32 MiB, which also limits the buffer for each cluster read.
    if (sectorShift < 9 || sectorShift > 12 || sectorShift + clusterShift > 25) return std::nullopt;
    const std::uint64_t sector = std::uint64_t{1} << sectorShift;
    const std::uint64_t cluster = sector << clusterShift;
    const std::uint64_t fatAt = u32(*boot, 80) * sector;
    const std::uint64_t heapAt = u32(*boot, 88) * sector;
    const std::uint32_t count = u32(*boot, 92);
    // Cluster numbers start at 2, so a count of 100 allows 2 to 101. Testing c >= 2 first keeps c
    // - 2 from wrapping.
    const auto inHeap = [count](std::uint32_t c) { return c >= 2 && c - 2 < count; };
    const auto offsetOf = [&](std::uint32_t c) { return heapAt + (static_cast<std::uint64_t>(c) - 2) * cluster; };
    // The FAT holds four bytes per cluster, with the number of the one that follows it in the
    // chain.
    const auto next = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
        const auto entry = device.read(fatAt + std::uint64_t{4} * c, 4);
        if (!entry) return std::nullopt;
        return u32(*entry, 0);
    };

    // The bitmap's entry (type 0x81) in the root folder.
    std::uint32_t first = 0;
    std::uint64_t length = 0;
    std::uint32_t at = u32(*boot, 96);
    // Stops when the bitmap is found, the chain leaves the heap or the limit is reached. Without a
    // bitmap entry, first stays 0, which the inHeap test after the loop rejects.
    for (std::uint32_t walked = 0; first == 0 && inHeap(at) && walked < kMaxRootClusters; ++walked) {
        const auto folder = device.read(offsetOf(at), cluster);
        if (!folder) return std::nullopt;
        for (std::size_t entry = 0; entry + 32 <= folder->size(); entry += 32) {
            const std::uint8_t type = (*folder)[entry];
            if (type == 0x00) break;  // the end of the folder
            // Bit 0 of the entry's flags marks the second bitmap of a volume with two FATs; only
            // the first bitmap is taken.
            if (type == 0x81 && ((*folder)[entry + 1] & 1) == 0) {
                first = u32(*folder, entry + 20);
                length = u64(*folder, entry + 24);
                break;
            }
        }
        const auto following = next(at);
        if (!following) return std::nullopt;
        at = *following;
    }
    // The bitmap needs one bit per cluster, rounded up to whole bytes: 1001 clusters take at least
    // 126.
    if (!inHeap(first) || length < (static_cast<std::uint64_t>(count) + 7) / 8 || length > kMaxBitmapBytes)
        return std::nullopt;

    std::uint64_t used = 0, counted = 0;
    // Each pass reads a whole cluster and raises `counted`, so the loop ends even if the chain
    // repeats.
    for (std::uint32_t c = first; counted < count;) {
        if (!inHeap(c)) return std::nullopt;
        const auto part = device.read(offsetOf(c), cluster);
        if (!part) return std::nullopt;
        for (std::uint8_t byte : *part) {
            if (counted >= count) break;
            // The last byte may stand for fewer than 8 clusters, and its spare bits must not
            // count: with 3 left, the mask is (1 << 3) - 1 = 7.
            const std::uint64_t bits = std::min<std::uint64_t>(8, count - counted);
            used += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(byte & ((1u << bits) - 1))));
            counted += bits;
        }
        // A contiguous bitmap may carry no chain in the FAT.
        const auto following = next(c);
        if (!following) return std::nullopt;
        c = *following == 0 ? c + 1 : *following;
    }
    return bytes(used, cluster);
}

}  // namespace

std::optional<std::int64_t> usedBytesOnDevice(const std::string& devicePath, const std::string& fileSystem) {
    const bool ext = fileSystem == "ext2" || fileSystem == "ext3" || fileSystem == "ext4";
    // Unsupported names are turned away before the device is opened at all.
    if (!ext && fileSystem != "vfat" && fileSystem != "exfat") return std::nullopt;
    const Device device(devicePath);
    if (!device) return std::nullopt;
    if (ext) return extUsed(device);
    // blkid says "vfat" for FAT12 and FAT16 too; fat32Used returns nothing for those.
    if (fileSystem == "vfat") return fat32Used(device);
    return exfatUsed(device);
}

}  // namespace dravik

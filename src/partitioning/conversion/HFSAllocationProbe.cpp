/*
 * Counts used allocation blocks by reading an HFS+ volume's structures straight from the disk.
 * Opening a probe checks the volume header and collects the extents of the allocation file;
 * counting then turns a volume offset into a bit position and walks the bitmap through those
 * extents. Disk reads go through one helper that widens a byte range to whole sectors and trims
 * the result. Offsets into the bitmap, the volume and the disk are kept apart, and sums built from
 * header values are checked for overflow.
 */
#include "partitioning/conversion/HFSAllocationProbe.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

constexpr std::uint64_t kHeaderOffset = 1024;
constexpr std::uint64_t kHeaderSize = 512;
constexpr std::uint16_t kHFSPlus = 0x482B;  // "H+"
constexpr std::uint16_t kHFSX = 0x4858;     // "HX"
constexpr std::size_t kExtentRecords = 8;

// HFS+ stores its numbers with the high byte first, so each byte shifts the earlier ones up: 0x48,
// 0x2B gives 0x482B. The caller keeps offset + width within the bytes and width at 8 or less.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[offset + i];
    return value;
}

// True when the result fits in 64 bits; on false the output holds a wrapped value and must not be
// used.
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) { return !__builtin_add_overflow(a, b, &sum); }
bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) { return !__builtin_mul_overflow(a, b, &product); }

}  // namespace

std::optional<std::vector<std::uint8_t>> HFSAllocationProbe::readDisk(std::uint64_t from, std::uint64_t to) const {
    const auto sectorSize = static_cast<std::uint64_t>(m_store->sectorSize());
    const std::uint64_t firstSector = from / sectorSize;
    // Rounded up by the remainder, since adding sectorSize - 1 to `to` first could overflow. With
    // 4096-byte sectors, bytes 1024 to 1536 become sector 0 up to sector 1, and skip is 1024.
    const std::uint64_t endSector = to / sectorSize + (to % sectorSize ? 1 : 0);
    try {
        std::vector<std::uint8_t> sectors =
            m_store->read(firstSector, static_cast<std::int64_t>(endSector - firstSector));
        const std::uint64_t skip = from - firstSector * sectorSize;
        // A short read counts as a failure; without this test the erase positions below could lie
        // past the end.
        if (sectors.size() < skip + (to - from)) return std::nullopt;
        // The tail goes first, while its position still counts from the start of the first sector.
        sectors.erase(sectors.begin() + static_cast<std::ptrdiff_t>(skip + (to - from)), sectors.end());
        sectors.erase(sectors.begin(), sectors.begin() + static_cast<std::ptrdiff_t>(skip));
        return sectors;
    } catch (const GrowError&) {
        return std::nullopt;  // a read failure: the caller shows no fraction
    }
}

std::optional<HFSAllocationProbe> HFSAllocationProbe::open(BlockStore& store, std::uint64_t volumeOffset) {
    const auto sectorSize = static_cast<std::uint64_t>(store.sectorSize());
    // The sign test comes first and so keeps a zero sector size out of the remainder.
    if (store.sectorSize() <= 0 || volumeOffset % sectorSize != 0) return std::nullopt;
    HFSAllocationProbe probe(store, volumeOffset);

    std::uint64_t headerAt = 0;
    if (!add(volumeOffset, kHeaderOffset, headerAt) || headerAt > UINT64_MAX - kHeaderSize) return std::nullopt;
    const auto header = probe.readDisk(headerAt, headerAt + kHeaderSize);
    if (!header) return std::nullopt;

    const auto signature = static_cast<std::uint16_t>(bigEndian(*header, 0, 2));
    if (signature != kHFSPlus && signature != kHFSX) return std::nullopt;
    probe.m_blockSize = bigEndian(*header, 40, 4);
    probe.m_totalBlocks = bigEndian(*header, 44, 4);
    const std::uint64_t allocationBlocks = bigEndian(*header, 124, 4);
    // Later arithmetic relies on both tests: blocksInUse divides by the block size and subtracts
    // one from the block count.
    if (probe.m_blockSize < 512 || probe.m_totalBlocks == 0) return std::nullopt;

    std::uint64_t listed = 0;
    for (std::size_t i = 0; i < kExtentRecords; ++i) {
        // The extent records start at byte 128 and take 8 bytes each, so record 2 has its start
        // block at 144 and its block count at 148.
        const Extent extent{bigEndian(*header, 128 + i * 8, 4), bigEndian(*header, 128 + i * 8 + 4, 4)};
        if (extent.blockCount == 0) continue;
        probe.m_extents.push_back(extent);
        listed += extent.blockCount;  // at most 8 × 2^32: no overflow
    }
    // More than eight extents continue in the extents file, which the probe
    // doesn't read: the listed ones then fall short of the total.
    if (listed != allocationBlocks) return std::nullopt;
    return probe;
}

bool HFSAllocationProbe::readBitmap(std::uint64_t from, std::uint64_t to,
                                    const std::function<void(std::span<const std::uint8_t>)>& piece) const {
    std::uint64_t extentStart = 0;  // byte of the allocation file where the extent begins
    std::uint64_t position = from;
    for (const Extent& extent : m_extents) {
        if (position >= to) break;
        std::uint64_t length = 0;
        std::uint64_t extentEnd = 0;
        if (!multiply(extent.blockCount, m_blockSize, length) || !add(extentStart, length, extentEnd)) return false;
        // Extents that end at or before the position are passed over, but still move extentStart
        // on. With 4096-byte blocks and extents {100, 1} and {500, 2}, byte 5000 falls in the
        // second, 904 bytes in, and is read at m_volumeOffset + 2,048,904.
        if (extentEnd > position) {
            // The extent's place on the disk, in bytes: positions stay exact
            // whatever the block size is to the sector size.
            std::uint64_t extentOnVolume = 0;
            std::uint64_t extentOnDisk = 0;
            if (!multiply(extent.startBlock, m_blockSize, extentOnVolume) ||
                !add(m_volumeOffset, extentOnVolume, extentOnDisk))
                return false;
            const std::uint64_t partEnd = std::min(extentEnd, to);
            while (position < partEnd) {
                const std::uint64_t pieceEnd = position + std::min(partEnd - position, kMaxPiece);
                std::uint64_t diskFrom = 0;
                std::uint64_t diskTo = 0;
                if (!add(extentOnDisk, position - extentStart, diskFrom) ||
                    !add(extentOnDisk, pieceEnd - extentStart, diskTo))
                    return false;
                const auto bytes = readDisk(diskFrom, diskTo);
                if (!bytes) return false;
                piece(*bytes);
                position = pieceEnd;
            }
        }
        extentStart = extentEnd;
    }
    // False when the extents end before `to`. Pieces may have been handed over by then, so the
    // caller must drop what it has gathered.
    return position == to;
}

std::optional<std::uint64_t> HFSAllocationProbe::blocksInUse(std::uint64_t from) const {
    const std::uint64_t firstBlock = from / m_blockSize;
    if (firstBlock >= m_totalBlocks) return 0;
    const std::uint64_t firstByte = firstBlock / 8;
    // Rounds up to whole bytes without overflow: 17 blocks give (17 - 1) / 8 + 1 = 3.
    const std::uint64_t endByte = (m_totalBlocks - 1) / 8 + 1;
    std::uint64_t count = 0;
    bool first = true;
    const bool read = readBitmap(firstByte, endByte, [&](std::span<const std::uint8_t> bytes) {
        std::size_t i = 0;
        if (first && !bytes.empty()) {
            first = false;
            // The highest bit of a bitmap byte stands for its lowest block. Starting at block 10,
            // firstByte is 1 and the mask is 0xFF >> 2 = 0x3F, which leaves out blocks 8 and 9.
            // Only the first piece needs this, hence the flag outside the lambda.
            count += static_cast<std::uint64_t>(std::popcount(static_cast<std::uint8_t>(bytes[0] & (0xFFu >> (firstBlock % 8)))));
            i = 1;
        }
        for (; i < bytes.size() && i % 8 != 0; ++i) count += static_cast<std::uint64_t>(std::popcount(bytes[i]));
        // Eight bytes at a time for speed. The byte order of the word doesn't matter to a count of
        // its bits, and memcpy allows any alignment.
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            count += static_cast<std::uint64_t>(std::popcount(word));
        }
        for (; i < bytes.size(); ++i) count += static_cast<std::uint64_t>(std::popcount(bytes[i]));
    });
    if (!read) return std::nullopt;
    return count;
}

}  // namespace dravik

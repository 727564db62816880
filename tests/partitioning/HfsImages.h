#pragma once

// Mac OS Extended volumes built byte by byte in sparse images: the volume
// header's block size, block count and allocation-file extents, and the
// allocation bitmap laid over those extents.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TempTree.h"
#include "partitioning/conversion/HFSAllocationProbe.h"

namespace dravik::test {

using HfsExtent = HFSAllocationProbe::Extent;

struct HfsVolume {
    std::uint64_t offset = 1 << 20;  // on the disk
    std::uint16_t signature = 0x482B;
    std::uint32_t blockSize = 4096;
    std::uint32_t totalBlocks = 100;
    std::vector<HfsExtent> extents{{2, 1}};
    std::optional<std::uint32_t> allocationBlocks;  // default: the extents' sum
    std::vector<std::uint8_t> bitmap;               // laid out over the extents in order
    std::uint64_t imageBytes = 0;                   // default: to the volume's end
};

inline void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[offset + static_cast<std::size_t>(i)] = value & 0xFF;
}

inline void writeAt(std::fstream& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string makeHfsImage(const TempTree& tree, const HfsVolume& v, const std::string& name = "disk.img") {
    const std::string path = tree.makeSparseFile(
        name, static_cast<std::int64_t>(v.imageBytes ? v.imageBytes
                                                           : v.offset + std::uint64_t{v.blockSize} * v.totalBlocks));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<std::uint8_t> header(512, 0);
    putBigEndian(header, 0, v.signature, 2);
    putBigEndian(header, 40, v.blockSize, 4);
    putBigEndian(header, 44, v.totalBlocks, 4);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < v.extents.size() && i < 8; ++i) {
        putBigEndian(header, 128 + i * 8, v.extents[i].startBlock, 4);
        putBigEndian(header, 132 + i * 8, v.extents[i].blockCount, 4);
    }
    for (const HfsExtent& e : v.extents) sum += static_cast<std::uint32_t>(e.blockCount);
    putBigEndian(header, 124, v.allocationBlocks.value_or(sum), 4);
    writeAt(file, v.offset + 1024, header);

    std::size_t written = 0;
    for (const HfsExtent& e : v.extents) {
        const std::size_t room = e.blockCount * v.blockSize;
        const std::size_t n = std::min(room, v.bitmap.size() - written);
        writeAt(file, v.offset + e.startBlock * v.blockSize,
                std::vector<std::uint8_t>(v.bitmap.begin() + static_cast<std::ptrdiff_t>(written),
                                          v.bitmap.begin() + static_cast<std::ptrdiff_t>(written + n)));
        written += n;
    }
    file.close();
    // A given size also cuts off what was written past it.
    if (v.imageBytes) std::filesystem::resize_file(path, v.imageBytes);
    return path;
}

}  // namespace dravik::test

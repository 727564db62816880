#pragma once

// How many allocation blocks of a Mac OS Extended volume are in use from a
// byte offset to its end, read from its header and allocation bitmap on the
// raw disk while the volume stays mounted. Read-only; every failure to read
// or to make sense of the volume gives nothing.
//
// Threads: a probe uses its store from the caller's thread only, like the
// store itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace dravik {

class BlockStore;

class HFSAllocationProbe {
public:
    struct Extent {
        std::uint64_t startBlock = 0;
        std::uint64_t blockCount = 0;
        bool operator==(const Extent&) const = default;
    };

    // Largest piece of the bitmap read at once.
    static constexpr std::uint64_t kMaxPiece = 4u << 20;

    // Over `store`, the whole raw disk (kept, not owned; the caller closes
    // it), for the volume starting `volumeOffset` bytes into the disk.
    // Nothing when that is no HFS+ or HFSX volume whose bitmap can be found.
    static std::optional<HFSAllocationProbe> open(BlockStore& store, std::uint64_t volumeOffset);

    // Allocation blocks in use from the block holding byte `from` of the
    // volume to the volume's end (spare bits of the bitmap's last byte
    // included); 0 when `from` lies past the last block; nothing when the
    // bitmap can't be read.
    std::optional<std::uint64_t> blocksInUse(std::uint64_t from) const;

    std::uint64_t blockSize() const { return m_blockSize; }
    std::uint64_t totalBlocks() const { return m_totalBlocks; }
    const std::vector<Extent>& bitmapExtents() const { return m_extents; }

private:
    HFSAllocationProbe(BlockStore& store, std::uint64_t volumeOffset) : m_store(&store), m_volumeOffset(volumeOffset) {}

    // Hands the bitmap bytes [from, to) to `piece` in order, in pieces of at
    // most kMaxPiece; false when they can't all be read.
    bool readBitmap(std::uint64_t from, std::uint64_t to,
                    const std::function<void(std::span<const std::uint8_t>)>& piece) const;
    // The bytes [from, to) of the disk, to == from + at most kMaxPiece.
    std::optional<std::vector<std::uint8_t>> readDisk(std::uint64_t from, std::uint64_t to) const;

    BlockStore* m_store;  // not owned
    std::uint64_t m_volumeOffset;
    std::uint64_t m_blockSize = 0;
    std::uint64_t m_totalBlocks = 0;
    std::vector<Extent> m_extents;
};

}  // namespace dravik

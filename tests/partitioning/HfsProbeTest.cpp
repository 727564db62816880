// Counting the allocation blocks in use at the end of a Mac OS Extended
// volume from images built byte by byte.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "HfsImages.h"
#include "TempTree.h"
#include "exfatgrow/BlockStore.h"
#include "partitioning/conversion/HFSAllocationProbe.h"

namespace dravik {
namespace {

using test::TempTree;
using Extent = HFSAllocationProbe::Extent;

using Volume = test::HfsVolume;

// Builds small volumes and compares the probe's count of used blocks with bitsFrom(), a plain
// bit-by-bit count over the same bitmap. Two kinds of failure are kept apart: open() gives nothing
// when the header is unusable, while blocksInUse() gives nothing when the header is good but the
// bitmap can't be read. Sector sizes of 512 and 4096 bytes are both used, since they decide
// whether the header and the bitmap start on a sector boundary.
std::string makeImage(const TempTree& tree, const Volume& v) { return test::makeHfsImage(tree, v); }

// Block 0 is the highest bit of byte 0. Block 10 is in byte 1 with a shift of 5: 0xA5 >> 5 is 5,
// whose lowest bit is 1, so it is in use. The count runs to the end of the last byte, spare bits
// included.
std::uint64_t bitsFrom(const std::vector<std::uint8_t>& bitmap, std::uint64_t firstBlock) {
    std::uint64_t count = 0;
    for (std::uint64_t block = firstBlock; block < bitmap.size() * 8; ++block)
        count += (bitmap[block / 8] >> (7 - block % 8)) & 1;
    return count;
}

TEST(HfsProbe, CountsFromTheBlockHoldingTheOffsetOn512ByteSectors) {
    TempTree tree;
    Volume v;
    // 100 blocks: 13 bitmap bytes, the last with 4 spare bits (set: counted).
    v.bitmap = {0xFF, 0xA5, 0x3C, 0x00, 0x81, 0x7E, 0xFF, 0x01, 0x80, 0x55, 0xAA, 0x0F, 0x9F};
    const std::string path = makeImage(tree, v);
    BlockStore store(path, false, 512);
    const auto probe = HFSAllocationProbe::open(store, v.offset);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->blockSize(), 4096u);
    EXPECT_EQ(probe->totalBlocks(), 100u);
    EXPECT_EQ(probe->bitmapExtents(), (std::vector<Extent>{{2, 1}}));

    // Offsets round down to their block: 4096 * 10 + 5 counts from block 10. Both offsets in block
    // 99 give 5, its own bit and the four spare bits of 0x9F.
    for (const std::uint64_t from : {0ull, 4095ull, 4096ull * 10 + 5, 4096ull * 13, 4096ull * 99, 4096ull * 99 + 4095})
        EXPECT_EQ(probe->blocksInUse(from), bitsFrom(v.bitmap, from / 4096)) << from;
    // The first byte past the volume gives zero, not an empty result, and so does the largest
    // possible offset.
    EXPECT_EQ(probe->blocksInUse(4096ull * 100), 0u);
    EXPECT_EQ(probe->blocksInUse(UINT64_MAX), 0u);
}

TEST(HfsProbe, SmallBlocksOn4096ByteSectorsAndABitmapInTwoExtents) {
    // 512-byte blocks on 4096-byte sectors: block positions fall inside
    // sectors; the bitmap's two extents start mid-sector.
    TempTree tree;
    Volume v;
    v.offset = 8192;
    v.blockSize = 512;
    v.totalBlocks = 8000;  // 1000 bitmap bytes
    // The extents start at bytes 11,776 and 18,944 of the disk, neither a multiple of 4096. The
    // first holds 512 bitmap bytes, the second the other 488.
    v.extents = {{7, 1}, {21, 1}};
    v.bitmap.resize(1000);
    for (std::size_t i = 0; i < v.bitmap.size(); ++i) v.bitmap[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::string path = makeImage(tree, v);
    BlockStore store(path, false, 4096);
    const auto probe = HFSAllocationProbe::open(store, v.offset);
    ASSERT_TRUE(probe.has_value());
    // Block 4095 is the last bit of the first extent and 4096 the first of the second, so these
    // catch an error of one at the seam.
    for (const std::uint64_t block : {0ull, 3ull, 4095ull, 4096ull, 4097ull, 6000ull, 7999ull})
        EXPECT_EQ(probe->blocksInUse(block * 512 + 100), bitsFrom(v.bitmap, block)) << block;
}

TEST(HfsProbe, HeaderOfAnHfsxVolumeOn4096ByteSectorsLiesInItsFirstSector) {
    TempTree tree;
    Volume v;
    v.signature = 0x4858;
    // The volume starts at byte 12,288 and its header at 13,312, which is 1024 bytes into the same
    // 4096-byte sector.
    v.offset = 4096 * 3;
    v.bitmap = std::vector<std::uint8_t>(13, 0xFF);
    const std::string path = makeImage(tree, v);
    BlockStore store(path, false, 4096);
    const auto probe = HFSAllocationProbe::open(store, v.offset);
    ASSERT_TRUE(probe.has_value());
    // 13 bytes of set bits make 104, four more than the volume's 100 blocks, because spare bits
    // count.
    EXPECT_EQ(probe->blocksInUse(0), 104u);
}

TEST(HfsProbe, GivesNothingForWhatIsNoReadableHfsPlusVolume) {
    struct Case {
        std::string what;
        Volume volume;
        std::uint64_t openAt;  // the offset given to the probe
    };
    // Starts from a volume that is otherwise valid, so that a refusal comes from the change made
    // by the case.
    const auto volume = [](auto change) {
        Volume v;
        v.bitmap = std::vector<std::uint8_t>(13, 0x0F);
        change(v);
        return v;
    };
    // The last offset is 2^64 - 512, a multiple of 512, so it passes the sector check; adding 1024
    // for the header would wrap around to 512. The truncated image ends 100 bytes into the header.
    const std::vector<Case> cases{
        {"a wrapper's signature", volume([](Volume& v) { v.signature = 0x4244; }), 1 << 20},
        {"no signature", volume([](Volume& v) { v.signature = 0; }), 1 << 20},
        {"an offset off the sector grid", volume([](Volume&) {}), (1 << 20) + 256},
        {"an offset where no volume starts", volume([](Volume&) {}), 1 << 19},
        {"blocks under 512 bytes", volume([](Volume& v) { v.blockSize = 256; }), 1 << 20},
        {"no blocks", volume([](Volume& v) { v.totalBlocks = 0; v.imageBytes = 2 << 20; }), 1 << 20},
        {"nine extents (the ninth in the extents file)",
         volume([](Volume& v) {
             v.blockSize = 512;
             v.extents = {{10, 1}, {12, 1}, {14, 1}, {16, 1}, {18, 1}, {20, 1}, {22, 1}, {24, 1}};
             // The eight extents add up to 8 blocks, so a file of 9 has a part that the header
             // doesn't locate.
             v.allocationBlocks = 9;
         }),
         1 << 20},
        {"extents longer than the file", volume([](Volume& v) { v.allocationBlocks = 0; }), 1 << 20},
        {"a truncated image", volume([](Volume& v) { v.imageBytes = (1 << 20) + 1024 + 100; }), 1 << 20},
        {"an offset whose header position overflows", volume([](Volume&) {}), UINT64_MAX - 511},
    };
    for (const Case& c : cases) {
        TempTree tree;
        const std::string path = makeImage(tree, c.volume);
        BlockStore store(path, false, 512);
        EXPECT_FALSE(HFSAllocationProbe::open(store, c.openAt).has_value()) << c.what;
    }
}

// open() must succeed in these cases, as the header agrees with itself; the trouble shows only
// when the bitmap is needed.
TEST(HfsProbe, ABitmapThatCantBeReadGivesNoCount) {
    const std::vector<std::pair<std::string, Volume>> cases{
        {"bitmap past the image's end", [] {
             Volume v;
             // Block 5000 starts at byte 21,528,576, while the image ends at 1,458,176. The empty
             // bitmap writes no bytes there, so the image doesn't grow.
             v.extents = {{5000, 1}};
             return v;
         }()},
        {"bitmap shorter than the blocks need", [] {
             Volume v;
             v.blockSize = 512;
             v.totalBlocks = 8000;  // 1000 bytes, the file has 512
             // 512 bytes describe 4096 of the 8000 blocks. A count of that part alone would look
             // like a valid but too low result.
             v.extents = {{4, 1}};
             return v;
         }()},
        {"no extents at all", [] {
             Volume v;
             v.extents = {};
             return v;
         }()},
    };
    for (const auto& [what, v] : cases) {
        TempTree tree;
        BlockStore store(makeImage(tree, v), false, 512);
        const auto probe = HFSAllocationProbe::open(store, v.offset);
        ASSERT_TRUE(probe.has_value()) << what;
        EXPECT_EQ(probe->blocksInUse(0), std::nullopt) << what;
        // From the volume's end on there is nothing to count, so the answer is zero even where the
        // bitmap can't be read.
        EXPECT_EQ(probe->blocksInUse(std::uint64_t{v.blockSize} * v.totalBlocks), 0u) << what;
    }
}

}  // namespace
}  // namespace dravik

// The grown and shrunk layouts, against the edge cases and against a
// brute-force search over small geometries.
#include <gtest/gtest.h>

#include <optional>

#include "exfatgrow/Layout.h"

namespace dravik {
namespace {

std::uint64_t fatSectors(std::uint64_t clusters, std::uint64_t bps) { return ((clusters + 2) * 4 + bps - 1) / bps; }

// The largest k that fits, tried one by one.
std::optional<GrowLayout> bestGrow(std::uint64_t oldStart, std::uint64_t newStart, std::uint32_t fatOffset,
                                   std::uint32_t heapOffset, std::uint32_t count, std::uint64_t length,
                                   std::uint64_t bps, std::uint64_t spc) {
    if (newStart >= oldStart) return std::nullopt;
    const std::uint64_t o = oldStart - newStart + heapOffset;
    for (std::int64_t k = static_cast<std::int64_t>(std::min<std::uint64_t>(o / spc, 0xFFFFFFF5 - count)); k >= 0; --k) {
        const std::uint64_t heap = o - k * spc;
        if (fatOffset + fatSectors(count + k, bps) > heap) continue;
        if (k * spc < heapOffset || heap > 0xFFFFFFFF) return std::nullopt;
        return GrowLayout{static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(fatSectors(count + k, bps)),
                          static_cast<std::uint32_t>(heap), static_cast<std::uint32_t>(count + k),
                          length + (oldStart - newStart)};
    }
    return std::nullopt;
}

// The smallest s that fits, tried one by one.
std::optional<ShrinkLayout> bestShrink(std::uint64_t oldStart, std::uint64_t newStart, std::uint32_t fatOffset,
                                       std::uint32_t heapOffset, std::uint32_t count, std::uint64_t length,
                                       std::uint64_t bps, std::uint64_t spc) {
    if (newStart <= oldStart || newStart - oldStart >= length) return std::nullopt;
    const std::int64_t t = static_cast<std::int64_t>(oldStart + heapOffset) - static_cast<std::int64_t>(newStart);
    for (std::int64_t s = 0; s < count; ++s) {
        const std::int64_t heap = t + s * static_cast<std::int64_t>(spc);
        if (static_cast<std::int64_t>(fatOffset + fatSectors(count - s, bps)) > heap) continue;
        return ShrinkLayout{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(fatSectors(count - s, bps)),
                            static_cast<std::uint32_t>(heap), static_cast<std::uint32_t>(count - s),
                            length - (newStart - oldStart)};
    }
    return std::nullopt;
}

TEST(Layout, SmallGeometriesMatchABruteForceSearch) {
    for (std::uint64_t bps : {512u, 4096u})
        for (std::uint64_t spc : {1u, 2u, 8u})
            for (std::uint32_t count : {1u, 7u, 100u, 127u, 128u, 1000u})
                for (std::uint32_t fatOffset : {24u, 32u}) {
                    const std::uint32_t fatLength = static_cast<std::uint32_t>(fatSectors(count, bps));
                    const std::uint32_t heapOffset = fatOffset + fatLength + 3;
                    const std::uint64_t length = heapOffset + count * spc;
                    const std::uint64_t oldStart = 5000;
                    for (std::uint64_t newStart = 3000; newStart < oldStart + length + 5; ++newStart) {
                        SCOPED_TRACE(testing::Message() << bps << " " << spc << " " << count << " " << fatOffset
                                                        << " new start " << newStart);
                        ASSERT_EQ(GrowLayout::solve(oldStart, newStart, fatOffset, heapOffset, count, length,
                                                    static_cast<std::int64_t>(bps), static_cast<std::int64_t>(spc)),
                                  bestGrow(oldStart, newStart, fatOffset, heapOffset, count, length, bps, spc));
                        ASSERT_EQ(ShrinkLayout::solve(oldStart, newStart, fatOffset, heapOffset, count, length,
                                                      static_cast<std::int64_t>(bps), static_cast<std::int64_t>(spc)),
                                  bestShrink(oldStart, newStart, fatOffset, heapOffset, count, length, bps, spc));
                    }
                }
}

TEST(Layout, GrowEdgeCases) {
    // 512-byte sectors, one sector per cluster, 1000 clusters: FAT of 8 sectors.
    const auto grow = [](std::uint64_t newStart, std::uint32_t count = 1000) {
        return GrowLayout::solve(10000, newStart, 24, 40, count, 40 + count, 512, 1);
    };
    // The gap must hold the boot regions and a FAT for one more cluster.
    EXPECT_FALSE(grow(10000 - 24 - 7));
    EXPECT_FALSE(grow(10000));
    EXPECT_FALSE(grow(10001));
    ASSERT_TRUE(grow(10000 - 100));
    EXPECT_EQ(*grow(10000 - 100), (GrowLayout{107, 9, 33, 1107, 1140}));
    // 126 entries fill 504 bytes; the 127th cluster makes the FAT need a second sector.
    const auto edge = GrowLayout::solve(1000, 1000 - 26, 24, 26, 0, 26, 512, 1);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->fatLength, 1u);
    EXPECT_FALSE(GrowLayout::solve(10000, 1000, 24, 40, 0xFFFFFFF5, 0xFFFFFFFF, 512, 1));
    // Five clusters below the limit, with room in front for many more: five.
    const std::uint32_t heapOffset = 24 + 4194305;
    const auto five = GrowLayout::solve(std::uint64_t{6} << 20, 0, 24, heapOffset, 0xFFFFFFF0,
                                        heapOffset + (std::uint64_t{0xFFFFFFF0} << 20), 4096, 1 << 20);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->shift, 5u);
    // Nonsense sector or cluster sizes give nothing, never a division by zero.
    EXPECT_FALSE(GrowLayout::solve(10000, 9000, 24, 40, 1000, 1040, 512, 0));
    EXPECT_FALSE(GrowLayout::solve(10000, 9000, 24, 40, 1000, 1040, 0, 1));
}

TEST(Layout, ShrinkEdgeCases) {
    const auto shrink = [](std::uint64_t newStart) {
        return ShrinkLayout::solve(10000, newStart, 24, 100, 1000, 1100, 512, 1);
    };
    EXPECT_FALSE(shrink(10000));
    EXPECT_FALSE(shrink(10000 + 1100));
    EXPECT_FALSE(shrink(20000));
    // Moving by 10 leaves the heap 90 sectors in: room for 24 + 8 without dropping any.
    EXPECT_EQ(*shrink(10010), (ShrinkLayout{0, 8, 90, 1000, 1090}));
    EXPECT_EQ(*shrink(10200), (ShrinkLayout{131, 7, 31, 869, 900}));
    EXPECT_FALSE(shrink(10000 + 1099));  // every cluster would go
    EXPECT_FALSE(ShrinkLayout::solve(10000, 10200, 24, 100, 1000, 1100, 512, 0));
}

}  // namespace
}  // namespace dravik

/*
 * Checks the colours of the disk map's ring segments and of plain paths. A segment is coloured by
 * its node's path if that is a pseudo node or lies in a Trash folder; otherwise the branch gives
 * the hue, the place within the branch shifts it, and the depth sets saturation and brightness.
 * Paths outside the rings get a colour through a hash reduced to a small index. Expected colours
 * are compared with a small tolerance, since they come from floating-point sums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "diskmap/DiskMapPalette.h"

namespace dravik {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// Keeps a node next to the segment that refers to it, so that both live equally long.
struct Segment {
    DiskMapNode node;
    SunburstSegment segment;
};

// Leaves the segment's node pointer unset, as the pair may still be moved on return; colorOf sets
// it, and the hue checks do without it.
Segment segment(const std::string& path, int depth, int branch = 0, double start = 0, double end = 0.1,
                double branchStart = 0, double branchEnd = 1) {
    Segment s;
    s.node.id = path;
    s.node.path = path;
    s.segment.depth = depth;
    s.segment.branchIndex = branch;
    s.segment.startRadians = start;
    s.segment.endRadians = end;
    s.segment.branchStartRadians = branchStart;
    s.segment.branchEndRadians = branchEnd;
    return s;
}

Rgba colorOf(Segment& s, bool vibrant) {
    // Set just before use, when `s` has its final address; a pointer set earlier could lead into
    // an object since copied.
    s.segment.node = &s.node;
    return DiskMapPalette::color(s.segment, vibrant);
}

void expectNear(const Rgba& a, const Rgba& b) {
    EXPECT_NEAR(a.r, b.r, 1e-9);
    EXPECT_NEAR(a.g, b.g, 1e-9);
    EXPECT_NEAR(a.b, b.b, 1e-9);
    EXPECT_NEAR(a.a, b.a, 1e-9);
}

TEST(DiskMapPalette, PseudoNodesAndTrashHaveTheirOwnColours) {
    auto free = segment("disk://available", 0);
    expectNear(colorOf(free, false), Rgba::black(0.10 * 0.56));
    expectNear(colorOf(free, true), Rgba::white(0.10 * 0.56));
    for (const char* path : {"disk://other-used", "disk://hidden/residual", "disk://hidden/held/7"}) {
        auto s = segment(path, 2);
        expectNear(colorOf(s, true), Rgba{0.47, 0.51, 0.58, 0.92});
        expectNear(colorOf(s, false), Rgba{0.47, 0.51, 0.58, 0.78});
    }
    // Pale brown, lighter by 0.06 a ring up to 0.92, in every Trash folder form.
    for (const char* path : {"/Volumes/X/.Trashes/501/a", "/media/u/X/.Trash-1000/files/a", "/mnt/X/.Trash/1000/files"}) {
        for (int depth : {0, 2, 9}) {
            auto s = segment(path, depth);
            // Depth 2 gives 0.68 + 0.12 = 0.80, while depth 9 would give 1.22 and stops at 0.92.
            expectNear(colorOf(s, false), DiskMapPalette::hsb(0.07, 0.2, std::min(0.68 + 0.06 * depth, 0.92)));
            expectNear(colorOf(s, true), DiskMapPalette::hsb(0.07, 0.24, std::min(0.64 + 0.06 * depth, 0.92)));
        }
    }
    // A suffix that is not a number makes no Trash folder, and the Trash folder itself does not
    // count as being in the Trash.
    EXPECT_FALSE(DiskMapPalette::isInTrash("/home/u/.Trash-notes/a"));
    EXPECT_FALSE(DiskMapPalette::isInTrash("/home/u/.Trash-1000"));
}

TEST(DiskMapPalette, BranchHuesShiftAcrossTheBranchAndWrap) {
    // Depth 0 keeps the branch hue whatever its place; index 13 is index 3.
    auto top = segment("/a", 0, 13, 0.9, 1.0, 0, 1);
    EXPECT_DOUBLE_EQ(DiskMapPalette::hue(top.segment), 0.40);
    // A negative index counts by its magnitude: -2 does not wrap round to 8, whose hue is 0.02.
    auto negative = segment("/a", 0, -2, 0, 0.1);
    EXPECT_DOUBLE_EQ(DiskMapPalette::hue(negative.segment), 0.78);
    // A full-turn branch spreads 0.36: its first sliver sits near hue − 0.18.
    auto low = segment("/a/b", 1, 8, 0, 0.001, 0, kTurn);  // 0.02 → about 0.98
    // The shift takes the hue to about -0.16, and adding a full turn gives 0.84; the segment below
    // passes 1 and comes back to 0.13.
    EXPECT_NEAR(DiskMapPalette::hue(low.segment), 0.02 - 0.18 + 1, 1e-3);
    auto high = segment("/a/b", 1, 4, kTurn - 0.001, kTurn, 0, kTurn);  // 0.95 → about 0.05 + 0.08
    EXPECT_NEAR(DiskMapPalette::hue(high.segment), 0.95 + 0.18 - 1, 1e-3);
    EXPECT_GE(DiskMapPalette::hue(high.segment), 0);
    EXPECT_LT(DiskMapPalette::hue(low.segment), 1);
}

TEST(DiskMapPalette, SaturationAndBrightnessStopAtTheirLimits) {
    struct Case {
        int depth;
        bool vibrant;
        double saturation, brightness;
    };
    // Vibrant brightness goes from 0.86 to 0.98 in four rings, 0.03 each, so the fifth would reach
    // 1.01 and is held at 1.0.
    for (const Case& c : {Case{0, false, 0.68, 0.8}, Case{5, false, 0.34, 0.97}, Case{9, false, 0.34, 0.97},
                          Case{0, true, 0.82, 0.86}, Case{4, true, 0.46, 0.98}, Case{5, true, 0.46, 1.0},
                          Case{12, true, 0.46, 1.0}}) {
        auto s = segment("/a/b", c.depth, 0, 0.5, 0.5, 0, 1);  // in the branch's middle: hue unchanged
        expectNear(colorOf(s, c.vibrant), DiskMapPalette::hsb(0.58, c.saturation, c.brightness));
    }
}

TEST(DiskMapPalette, PathColoursAreStableForAnyText) {
    EXPECT_EQ(DiskMapPalette::colorIndex(std::string_view("")), 0u);
    EXPECT_EQ(DiskMapPalette::pathHash("a"), 97);
    EXPECT_EQ(DiskMapPalette::pathHash("é"), 0xE9);  // one scalar, not two bytes
    EXPECT_EQ(DiskMapPalette::pathHash("😀"), 0x1F600);
    // The hash multiplies by 31 and adds the next scalar; a byte that is not valid UTF-8 counts as
    // U+FFFD.
    EXPECT_EQ(DiskMapPalette::pathHash("a\xff"), 97 * 31 + 0xFFFD);
    // The magnitude of the smallest value, 2^63, does not fit the signed type, yet it must give an
    // index: 2^63 divides evenly by 8, hence 0. For -9 the magnitude 9 leaves 1.
    EXPECT_EQ(DiskMapPalette::colorIndex(std::numeric_limits<std::int64_t>::min()), 0u);
    EXPECT_EQ(DiskMapPalette::colorIndex(std::int64_t{-9}), 1u);
    const std::string longPath(10'000, 'z');  // wraps many times
    EXPECT_EQ(DiskMapPalette::color(longPath), DiskMapPalette::color(longPath));
    EXPECT_LT(DiskMapPalette::colorIndex(longPath), 8u);
}

TEST(DiskMapPalette, HsbConvertsThePrimaries) {
    expectNear(DiskMapPalette::hsb(0, 1, 1), Rgba{1, 0, 0});
    expectNear(DiskMapPalette::hsb(1.0 / 3, 1, 1), Rgba{0, 1, 0});
    expectNear(DiskMapPalette::hsb(2.0 / 3, 1, 0.5), Rgba{0, 0, 0.5});
    // Without saturation the hue has no effect and the brightness alone gives the grey.
    expectNear(DiskMapPalette::hsb(0.5, 0, 0.7), Rgba::grey(0.7));
}

}  // namespace
}  // namespace dravik

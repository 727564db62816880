/*
 * Checks how the capacity bar of a disk is laid out, coloured and read out. Most tests call the
 * layout functions directly with hand-computed numbers, so a failure there points at the
 * arithmetic and not at a widget. The palette test resolves each listed format in light and dark,
 * and the last test feeds a presented disk layout to the real widget and compares its
 * accessibility value with the layout function's own text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>

#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "screens/partitioning/PartitionCapacityBarLayout.h"
#include "screens/partitioning/PartitionPalette.h"
#include "screens/views/partitioning/PartitionCapacityBar.h"

namespace dravik::test {
namespace {

namespace Bar = PartitionCapacityBarLayout;

// The gaps come off the width first, and the rest is shared by size: 302 points with two 1-point
// gaps leave 300, so three empty segments get 100 each. A share below the minimum is raised to it
// and the others split what remains: of 298 points the size 10 would get about 1.5, so it is held
// at 2 and the two large ones take 148 each.
TEST(PartitionCapacityBar, WidthsShareTheBarAndHoldSmallSegmentsAtTheMinimum) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> sizes;
        double width;
        std::vector<double> expected;
        // Cases that leave this out use 2; only the last one sets its own, large enough to force
        // several passes.
        double minimum = 2;
    };
    const Case cases[] = {
        {"no segments", {}, 300, {}},
        {"all of no size share equally", {0, 0, 0}, 302, {100, 100, 100}},
        {"one segment takes the whole bar", {5'000}, 300, {300}},
        {"a tiny one between two large ones", {1000, 10, 1000}, 300, {148, 2, 148}},
        {"a bar narrower than its gaps", std::vector<std::int64_t>(10, 1), 5, std::vector<double>(10, 2)},
        // First pass: the two 1s are pinned at 20; the 60 points left make
        // the 24's share 14.7, so the second pass pins it too and the 74
        // takes the 40 left in a third.
        {"a pin in a later pass", {1, 1, 24, 74}, 103, {20, 20, 20, 40}, 20},
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = Bar::widths(c.sizes, c.width, 1, c.minimum);
        // Stops the test on a wrong count, since the loop below indexes both vectors by the same
        // i.
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.expected[i], 1e-9) << c.what << " #" << i;
    }
}

TEST(PartitionCapacityBar, ManySegmentsAndHugeSizesStayFiniteAndFillTheBar) {
    // 128 partitions of one 4 TB disk in 300 points: the row overflows
    // (127 gaps and 128 × 2 points), every entry at the minimum.
    const std::vector<double> many = Bar::widths(std::vector<std::int64_t>(128, 31 * kGB), 300, 1, 2);
    EXPECT_EQ(many, std::vector<double>(128, 2));
    // Sizes whose sum overflows 64 bits still share in proportion.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Two gaps leave 301 points. The size of 1 is held at 2, and the two huge ones share the other
    // 299.
    const std::vector<double> widths = Bar::widths({huge, huge, 1}, 303, 1, 2);
    ASSERT_EQ(widths.size(), 3u);
    for (double w : widths) EXPECT_TRUE(std::isfinite(w));
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), 301, 1e-6);
    EXPECT_EQ(widths[2], 2);
}

TEST(PartitionCapacityBar, TheSplitMarksTheFreedStretchUpToItsPartitionsEnd) {
    // A 100 GB partition 200 points wide, 50 points from the leading edge.
    const std::vector<Bar::Extent> extents{{0, 10 * kGB}, {10 * kGB, 100 * kGB}, {110 * kGB, 5 * kGB}};
    const std::vector<double> widths{49, 200, 30};
    // The second segment starts at 50, after 49 points and the 1-point gap. 70 GB lies 60 GB into
    // its 100 GB, so 60% of 200 points gives 50 + 120 = 170.
    EXPECT_DOUBLE_EQ(*Bar::position(70 * kGB, extents, widths), 170);
    EXPECT_DOUBLE_EQ(*Bar::splitEnd(70 * kGB, extents, widths), 250);
    // The highlight runs from the split at 170 to the segment's end at 250, hence the width of 80.
    EXPECT_EQ(Bar::splitMarker(70 * kGB, extents, widths), (Bar::SplitMarker{170, 80, 169}));

    // On the boundary of two segments the offset belongs to the earlier one:
    // the highlight has no width, only the line shows.
    const auto boundary = Bar::splitMarker(10 * kGB, extents, widths);
    ASSERT_TRUE(boundary);
    // 49 is the end of the first segment; the start of the second would be 50, past the gap.
    EXPECT_DOUBLE_EQ(boundary->highlightX, 49);
    EXPECT_DOUBLE_EQ(boundary->highlightWidth, 0);

    EXPECT_EQ(Bar::splitMarker(std::nullopt, extents, widths), std::nullopt);
    // The last extent ends at 115 GB, so 116 GB falls in no segment.
    EXPECT_EQ(Bar::splitMarker(116 * kGB, extents, widths), std::nullopt) << "past the last segment";
    EXPECT_EQ(Bar::splitMarker(-1, extents, widths), std::nullopt);
}

TEST(PartitionCapacityBar, PiecesFillByUseAndTheBarReadsItsSegments) {
    DiskSegment p = partition("disk4s2", PartitionFormat::apfs);
    p.size = 100;
    EXPECT_EQ(Bar::pieceFraction(p), 1) << "use unknown";
    p.used = 25;
    EXPECT_EQ(Bar::pieceFraction(p), 0.25);
    // 400 of 100 would be 4; the fraction is capped at 1 so the fill can't exceed its piece.
    p.used = 400;
    EXPECT_EQ(Bar::pieceFraction(p), 1) << "more used than its size";
    p.size = 0;
    p.used = 0;
    EXPECT_EQ(Bar::pieceFraction(p), 0) << "a size of 0 divides by 1";

    DiskLayout d = externalDrive();
    d.segments = {d.segments[0], d.segments[1], d.segments[5]};
    SharedFormatters& f = SharedFormatters::shared();
    // Sizes go through the shared formatter on both sides, so this pins the names, order and
    // separators without fixing how bytes are written.
    EXPECT_EQ(Bar::accessibilityValue(d), "EFI, " + f.bytes(209'715'200) + "; Photos, " + f.bytes(500 * kGB) +
                                              "; Free space, " + f.bytes(799'790'264'320));
}

// APFS and HFS share one colour, exFAT and FAT another, and EFI and system a third, the label
// colour at 0.28 opacity. A change to one of a pair must update its row here.
TEST(PartitionCapacityBar, ThePaletteResolvesPerAppearance) {
    struct Case {
        PartitionFormat format;
        Rgba light;
        Rgba dark;
    };
    const Case cases[] = {
        {PartitionFormat::apfs, {0.16, 0.42, 0.86, 1}, {0.42, 0.66, 1.0, 1}},
        {PartitionFormat::hfs, {0.16, 0.42, 0.86, 1}, {0.42, 0.66, 1.0, 1}},
        {PartitionFormat::exfat, resolve(TXColor::accent, Appearance::light), resolve(TXColor::accent, Appearance::dark)},
        {PartitionFormat::fat, resolve(TXColor::accent, Appearance::light), resolve(TXColor::accent, Appearance::dark)},
        {PartitionFormat::ntfs, resolve(SystemColor::purple, Appearance::light),
         resolve(SystemColor::purple, Appearance::dark)},
        {PartitionFormat::efi, resolve(SystemColor::label, Appearance::light).opacity(0.28),
         resolve(SystemColor::label, Appearance::dark).opacity(0.28)},
        {PartitionFormat::system, resolve(SystemColor::label, Appearance::light).opacity(0.28),
         resolve(SystemColor::label, Appearance::dark).opacity(0.28)},
        {PartitionFormat::other, resolve(TXColor::review, Appearance::light), resolve(TXColor::review, Appearance::dark)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PartitionPalette::color(c.format).resolve(Appearance::light), c.light) << static_cast<int>(c.format);
        EXPECT_EQ(PartitionPalette::color(c.format).resolve(Appearance::dark), c.dark) << static_cast<int>(c.format);
    }
}

TEST(PartitionCapacityBar, TheWidgetIsOneElementWithItsSegmentsAsValue) {
    // Declared before the bar, so it is destroyed after it.
    DesignScope design;
    views::PartitionCapacityBar bar;
    const DiskLayout d = externalDrive();
    bar.setPresentation(presentCapacityBar(d, std::nullopt));
    bar.resize(300, 22);
    EXPECT_EQ(bar.segmentWidths().size(), d.segments.size());
    const A11y a = a11y(&bar);
    EXPECT_EQ(a.name, "Partitions");
    EXPECT_EQ(a.value.toStdString(), Bar::accessibilityValue(d));
    // The segments are not exposed as children; assistive tools get them only through the value
    // text.
    EXPECT_EQ(a.childCount, 0);
}

}  // namespace
}  // namespace dravik::test

/*
 * Checks the sunburst disk map from folder tree to screen. Helpers build trees whose byte sizes
 * stand for arc lengths, and a layout snapshot turns each tree into segments by ring and by ID.
 * From that snapshot the tests follow three paths: geometry, which insets sectors and finds the
 * segment under a point; the sectors plan, which decides what is painted alone, merged into a run
 * or left blank; and the presentation of centre disc, highlight, popover, accessibility texts and
 * sweep. Expected values are mostly worked out by hand from the fractions 0.23 and 0.95, so
 * changing those shifts many tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "MapFixtures.h"
#include "core/SharedFormatters.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/DiskMapTree.h"
#include "diskmap/SunburstChartPresentation.h"
#include "diskmap/SunburstGeometry.h"
#include "diskmap/SunburstLayout.h"
#include "diskmap/SunburstSectorsPlan.h"

namespace dravik {
namespace {

using test::folder;

// The turn starts at the top of the chart. Angles are used with screen coordinates, where y grows
// downwards, so a point is centre + r * (cos, sin) with no sign change.
constexpr double kTop = SunburstLayout::startRadians;
constexpr double kTurn = 2 * std::numbers::pi;
// Inner and outer edge of the rings as fractions of the radius. The 0.72 between them is split
// evenly: five rings get 0.144 each, two rings 0.36.
constexpr SunburstFractions kFractions{0.23, 0.95};
// Bytes per radian: sizes below are chosen so that arcs come out in radians.
constexpr double kScale = 1e11;

// One byte is 1e-11 radians, so rounding to whole bytes stays far below the 1e-9 tolerance used
// for angles.
std::int64_t bytesFor(double radians) { return std::llround(radians * kScale); }

// A folder holding children of the given arcs (radians), padded with one
// last child so that the folder spans `total` radians.
DiskMapNode arcs(const std::string& path, const std::vector<double>& spans, double total) {
    std::vector<DiskMapNode> children;
    double used = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        children.push_back(folder(path + "/" + std::to_string(i), bytesFor(spans[i])));
        used += spans[i];
    }
    // The threshold keeps floating-point residue from adding a stray child when the spans already
    // fill the total, as 1.0 + 0.02 + 0.02 does for 1.04.
    if (total - used > 1e-12) children.push_back(folder(path + "/rest", bytesFor(total - used)));
    // Summing the rounded children, rather than rounding the total again, makes the folder exactly
    // as large as its contents.
    std::int64_t size = 0;
    for (const auto& c : children) size += c.size;
    return folder(path, size, std::move(children));
}

// Two top-level folders, /a of `aSpan` radians and /b the rest of the turn,
// with the given children arcs inside each.
SunburstLayoutSnapshot twoBranches(const std::vector<double>& aChildren, double aSpan,
                                   const std::vector<double>& bChildren) {
    DiskMapNode a = arcs("/a", aChildren, aSpan);
    DiskMapNode b = arcs("/b", bChildren, kTurn - aSpan);
    // Taken before the two nodes are moved from, so that the sum doesn't hang on the order in
    // which the call below evaluates its arguments.
    const std::int64_t size = a.size + b.size;
    return SunburstLayoutSnapshot(folder("/", size, {std::move(a), std::move(b)}), 5);
}

// Keeps the plan's order, which the tests rely on when they index sectors. Depth 0 is the
// innermost ring, so the children of /a and /b are at depth 1.
std::vector<SunburstPlannedSector> atDepth(const std::vector<SunburstPlannedSector>& plan, int depth) {
    std::vector<SunburstPlannedSector> out;
    for (const auto& s : plan)
        if (s.depth == depth) out.push_back(s);
    return out;
}

TEST(SunburstGeometry, SectorMetricsInsetFinerInTheDark) {
    // Metrics depend on depth and angles alone, so these segments need no node. The angular gap
    // shrinks with a narrow segment: at 0.05 radians it is 0.005 in light and 0.0015 in dark,
    // against 0.012 and 0.0025 at one radian.
    SunburstSegment wide{nullptr, 2, 0, 1.0};
    SunburstSegment narrow{nullptr, 0, 0, 0.05};
    struct Case {
        SunburstSegment segment;
        bool dark;
        SunburstSectorMetrics expected;
    };
    // Five rings of 0.144: light insets 0.008 (the cap), dark 0.0025.
    const Case cases[] = {
        {wide, false, {2 * 0.144 + 0.23 + 0.008, 3 * 0.144 + 0.23 - 0.008, 0.012}},
        {wide, true, {2 * 0.144 + 0.23 + 0.0025, 3 * 0.144 + 0.23 - 0.0025, 0.0025}},
        {narrow, false, {0.23 + 0.008, 0.144 + 0.23 - 0.008, 0.005}},
        {narrow, true, {0.23 + 0.0025, 0.144 + 0.23 - 0.0025, 0.0015}},
    };
    for (const auto& c : cases) {
        const auto m = SunburstGeometry::sectorMetrics(c.segment, 5, kFractions, c.dark);
        EXPECT_NEAR(m.startRadius, c.expected.startRadius, 1e-12);
        EXPECT_NEAR(m.endRadius, c.expected.endRadius, 1e-12);
        EXPECT_NEAR(m.angularGap, c.expected.angularGap, 1e-12);
    }
    // Thin rings inset by their own share.
    EXPECT_NEAR(SunburstGeometry::sectorMetrics(wide, 100, kFractions, false).startRadius,
                2 * 0.0072 + 0.23 + 0.0072 * 0.08, 1e-12);
}

TEST(SunburstGeometry, HitTestFindsTheSegmentUnderThePoint) {
    // /a (0.2 turn) holds /a/x; /c (0.2 turn) holds nothing, so the second
    // ring is a gap there; /b (0.6 turn) holds a run of slivers.
    DiskMapNode b = arcs("/b", {0.01, 0.01, 0.01, 0.01, 0.01}, 0.75 * kTurn);
    DiskMapNode a = folder("/a", b.size / 3, {folder("/a/x", b.size / 3)});
    DiskMapNode c = folder("/c", b.size / 3);
    SunburstLayoutSnapshot layout(folder("/", a.size + c.size + b.size, {a, c, b}), 5);
    // The radii in the table below hold for two rings only, so a different count has to stop the
    // test here.
    ASSERT_EQ(layout.ringCount(), 2);
    const auto& sliver = layout.segmentsByID().at("usage:///b/2");
    const double bAngle = (sliver.startRadians + sliver.endRadians) / 2;
    // Children keep the order a, c, b, so /c covers 0.2 to 0.4 of the turn and 0.3 is its middle.
    const double gapAngle = kTop + 0.3 * kTurn;

    const Size square{200, 200};  // R = 100; ring 0 spans 23...59, ring 1 59...95
    struct Case {
        const char* what;
        Point at;
        Size size;
        std::optional<std::string> expected;
    };
    // Both outer edges belong to the chart: radius 23 hits ring 0 and radius 95 still hits ring 1.
    // A point just left of the top has an angle slightly before the start, which must fold round
    // to the end of the turn, where /b lies. In the 400 by 200 area the centre moves to (200,
    // 100), in the 200 by 300 one to (100, 150). A sliver is found by its own ID, even where
    // painting would merge it with its neighbours.
    const Case cases[] = {
        {"the hole", {100, 100}, square, std::nullopt},
        {"just inside the hole", {100, 100 - 22.9}, square, std::nullopt},
        {"inner edge at the top", {100, 100 - 23}, square, "usage:///a"},
        {"outer edge at the top", {100, 100 - 95}, square, "usage:///a/x"},
        {"just outside", {100, 100 - 95.1}, square, std::nullopt},
        {"a corner", {1, 1}, square, std::nullopt},
        {"just left of the top", {99.9, 100 - 40}, square, "usage:///b"},
        {"the gap over /c", {100 + 80 * std::cos(gapAngle), 100 + 80 * std::sin(gapAngle)}, square, std::nullopt},
        {"a sliver inside a run",
         {100 + 80 * std::cos(bAngle), 100 + 80 * std::sin(bAngle)}, square, "usage:///b/2"},
        {"a wide area uses its centred square", {200, 100 - 23}, {400, 200}, "usage:///a"},
        {"a tall area too", {100, 150 - 95}, {200, 300}, "usage:///a/x"},
        {"a zero-size area", {0, 0}, {0, 0}, std::nullopt},
        {"a negative area", {0, 0}, {-10, -10}, std::nullopt},
        {"a point that is not a number", {std::nan(""), 50}, square, std::nullopt},
        {"an infinite point", {std::numeric_limits<double>::infinity(), 50}, square, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit = SunburstGeometry::hitTest(layout, c.at, c.size, kFractions);
        EXPECT_EQ(hit ? std::optional<std::string>(hit->id()) : std::nullopt, c.expected) << c.what;
    }
}

TEST(SunburstGeometry, AnglesFoldIntoOneTurnFromTheTop) {
    EXPECT_DOUBLE_EQ(SunburstGeometry::foldAngle(kTop), kTop);
    // Minus pi lies before the start of the turn, so one full turn is added to it.
    EXPECT_DOUBLE_EQ(SunburstGeometry::foldAngle(-std::numbers::pi), std::numbers::pi);
    EXPECT_DOUBLE_EQ(SunburstGeometry::foldAngle(0.5), 0.5);
    // Doubles near 1e9 are about 1.2e-7 apart, so a tighter tolerance than 1e-6 would ask for
    // digits the input doesn't have.
    EXPECT_NEAR(SunburstGeometry::foldAngle(1e9), std::fmod(1e9 - kTop, kTurn) + kTop, 1e-6);
    EXPECT_TRUE(std::isnan(SunburstGeometry::foldAngle(std::nan(""))));
}

TEST(SunburstGeometry, HoveredNodeOnlyFromThisLayout) {
    SunburstLayoutSnapshot layout(folder("/", 10, {folder("/a", 10)}), 5);
    EXPECT_EQ(SunburstGeometry::hoveredNode(layout, "usage:///a")->path, "/a");
    EXPECT_EQ(SunburstGeometry::hoveredNode(layout, "usage:///elsewhere"), nullptr);
    EXPECT_EQ(SunburstGeometry::hoveredNode(layout, std::nullopt), nullptr);
}

TEST(SunburstSectorsPlan, EmptyLayoutPaintsNothing) {
    EXPECT_TRUE(SunburstSectorsPlan::plan(SunburstLayoutSnapshot::empty(), std::nullopt, kFractions, false).empty());
}

TEST(SunburstSectorsPlan, SliversMergeIntoPaleRunsPerBranch) {
    // /a: five 0.01 slivers, then the rest of a 2-radian branch.
    const auto layout = twoBranches({0.01, 0.01, 0.01, 0.01, 0.01}, 2.0, {});
    for (bool dark : {false, true}) {
        // The run has to be found within /a, since its five slivers add up to 0.05 radians; each
        // of them alone would leave no sector in this ring.
        const auto ring = atDepth(SunburstSectorsPlan::plan(layout, std::nullopt, kFractions, dark), 1);
        ASSERT_EQ(ring.size(), 3u) << dark;  // the run, /a/rest, /b/rest
        const auto& run = ring[0];
        EXPECT_TRUE(run.isRun);
        // The gap is that of one segment as wide as the whole run, taken once at either end and
        // not between the slivers.
        const double gap = SunburstGeometry::sectorMetrics(1, 0.05, 2, kFractions, dark).angularGap;
        EXPECT_NEAR(run.startRadians, kTop + gap, 1e-9);
        EXPECT_NEAR(run.endRadians, kTop + 0.05 - gap, 1e-9);
        EXPECT_DOUBLE_EQ(run.opacity, dark ? 0.42 : 0.38);
        // A run takes its colour from its first sliver and shows it paler through opacity alone.
        const Rgba first = DiskMapPalette::color(layout.segmentsByID().at("usage:///a/0"), dark);
        EXPECT_EQ(run.color, first);
        // The gradient scales the run's opacity further: in light it goes from 0.3572 to 0.2736,
        // in dark from the full 0.42 to 0.3864.
        EXPECT_NEAR(run.gradientStart.a, dark ? 0.42 : 0.38 * 0.94, 1e-12);
        EXPECT_NEAR(run.gradientEnd.a, dark ? 0.42 * 0.92 : 0.38 * 0.72, 1e-12);
        EXPECT_EQ(run.stroke, dark ? Rgba::black(0.24) : Rgba::white(0.2));
        EXPECT_FALSE(ring[1].isRun);
        EXPECT_DOUBLE_EQ(ring[1].opacity, 1);
    }
}

TEST(SunburstSectorsPlan, RunsBreakAtBranchesAndWideSegmentsAndNarrowRunsStayBlank) {
    struct Case {
        const char* what;
        std::vector<double> a;
        double aSpan;
        std::vector<double> b;
        // Depth-1 sectors in order: true for a run, false for one on its own.
        std::vector<bool> runs;
    };
    // Blank slivers leave no entry, so the first case has four sectors: 1.0, 0.5, the 0.49 that
    // pads /a, and all of /b. In the second, the slivers of /a and /b touch and would make one run
    // of 0.08, but the branch boundary splits them into two of 0.04. A run of 0.04 is painted
    // while 0.027 in the last case is not, so the threshold lies between the two.
    const Case cases[] = {
        {"one sliver between two wide segments", {1.0, 0.01, 0.5}, 2.0, {}, {false, false, false, false}},
        {"two touching branches", {1.0, 0.02, 0.02}, 1.04, {0.02, 0.02}, {false, true, true, false}},
        {"a run interrupted by a wide segment", {0.01, 0.01, 0.01, 0.01, 0.5, 0.01, 0.01, 0.01, 0.01}, 0.58, {},
         {true, false, true, false}},
        {"three slivers sum below the threshold", {0.009, 0.009, 0.009, 1.0}, 2.0, {}, {false, false, false}},
    };
    for (const auto& c : cases) {
        const auto layout = twoBranches(c.a, c.aSpan, c.b);
        const auto ring = atDepth(SunburstSectorsPlan::plan(layout, std::nullopt, kFractions, false), 1);
        std::vector<bool> runs;
        for (const auto& s : ring) runs.push_back(s.isRun);
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(SunburstSectorsPlan, TheFirstRingPaintsSmallerSegmentsAlone) {
    DiskMapNode root = arcs("/", {0.01, 0.005}, kTurn);
    SunburstLayoutSnapshot layout(root, 5);
    const auto plan = SunburstSectorsPlan::plan(layout, std::nullopt, kFractions, false);
    // The first ring has a lower limit for standing alone than the second: 0.01 radians is painted
    // here, whereas at depth 1 it is merged or left blank.
    ASSERT_EQ(plan.size(), 2u);  // 0.01 alone; the 0.005 sliver is blank; the rest
    EXPECT_FALSE(plan[0].isRun);
    // The light gap is a tenth of this narrow span, 0.001 on each side, so 0.008 of the 0.01
    // radians is painted.
    EXPECT_NEAR(plan[0].startRadians, kTop + 0.001, 1e-9);
    EXPECT_NEAR(plan[0].endRadians, kTop + 0.01 - 0.001, 1e-9);
}

TEST(SunburstSectorsPlan, OnlyASelectedStandaloneSegmentIsOutlined) {
    auto selected = std::make_shared<ScanCandidate>(test::candidate("/a/0", 1));
    auto sliver = std::make_shared<ScanCandidate>(test::candidate("/a/2", 1));
    DiskMapNode a = arcs("/a", {1.0, 0.01, 0.01, 0.01, 0.01}, 2.0);
    // Candidates must be attached before the tree is built, because the braced list below copies a
    // and b; later changes to them wouldn't reach the layout.
    a.children[0].candidate = selected;
    a.children[2].candidate = sliver;
    DiskMapNode b = arcs("/b", {}, kTurn - 2.0);
    SunburstLayoutSnapshot layout(folder("/", a.size + b.size, {a, b}), 5);

    // Lists the selection flag of each depth-1 sector. There are four: the 1.0 segment, the run of
    // four slivers, the rest of /a and all of /b.
    auto outlined = [&](const std::optional<Uuid>& id) {
        std::vector<bool> out;
        for (const auto& s : atDepth(SunburstSectorsPlan::plan(layout, id, kFractions, false), 1)) {
            out.push_back(s.isSelected);
            if (s.isSelected) {
                EXPECT_EQ(s.stroke, Rgba::white(0.9));
                EXPECT_DOUBLE_EQ(s.strokeWidth, 2.5);
            }
        }
        return out;
    };
    EXPECT_EQ(outlined(selected->id), (std::vector<bool>{true, false, false, false}));
    // A selected sliver is drawn as part of a run, and outlining that run would mark its
    // neighbours too, so no sector is flagged.
    EXPECT_EQ(outlined(sliver->id), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(outlined(std::nullopt), (std::vector<bool>{false, false, false, false}));
}

TEST(SunburstSectorsPlan, SectorsWithBrokenAnglesAreSkipped) {
    DiskMapNode root = arcs("/", {1.0, 1.0}, kTurn);
    SunburstLayoutSnapshot layout(root, 5);
    // A damaged map: the copy's segments carry what no sector can be drawn from.
    auto& segments = const_cast<std::vector<std::vector<SunburstSegment>>&>(layout.segmentsByDepth());
    // One broken end is enough to drop a sector. Of the three segments in the ring, the first
    // loses its end and the second its start, which leaves the padding child.
    segments[0][0].endRadians = std::nan("");
    segments[0][1].startRadians = std::numeric_limits<double>::infinity();
    const auto plan = SunburstSectorsPlan::plan(layout, std::nullopt, kFractions, true);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_TRUE(std::isfinite(plan[0].startRadians) && std::isfinite(plan[0].endRadians));
}

TEST(SunburstRedrawKey, EqualOverEveryInputThatChangesPixels) {
    const SunburstRedrawKey base{42, std::nullopt, 0.23, 0.95, false, 1056, 1056, 2};
    EXPECT_EQ(base, (SunburstRedrawKey{42, std::nullopt, 0.23, 0.95, false, 1056, 1056, 2}));
    // Each copy differs from the base in a single field, so an equality that ignored that field
    // would fail on exactly one of them.
    std::vector<SunburstRedrawKey> changed(7, base);
    changed[0].signature = 43;
    changed[1].selectedCandidateID = Uuid::random();
    changed[2].innerFraction = 0.24;
    changed[3].outerFraction = 0.9;
    changed[4].darkAppearance = true;
    changed[5].pixelWidth = 528;
    changed[6].devicePixelRatio = 1;
    for (const auto& k : changed) EXPECT_NE(k, base);
}

TEST(SunburstChartPresentation, CentreDiscWithAndWithoutParent) {
    const DiskMapNode root = folder("/Users/me", 2'500'000'000);
    const DiskMapNode parent = folder("/Users", 9'000'000'000);
    const DiskMapNode hovered = folder("/Users/me/Movies", 1'200'000'000);

    // With neither parent nor hovered node the disc shows the root itself and nothing can be
    // clicked. At a side of 528 the font size is 27.456, the padding 6.336 and the disc 0.205 *
    // 528 = 108.24 wide, all free of their limits.
    const auto top = SunburstChartPresentation::centreDisc(root, nullptr, nullptr, 528, kFractions);
    EXPECT_FALSE(top.showsArrow);
    EXPECT_EQ(top.sizeText, "2.5 GB");
    EXPECT_EQ(top.name, "me");
    EXPECT_EQ(top.toolTip, "/Users/me");
    EXPECT_FALSE(top.isClickable);
    EXPECT_FALSE(top.isAccessible);
    EXPECT_NEAR(top.sizeFontSize, 528 * 0.052, 1e-9);
    EXPECT_NEAR(top.padding, 528 * 0.012, 1e-9);
    EXPECT_NEAR(top.side, (0.23 - 0.025) * 528, 1e-9);

    const auto inner = SunburstChartPresentation::centreDisc(root, &parent, nullptr, 200, kFractions);
    EXPECT_TRUE(inner.showsArrow);
    EXPECT_EQ(inner.toolTip, "Back to Users");
    EXPECT_TRUE(inner.isClickable);
    EXPECT_TRUE(inner.isAccessible);
    // 200 * 0.052 would be 10.4, so the lower limit of 14 applies; the padding has no such floor
    // here and stays at 200 * 0.012.
    EXPECT_DOUBLE_EQ(inner.sizeFontSize, 14);
    EXPECT_DOUBLE_EQ(inner.padding, 2.4);

    // Hovering replaces the size and name and hides the arrow, even though a parent exists. The
    // padding would be 12 at this side and is capped at 8.
    const auto over = SunburstChartPresentation::centreDisc(root, &parent, &hovered, 1000, kFractions);
    EXPECT_FALSE(over.showsArrow);
    EXPECT_EQ(over.sizeText, "1.2 GB");
    EXPECT_EQ(over.name, "Movies");
    EXPECT_DOUBLE_EQ(over.padding, 8);
}

TEST(SunburstChartPresentation, HighlightFollowsOnlyThisLayoutsSegments) {
    SunburstLayoutSnapshot layout(folder("/", 10, {folder("/a", 10)}), 5);
    const auto lit = SunburstChartPresentation::highlight(layout, "usage:///a", kFractions, true);
    ASSERT_TRUE(lit);
    // The highlight carries its segment, so the expected tints come from the same palette call as
    // the sector's own colour.
    const Rgba c = DiskMapPalette::color(lit->segment, true);
    EXPECT_EQ(lit->fill, c.opacity(0.14));
    EXPECT_EQ(lit->shadow, c.opacity(0.24));
    EXPECT_EQ(lit->stroke, Rgba::white(0.82));
    EXPECT_FALSE(SunburstChartPresentation::highlight(layout, "usage:///other", kFractions, true));
    EXPECT_FALSE(SunburstChartPresentation::highlight(layout, std::nullopt, kFractions, true));
}

TEST(SunburstChartPresentation, PopoverSizeFollowsItsTexts) {
    using SunburstChartPresentation::popoverSize;
    struct Case {
        bool explained;
        double name, size, side;
        Size expected;
    };
    // The explained form ignores its text widths: it is 260 wide, or side - 16 where that is less,
    // as in 200 - 16 = 184. The plain form takes the wider of name + 24 and size text + 36, rounds
    // up and stays within 124 to 280. The side has the last word over that minimum: 100 leaves 84,
    // and 10 would leave -6, which becomes 0.
    const Case cases[] = {
        {true, 500, 50, 528, {260, 112}},
        {true, 0, 0, 200, {184, 112}},
        {false, 40, 30, 528, {124, 58}},     // short texts keep the minimum
        {false, 150.2, 30, 528, {175, 58}},  // ceil(150.2) + 24
        {false, 20, 150, 528, {186, 58}},    // the size text and its dot
        {false, 900, 30, 528, {280, 58}},
        {false, 900, 30, 100, {84, 58}},     // never wider than S - 16
        {false, 40, 30, 10, {0, 58}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popoverSize(c.explained, c.name, c.size, c.side), c.expected) << c.name << " " << c.side;
}

TEST(SunburstChartPresentation, PopoverSitsBesideThePointerAndInsideTheSquare) {
    using SunburstChartPresentation::popoverOrigin;
    struct Case {
        const char* what;
        Point pointer;
        Size popover;
        double side;
        Point expected;
    };
    // The popover starts 14 points right of and below the pointer. If it doesn't fit, it flips to
    // the other side, each axis on its own: at x = 450 it would end at 614, so it moves to 450 -
    // 14 - 150 = 286 while y stays 114. A flip that passes the edge is held at 8: 60 - 164 is
    // -104.
    const Case cases[] = {
        {"below and right", {100, 100}, {150, 58}, 528, {114, 114}},
        {"near the right edge", {450, 100}, {150, 58}, 528, {286, 114}},
        {"near the bottom", {100, 480}, {150, 58}, 528, {114, 408}},
        {"near the top-left corner's far side", {500, 500}, {150, 58}, 528, {336, 428}},
        {"flipped past the left edge stays at 8", {60, 60}, {150, 58}, 160, {8, 74}},
        {"a square too small keeps the corner at 8", {20, 20}, {124, 58}, 40, {8, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(popoverOrigin(c.pointer, c.popover, c.side), c.expected) << c.what;
}

TEST(SunburstChartPresentation, PopoverTextsAndTheTallFormForExplainedNodes) {
    DiskMapNode plain = folder("/a", 1'500'000);
    DiskMapNode held = test::pseudo("disk://hidden/held", "Held files", 2'000'000);
    SunburstLayoutSnapshot layout(folder("/", 3'500'000, {plain, held}), 5);
    // Text measurement is passed in as functions, so seven points per character replace real fonts
    // and the result is the same on every machine.
    auto width = [](const std::string& text) { return static_cast<double>(text.size()) * 7; };

    const auto a = SunburstChartPresentation::popover(layout.segmentsByID().at("usage:///a"), {10, 10}, 528, false,
                                                      width, width);
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.sizeText, "1.5 MB");
    EXPECT_FALSE(a.explanation);
    // The texts measure 7 and 42 points, so even 42 + 36 = 78 falls short and the minimum width of
    // 124 applies.
    EXPECT_EQ(a.size, (Size{124, 58}));
    EXPECT_EQ(a.origin, (Point{24, 24}));
    EXPECT_EQ(a.dot, DiskMapPalette::color(layout.segmentsByID().at("usage:///a"), false));

    const auto tall = SunburstChartPresentation::popover(layout.segmentsByID().at("disk://hidden/held"), {10, 10},
                                                         528, false, width, width);
    EXPECT_EQ(tall.size, (Size{260, 112}));
    ASSERT_TRUE(tall.explanation);
    EXPECT_TRUE(tall.explanation->starts_with("Files you deleted that an app still has open."));
}

TEST(SunburstChartPresentation, AccessibilityTexts) {
    // The children hold just 3 bytes between them, so the 3 GB in the text must come from the
    // root's own size; they only supply the count of areas.
    DiskMapNode root = folder("/Users/me", 3'000'000'000, {folder("/Users/me/a", 1), folder("/Users/me/b", 2)});
    const DiskMapNode parent = folder("/Users", 9'000'000'000);
    SunburstLayoutSnapshot layout(root, 5);
    const auto top = SunburstChartPresentation::accessibility(root, nullptr, layout, false);
    EXPECT_EQ(top.label, "Storage map for me");
    EXPECT_EQ(top.value, "3 GB across 2 mapped areas");
    EXPECT_EQ(top.hint, "Use the folder browser to explore this folder. Switch to List to browse all matched files.");
    // The last argument adds the "Mapping folders" prefix to the value, while the parent changes
    // the hint.
    const auto inner = SunburstChartPresentation::accessibility(root, &parent, layout, true);
    EXPECT_EQ(inner.value, "Mapping folders, 3 GB across 2 mapped areas");
    EXPECT_EQ(inner.hint,
              "Activate the center button to return to Users. Switch to List to browse all matched files.");
}

TEST(SunburstChartPresentation, SweepTurnsWithTheWallClockAndRestsUnderReduceMotion) {
    using SunburstChartPresentation::sweepAngle;
    // Compared within one turn: a whole turn may come out as 2 pi.
    auto turnOf = [](double angle) { return std::remainder(angle, kTurn); };
    // One turn takes 3.6 seconds, so 0.9 seconds is a quarter. The angle follows from the date
    // alone, with no start time to keep.
    EXPECT_NEAR(turnOf(sweepAngle(Date::sinceReferenceDate(3.6 * 1000), false)), 0, 1e-9);
    EXPECT_NEAR(turnOf(sweepAngle(Date::sinceReferenceDate(3.6 * 1000 + 0.9), false)), kTurn / 4, 1e-9);
    EXPECT_NEAR(turnOf(sweepAngle(Date::sinceReferenceDate(3.6 * 1000 + 2.7), false)), -kTurn / 4, 1e-9);
    EXPECT_NEAR(turnOf(sweepAngle(Date::sinceReferenceDate(3.6 * 1001), false)), 0, 1e-9);
    // The date is a quarter turn in, where a moving sweep would stand at 90 degrees; the fixed
    // 43.2 shows that the clock is ignored.
    EXPECT_DOUBLE_EQ(sweepAngle(Date::sinceReferenceDate(3.6 * 1000 + 0.9), true), 43.2 * std::numbers::pi / 180);
}

}  // namespace
}  // namespace dravik

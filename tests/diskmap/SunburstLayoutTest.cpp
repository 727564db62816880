/*
 * Pins down how a folder tree becomes the rings and sectors of a sunburst. The tests lay out one
 * small tree whose sizes give round fractions of a turn, then read the result back through its
 * segment list, its lookups by ID and depth, and the hit test from an angle and depth to a
 * segment. Further tests cover trees that yield no sectors, the signature that tells two layouts
 * apart, and copies that outlive the snapshot they were made from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MapFixtures.h"
#include "diskmap/SunburstLayout.h"
#include "diskmap/SunburstLayoutSnapshot.h"

namespace dravik {
namespace {

using test::folder;

constexpr double kStart = SunburstLayout::startRadians;
constexpr double kEnd = SunburstLayout::endRadians;
constexpr double kTurn = 2 * std::numbers::pi;

std::vector<std::string> idsOf(const std::vector<SunburstSegment>& segments) {
    std::vector<std::string> ids;
    for (const auto& s : segments) ids.push_back(s.id());
    return ids;
}

// "/" (40): /z (0, holding /z/q 5), /a (30: /a/x 30 holding /a/x/y 30), /b (10: two empty children).
DiskMapNode sample() {
    // The children are deliberately not in size order, and /z has size 0 although its child has 5,
    // so a layout that looked into empty nodes would show /z/q.
    return folder("/", 40, {folder("/z", 0, {folder("/z/q", 5)}),
                            folder("/a", 30, {folder("/a/x", 30, {folder("/a/x/y", 30)})}),
                            folder("/b", 10, {folder("/b/e", 0), folder("/b/f", 0)})});
}

TEST(SunburstLayout, SectorsFollowBytesAndSkipEmptyNodes) {
    EXPECT_DOUBLE_EQ(kStart, -1.5707963267948966);
    EXPECT_DOUBLE_EQ(kEnd, 4.71238898038469);

    SunburstLayoutSnapshot layout(sample(), 5);
    EXPECT_EQ(idsOf(layout.segments()),
              (std::vector<std::string>{"usage:///a", "usage:///a/x", "usage:///a/x/y", "usage:///b"}));
    EXPECT_EQ(layout.ringCount(), 3);
    EXPECT_EQ(layout.leafCount(), 4);  // /z/q, /a/x/y, /b/e and /b/f: sizes and depth do not matter

    const auto& a = layout.segmentsByID().at("usage:///a");
    const auto& b = layout.segmentsByID().at("usage:///b");
    EXPECT_EQ(a.depth, 0);
    EXPECT_EQ(a.branchIndex, 0);
    EXPECT_DOUBLE_EQ(a.startRadians, kStart);
    // /a holds 30 of the root's 40 bytes, so it covers 0.75 of the turn and ends at -π/2 + 1.5π =
    // π. /b takes the remaining quarter.
    EXPECT_DOUBLE_EQ(a.endRadians, kStart + 0.75 * kTurn);
    // Branch indexes count the sectors drawn, not the root's children: /b is the third child but
    // gets index 1 because /z has no sector.
    EXPECT_EQ(b.branchIndex, 1);
    EXPECT_EQ(b.endRadians, kEnd);  // the last sector closes exactly

    // Descendants carry their ring-0 ancestor's branch at every depth, and a
    // single child fills its parent exactly.
    const auto& y = layout.segmentsByID().at("usage:///a/x/y");
    EXPECT_EQ(y.depth, 2);
    EXPECT_EQ(y.branchIndex, 0);
    // EXPECT_EQ on doubles demands identical values, where EXPECT_DOUBLE_EQ tolerates a few units
    // of rounding. The inherited angles must therefore be carried over, not arrive with a rounding
    // difference.
    EXPECT_EQ(y.branchStartRadians, a.startRadians);
    EXPECT_EQ(y.branchEndRadians, a.endRadians);
    EXPECT_EQ(y.startRadians, a.startRadians);
    EXPECT_EQ(y.endRadians, a.endRadians);
    EXPECT_EQ(layout.nodesByID().at("usage:///a/x")->size, 30);
    EXPECT_EQ(layout.segmentsByDepth()[1].size(), 1u);
}

TEST(SunburstLayout, HitTestOwnsSharedBoundariesByTheLaterSegment) {
    SunburstLayoutSnapshot layout(sample(), 5);
    const double boundary = layout.segmentsByID().at("usage:///a").endRadians;
    struct Case {
        double angle;
        int depth;
        std::optional<std::string> id;
    };
    // A sector includes its start and excludes its end, so the shared boundary at π belongs to /b,
    // and kEnd, the end of the last sector, belongs to none. Depths outside the rings and a NaN
    // angle give no hit.
    const Case cases[] = {
        {kStart, 0, "usage:///a"},
        {boundary, 0, "usage:///b"},
        {kEnd - 1e-9, 0, "usage:///b"},
        {kEnd, 0, std::nullopt},
        {boundary + 0.1, 1, std::nullopt},  // under /b, whose children are empty
        {kStart + 0.1, 2, "usage:///a/x/y"},
        {kStart, 3, std::nullopt},
        {kStart, -1, std::nullopt},
        {std::nan(""), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto hit = layout.segment(c.angle, c.depth);
        EXPECT_EQ(hit ? std::optional<std::string>(hit->id()) : std::nullopt, c.id) << c.angle << " @" << c.depth;
    }
}

TEST(SunburstLayout, DepthLimitAndEmptyRoots) {
    SunburstLayoutSnapshot oneRing(sample(), 1);
    EXPECT_EQ(idsOf(oneRing.segments()), (std::vector<std::string>{"usage:///a", "usage:///b"}));
    EXPECT_EQ(oneRing.ringCount(), 1);
    // The depth limit cuts the rings but not the leaf count, which still covers the whole tree.
    EXPECT_EQ(oneRing.leafCount(), 4);

    // Three ways to get no sectors: a depth limit of 0, a root of size 0 despite a 3-byte child,
    // and the shared empty layout. Each still reports one ring with an empty row for it.
    for (const auto& layout : {SunburstLayoutSnapshot(sample(), 0), SunburstLayoutSnapshot(folder("/", 0, {folder("/a", 3)}), 5),
                               SunburstLayoutSnapshot::empty()}) {
        EXPECT_TRUE(layout.segments().empty());
        EXPECT_EQ(layout.ringCount(), 1);
        EXPECT_EQ(layout.segmentsByDepth().size(), 1u);
        EXPECT_FALSE(layout.segment(kStart, 0));
    }
    const auto& empty = SunburstLayoutSnapshot::empty();
    EXPECT_EQ(empty.root().id, "disk://root");
    EXPECT_EQ(empty.leafCount(), 1);
    // The two roots differ in ID, yet the signatures match: with no sectors drawn, the root's ID
    // makes no difference.
    EXPECT_EQ(empty.signature(), SunburstLayoutSnapshot(folder("/x", 0), 5).signature());

    SunburstLayoutSnapshot single(folder("/", 7, {folder("/only", 7)}), 5);
    ASSERT_EQ(single.segments().size(), 1u);
    EXPECT_EQ(single.segments()[0].startRadians, kStart);
    EXPECT_EQ(single.segments()[0].endRadians, kEnd);
}

TEST(SunburstLayout, SignatureFollowsGeometryNotCandidates) {
    const DiskMapNode tree = sample();
    const auto signature = SunburstLayoutSnapshot(tree, 5).signature();
    EXPECT_EQ(SunburstLayoutSnapshot(tree, 5).signature(), signature);

    DiskMapNode withCandidate = tree;
    withCandidate.children[1].candidate = std::make_shared<const ScanCandidate>(test::candidate("/a", 30));
    EXPECT_EQ(SunburstLayoutSnapshot(withCandidate, 5).signature(), signature);

    DiskMapNode resized = tree;
    resized.children[1].children[0].children[0].size = 29;  // /a/x/y: same angles, other bytes
    EXPECT_NE(SunburstLayoutSnapshot(resized, 5).signature(), signature);

    DiskMapNode renamed = tree;
    // Only the ID of /b changes here. The angles stay as they were, so the signature has to take
    // in segment IDs as well as sizes.
    renamed.children[2].id = "usage:///c";
    EXPECT_NE(SunburstLayoutSnapshot(renamed, 5).signature(), signature);
}

TEST(SunburstLayout, CopiesShareTheLaidOutTree) {
    std::optional<SunburstLayoutSnapshot> copy;
    {
        SunburstLayoutSnapshot original(sample(), 5);
        copy = original;
    }
    // The original is gone by now, so the node pointers in the copy's segments and lookup still
    // have to reach a living tree.
    EXPECT_EQ(copy->segments().front().node->size, 30);
    EXPECT_EQ(copy->nodesByID().at("usage:///b")->name, "b");
}

}  // namespace
}  // namespace dravik

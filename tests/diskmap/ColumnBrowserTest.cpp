/*
 * Checks the column browser of the disk map, from plain calculations up to timed closing. The node
 * path and the list of open ids decide which columns are shown; the width and the scroll position
 * then decide how many fit and which one leads, and the presentation joins both with the layouts.
 * ColumnBrowserState keeps closed columns open for a moment so that they can slide out, then drops
 * them through a job on the main executor. A manual clock and executor stand in for real time, so
 * a test must let the close fall asleep before it moves the clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "MapFixtures.h"
#include "diskmap/ColumnBrowserState.h"
#include "diskmap/DiskMapColumnBack.h"
#include "diskmap/DiskMapColumnBrowserPresentation.h"

namespace dravik {
namespace {

using test::folder;

// /a/b/c/d with a sibling /a/x, and /a/b/c/d holding one file.
DiskMapNode tree() {
    // Children stand in order of size, so /a/b (60) comes before /a/x (30) and following first
    // children leads down through b.
    return folder("/", 100,
                  {folder("/a", 90,
                          {folder("/a/b", 60, {folder("/a/b/c", 40, {folder("/a/b/c/d", 20, {folder("/a/b/c/d/f", 20)})})}),
                           folder("/a/x", 30)})});
}

// Follows first children and returns depth + 1 nodes, so depth 2 gives /, /a and /a/b. The
// pointers lead into `root`, which must outlive them, and the chain must be deep enough, since
// front() on a node without children is undefined.
std::vector<const DiskMapNode*> pathTo(const DiskMapNode& root, std::size_t depth) {
    std::vector<const DiskMapNode*> path{&root};
    while (path.size() <= depth) path.push_back(&path.back()->children.front());
    return path;
}

std::vector<std::string> idsOf(const std::vector<const DiskMapNode*>& nodes) {
    std::vector<std::string> ids;
    for (const auto* n : nodes) ids.push_back(n->id);
    return ids;
}

TEST(ColumnBrowser, ColumnsFollowThePathAndKeepClosedColumnsOnlyWhileTheyStillExist) {
    const DiskMapNode root = tree();
    const auto four = pathTo(root, 3);  // / a b c
    const auto two = pathTo(root, 1);   // / a
    const auto fourIDs = idsOf(four);
    struct Case {
        const char* name;
        std::vector<const DiskMapNode*> path;
        std::vector<std::string> openIDs;
        std::vector<std::string> expected;
    };
    // Open ids add columns only if they are longer than a path of at least two nodes and begin
    // with it. The walk then goes on from the path's last node, child by child. In the missing
    // child case it keeps /a/b, fails on "gone" and so never gets to /a/b/c, although that node
    // exists.
    const std::vector<Case> cases{
        {"empty path", {}, fourIDs, {}},
        {"root alone ignores open ids", {&root}, fourIDs, {root.id}},
        {"open ids equal to the path", two, idsOf(two), idsOf(two)},
        {"open ids not longer", four, idsOf(two), fourIDs},
        {"closing columns beyond the path", two, fourIDs, fourIDs},
        {"open ids not beginning with the path", two, {root.id, "usage:///a/x", "usage:///a/b"}, idsOf(two)},
        {"walk stops at a missing child", two, {root.id, "usage:///a", "usage:///a/b", "usage:///gone", "usage:///a/b/c"},
         {root.id, "usage:///a", "usage:///a/b"}},
        {"walk stops where a node has no children", two,
         {root.id, "usage:///a", "usage:///a/x", "usage:///a/x/y"}, {root.id, "usage:///a", "usage:///a/x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(idsOf(diskMapBrowserColumns(c.path, c.openIDs)), c.expected) << c.name;
}

TEST(ColumnBrowser, MetricsPickOneOrTwoColumnsOfAtLeast340PointsAndTheLeadingColumn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        // `path` counts the columns of the current path, `shown` also those still sliding out.
        std::size_t path, shown;
        double width;
        // The leading column found by scrolling, or none before the first scroll.
        std::optional<int> measured;
        DiskMapColumnMetrics expected;
    };
    // Two columns share the width less one point: 681 gives (681 - 1) / 2 = 340 and just fits, 680
    // would give 339.5 and falls back to one. Without a measured column the leading one is the
    // path's length less the visible columns, 3 - 2 = 1 at 900 points; a measured 7 is held to the
    // last shown column, 2.
    const std::vector<Case> cases{
        {"681 points: two columns", 2, 2, 681, std::nullopt, {2, 340, 0}},
        {"680 points: one column", 2, 2, 680, std::nullopt, {1, 680, 1}},
        {"the root alone is one wide column", 1, 1, 1200, std::nullopt, {1, 1200, 0}},
        {"three columns, two visible, before any scroll", 3, 3, 900, std::nullopt, {2, 449.5, 1}},
        {"a measured column wins", 3, 3, 900, 0, {2, 449.5, 0}},
        {"the leading column stays among the shown", 3, 3, 900, 7, {2, 449.5, 2}},
        {"narrower than 340 keeps 340", 1, 1, 200, std::nullopt, {1, 340, 0}},
        {"zero width", 3, 3, 0, std::nullopt, {1, 340, 2}},
        {"a non-finite width counts as 0", 3, 3, nan, std::nullopt, {1, 340, 2}},
        {"negative infinity too", 2, 2, -std::numeric_limits<double>::infinity(), std::nullopt, {1, 340, 1}},
        {"no columns", 0, 0, 900, std::nullopt, {1, 900, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskMapColumnMetrics::of(c.path, c.shown, c.width, c.measured), c.expected) << c.name;
}

TEST(ColumnBrowser, LeadingColumnRoundsHalvesAwayFromZeroWithinTheShownColumns) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double minX, width;
        int count, expected;
    };
    // The values fit a step of 341 points, a column of 340 and one point between: -170.5 is
    // exactly half a step and rounds to 1, -170 is just under and gives 0. At -2000 the result
    // would be 6 and is held to the last column, 2. A width or count that is not positive, and NaN
    // or infinity, give 0.
    const std::vector<Case> cases{
        {-341, 340, 3, 1}, {-170.5, 340, 3, 1}, {-170, 340, 3, 0}, {25, 340, 3, 0}, {-2000, 340, 3, 2},
        {0, 340, 3, 0},    {-341, 0, 3, 0},     {-341, 340, 0, 0}, {-341, -5, 3, 0}, {NAN, 340, 3, 0},
        {-inf, 340, 3, 0}, {-341, inf, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskMapColumnBack::leadingColumn(c.minX, c.width, c.count), c.expected)
            << c.minX << " " << c.width << " " << c.count;
}

TEST(ColumnBrowser, EachColumnGetsItsBackControlLayoutAndSelectedRow) {
    const DiskMapNode root = tree();
    const auto three = pathTo(root, 2);  // / a b
    std::unordered_map<std::string, SunburstLayoutSnapshot> layouts;
    // Only / and /a get a layout here, so the columns after them have to take the other two layout
    // sources.
    layouts.emplace(root.id, SunburstLayoutSnapshot(root, 1));
    layouts.emplace(three[1]->id, SunburstLayoutSnapshot(*three[1], 1));
    // b has no layout; c and d slide out.
    const auto openIDs = idsOf(pathTo(root, 4));
    // Three columns belong to the path and two slide out. Two fit into 900 points, and the leading
    // one comes from the path alone, 3 - 2 = 1, not from the five shown.
    const auto p = presentColumnBrowser(three, openIDs, 900, std::nullopt, layouts);
    ASSERT_EQ(p.columns.size(), 5u);
    EXPECT_EQ(p.metrics.leadingColumn, 1);
    EXPECT_FALSE(p.columns[0].backParentName);
    EXPECT_EQ(p.columns[1].backParentName, root.name);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE(p.columns[i].backParentName) << i;

    using Source = DiskMapBrowserColumnSpec::LayoutSource;
    EXPECT_EQ(p.columns[0].layoutSource, Source::presentation);
    // Compares addresses: the column points at the map's own entry instead of a copy, so the
    // layouts must outlive the presentation.
    EXPECT_EQ(p.columns[0].layout, &layouts.at(root.id));
    EXPECT_EQ(p.columns[2].layoutSource, Source::empty);
    EXPECT_EQ(p.columns[2].layout, &SunburstLayoutSnapshot::empty());
    // Columns beyond the path are on their way out and get a layout of a single ring made from
    // their own node, while a path column without a layout stays empty.
    EXPECT_EQ(p.columns[3].layoutSource, Source::oneRing);
    EXPECT_EQ(p.columns[3].layout->ringCount(), 1);
    EXPECT_EQ(p.columns[3].layout->root().id, "usage:///a/b/c");

    // The selected row is the next node on the path, so the path's last column and those sliding
    // out have none.
    EXPECT_EQ(p.columns[0].selectedNodeID, three[1]->id);
    EXPECT_EQ(p.columns[1].selectedNodeID, three[2]->id);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_FALSE(p.columns[i].selectedNodeID) << i;
    EXPECT_TRUE(p.columns[3].hasDivider);
    EXPECT_FALSE(p.columns[4].hasDivider);

    // The first column never carries the back control, even when it leads.
    const auto atStart = presentColumnBrowser(three, idsOf(three), 900, 0, layouts);
    for (const auto& c : atStart.columns) EXPECT_FALSE(c.backParentName);
}

// Shares a hand-driven clock and executor between the closing tests; `closed` counts how often the
// browser reports a finished close.
class ColumnBrowserClosing : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    int closed = 0;

    // Moves the clock; when the close is `due`, waits for its job to be posted.
    void pass(double seconds, bool due = false) {
        // The pending close must be asleep before the clock moves; one that fell asleep afterwards
        // would count its 0.3 s from the later time.
        clock->waitForSleepers(1);
        clock->advance(seconds);
        if (due) { ASSERT_TRUE(executor->waitForJob()); }
        executor->runPending();
    }
};

TEST_F(ColumnBrowserClosing, GoingBackKeepsTheClosedColumnsForAMomentAndANewPathCancelsTheirClose) {
    using PathChange = ColumnBrowserState::PathChange;
    using Animation = ColumnBrowserState::Animation;
    const std::vector<std::string> four{"r", "a", "b", "c"}, two{"r", "a"}, other{"r", "x"};
    ColumnBrowserState state(executor, clock, [&] { ++closed; });
    EXPECT_EQ(state.pathChanged(four, four, false), PathChange{});  // on screen: no scroll
    EXPECT_EQ(state.openIDs(), four);

    // Going back names the column to scroll to, the animation, and whether a close is now pending.
    // The open ids stay at four so that b and c can still be drawn while they slide out.
    EXPECT_EQ(state.pathChanged(four, two, false), (PathChange{"a", Animation::slide, true}));
    EXPECT_EQ(state.openIDs(), four);
    pass(0.29);
    EXPECT_EQ(state.openIDs(), four);
    pass(0.01, true);
    EXPECT_EQ(state.openIDs(), two);
    EXPECT_EQ(closed, 1);

    // Opening a node within the 0.3 s cancels the pending close.
    state.pathChanged(two, four, false);
    state.pathChanged(four, two, false);
    EXPECT_TRUE(state.isClosing());
    EXPECT_EQ(state.pathChanged(two, other, false), (PathChange{"x", Animation::slide, false}));
    EXPECT_FALSE(state.isClosing());
    EXPECT_EQ(state.openIDs(), other);
    // Goes well past 0.3 s, so a close that was not truly cancelled would show up in the open ids
    // or in the count.
    clock->advance(1);
    executor->runPending();
    EXPECT_EQ(state.openIDs(), other);
    EXPECT_EQ(closed, 1);

    // Twice within 0.3 s: the second close replaces the first.
    state.pathChanged(other, four, false);
    state.pathChanged(four, {"r", "a", "b"}, false);
    state.pathChanged({"r", "a", "b"}, two, false);
    // Time has not moved since the first of the two closes, so both would be due here; the count
    // goes up by one, which shows that only the second ran.
    pass(0.3, true);
    EXPECT_EQ(state.openIDs(), two);
    EXPECT_EQ(closed, 2);
}

TEST_F(ColumnBrowserClosing, TheRootReduceMotionAndSidewaysChangesActAtOnce) {
    using PathChange = ColumnBrowserState::PathChange;
    using Animation = ColumnBrowserState::Animation;
    const std::vector<std::string> four{"r", "a", "b", "c"}, two{"r", "a"};
    // The callback for a finished close is optional and left out here.
    ColumnBrowserState state(executor, clock);
    state.pathChanged(four, four, false);
    // Going back to the root keeps no closed columns, just as diskMapBrowserColumns ignores open
    // ids there, so nothing is left to close later.
    EXPECT_EQ(state.pathChanged(four, {"r"}, false), (PathChange{"r", Animation::slide, false}));
    EXPECT_EQ(state.openIDs(), std::vector<std::string>{"r"});

    state.pathChanged({"r"}, four, true);
    // With reduced motion nothing slides, so the columns go at once and no close is pending.
    EXPECT_EQ(state.pathChanged(four, two, true), (PathChange{"a", Animation::none, false}));
    EXPECT_EQ(state.openIDs(), two);
    EXPECT_FALSE(state.isClosing());
    EXPECT_EQ(state.pathChanged(two, {}, false), PathChange{});
    EXPECT_TRUE(state.openIDs().empty());
}

TEST_F(ColumnBrowserClosing, ACloseDueAfterTheBrowserIsGoneNeverRuns) {
    {
        ColumnBrowserState state(executor, clock, [&] { ++closed; });
        state.pathChanged({"r", "a", "b"}, {"r", "a", "b"}, false);
        state.pathChanged({"r", "a", "b"}, {"r", "a"}, false);
        // Makes sure the close is already asleep when the browser is destroyed at the end of this
        // block; otherwise the test might pass without a pending close.
        clock->waitForSleepers(1);
    }
    clock->advance(1);
    executor->runPending();
    EXPECT_EQ(closed, 0);
}

TEST(ColumnBrowser, TheMeasuredLeadingColumnIsStoredOnlyWhenItChanges) {
    auto clock = std::make_shared<test::ManualClock>();
    ColumnBrowserState state(std::make_shared<test::ManualMainExecutor>(), clock);
    EXPECT_FALSE(state.leadingColumn());
    // The result says whether the stored value changed, so a repeated measurement can be told from
    // a new one.
    EXPECT_TRUE(state.setLeadingColumn(1));
    EXPECT_FALSE(state.setLeadingColumn(1));
    EXPECT_EQ(state.leadingColumn(), 1);
    state.forgetLeadingColumn();
    EXPECT_FALSE(state.leadingColumn());
}

}  // namespace
}  // namespace dravik

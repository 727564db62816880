/*
 * Checks the layout arithmetic on plain numbers, without creating a widget: where a page's column
 * sits, how a flow breaks into rows, and how text shrinks or an arrangement is chosen. The
 * expected values are worked out by hand from the margins and gaps.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "design/FlowArrangement.h"
#include "design/PageColumn.h"
#include "design/TextFit.h"

namespace dravik {
namespace {

TEST(PageColumnTest, NarrowFillsWideCentres) {
    // Margins of 36 and a column of at most 1180: 900 − 72 = 828, and (1600 − 1180) / 2 = 210. At
    // 1252 both rules meet; at 50 the width stops at 0 instead of going negative.
    EXPECT_EQ(PageColumn::column(900), (PageColumn::Span{36, 828}));
    EXPECT_EQ(PageColumn::column(1600), (PageColumn::Span{210, 1180}));
    EXPECT_EQ(PageColumn::column(1252), (PageColumn::Span{36, 1180}));
    EXPECT_EQ(PageColumn::column(50), (PageColumn::Span{25, 0}));
    EXPECT_EQ(PageColumn::frame({900, 700}), (Rect{36, 34, 828, 636}));
}

TEST(FlowArrangementTest, WrapsWhenTheNextItemDoesNotFit) {
    const FlowArrangement flow{8};
    const std::vector<Size> items{{100, 20}, {100, 30}, {100, 25}};
    const auto rows = flow.arrange(items, 300);
    ASSERT_EQ(rows.size(), 2u);
    // Two items take 100 + 8 + 100 = 208; the third would bring that to 316, past 300.
    EXPECT_EQ(rows[0], (FlowArrangement::Row{{0, 1}, 208, 30}));
    EXPECT_EQ(rows[1], (FlowArrangement::Row{{2}, 100, 25}));
    EXPECT_EQ(flow.sizeThatFits(items, 300), (Size{300, 30 + 8 + 25}));
    EXPECT_EQ(flow.sizeThatFits(items, std::nullopt), (Size{316, 30}));

    const auto origins = flow.place(items, Rect{10, 5, 300, 100});
    // The second row starts below the tallest item of the first: 5 + 30 + 8 = 43.
    EXPECT_EQ(origins, (std::vector<Point>{{10, 5}, {118, 5}, {10, 43}}));
}

TEST(FlowArrangementTest, EdgeCases) {
    const FlowArrangement flow{8};
    EXPECT_EQ(flow.sizeThatFits({}, 240), (Size{240, 0}));
    EXPECT_EQ(flow.sizeThatFits({}, std::nullopt), (Size{0, 0}));
    // No items still give one row.
    EXPECT_EQ(flow.arrange({}, 100).size(), 1u);

    // An item wider than the width gets a row of its own, unbroken.
    const std::vector<Size> items{{40, 10}, {500, 12}, {40, 10}};
    const auto rows = flow.arrange(items, 200);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (FlowArrangement::Row{{1}, 500, 12}));
    EXPECT_EQ(flow.sizeThatFits(items, 200).height, 10 + 8 + 12 + 8 + 10);
}

TEST(TextFitTest, ShrinksBeforeTruncating) {
    EXPECT_EQ(fitText(300, 400, 0.7), (TextFit{1, false}));
    EXPECT_EQ(fitText(400, 300, 0.7), (TextFit{0.75, false}));
    // 600 / 1000 is below the 0.7 limit, so the text stops there and is cut.
    EXPECT_EQ(fitText(1000, 600, 0.7), (TextFit{0.7, true}));

    const std::array<double, 2> arrangements{320, 180};
    EXPECT_EQ(firstFit(arrangements, 400), 0u);
    EXPECT_EQ(firstFit(arrangements, 200), 1u);
    EXPECT_EQ(firstFit(arrangements, 100), 1u);  // none fits: the last
}

}  // namespace
}  // namespace dravik

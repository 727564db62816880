/*
 * Checks how each plan item turns into a row: its state, then the icon, colors, texts and controls
 * that follow from that state. During the move the state comes from the item's position and the
 * reported progress; afterwards it comes from the receipt. Rows for old build copies can open into
 * a list of crates, and that list has its own grouping, sorting and limit. The heights computed
 * for open rows have to agree with the lines shown, since the sheet's list height takes them as an
 * input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "CleanupSheetFixtures.h"
#include "screens/cleanup/CleanupSheetRows.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;
using State = CleanupSheetRowState;
namespace Rows = CleanupSheetRows;

// Passes the index along with the item, because during a move the position decides whether a row
// is done, moving or waiting.
std::vector<State> statesOf(const CleanupPlan& plan, const CleanupSheetStage& stage) {
    std::vector<State> states;
    for (std::size_t i = 0; i < plan.items.size(); ++i) states.push_back(Rows::rowState(plan.items[i], i, stage));
    return states;
}

TEST(CleanupSheetRows, StatesFollowTheMoveAndTheReceipt) {
    CleanupPlan plan = test::planOf({1, 2, 3, 4, 5});
    // Receipt failures are matched by display name, as the random ID in the failure below shows.
    // Items 1 and 4 therefore both count as skipped once there is a receipt.
    plan.items[4].displayName = plan.items[1].displayName;  // shares the failed name
    CleanupProgressState progress;
    progress.completedPlanItems = 3;
    // Progress reports skips by item ID, so item 4 isn't skipped during the move despite the
    // shared name. The random ID matches no item and must have no effect.
    progress.skippedPlanItemIDs = {plan.items[1].id, Uuid::random()};
    CleanupProgressState pastTheEnd;
    // More completed items than the plan holds: every row is settled and none is left moving.
    pastTheEnd.completedPlanItems = 40;
    pastTheEnd.skippedPlanItemIDs = progress.skippedPlanItemIDs;
    CleanupProgressState negative;
    // A negative count must behave like zero, with the first row moving.
    negative.completedPlanItems = -2;
    CleanupRecord record = test::receiptOf(plan, 10);
    record.failures = {{Uuid::random(), "Item 1", "The file is in use"}};

    const auto W = State::waiting, M = State::moving, T = State::inTrash, S = State::skipped, B = State::putBack;
    struct Case {
        CleanupSheetStage stage;
        std::vector<State> states;
    };
    // With three items completed, indexes 0 to 2 are settled, index 1 of them as skipped, index 3
    // is moving and index 4 waits. With the receipt, the freed and undoing stages show the same
    // states as the Trash, while undone turns the moved rows into put back and leaves the skipped
    // ones alone.
    const Case cases[] = {
        {CleanupSheetStage::review(), std::vector<State>(5, State::review)},
        {CleanupSheetStage::moving(std::nullopt), {M, W, W, W, W}},
        {CleanupSheetStage::moving(progress), {T, S, T, M, W}},
        {CleanupSheetStage::moving(pastTheEnd), {T, S, T, T, T}},
        {CleanupSheetStage::moving(negative), {M, W, W, W, W}},
        {CleanupSheetStage::withRecord(Kind::inTrash, record), {T, S, T, T, S}},
        {CleanupSheetStage::withRecord(Kind::freed, record), {T, S, T, T, S}},
        {CleanupSheetStage::withRecord(Kind::undoing, record), {T, S, T, T, S}},
        {CleanupSheetStage::withRecord(Kind::undone, record), {B, S, B, B, S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage.key());
        EXPECT_EQ(statesOf(plan, c.stage), c.states);
    }

    const auto moving = CleanupSheetStage::moving(progress);
    // Progress carries only the ID of a skipped item, so the row gets a general sentence. The
    // receipt has the actual reason, which the next check expects.
    EXPECT_EQ(Rows::present(plan, 1, moving, false, false, "/home/me").secondLine, "Stayed where it was");
    const auto inTrash = CleanupSheetStage::withRecord(Kind::inTrash, record);
    EXPECT_EQ(Rows::present(plan, 4, inTrash, false, false, "/home/me").secondLine, "The file is in use");
}

TEST(CleanupSheetRows, RowLooksPerState) {
    CleanupPlan plan = test::planOf({2'000'000, 3'000'000});
    // The category matters for the review icon checked below. Once the item is in the Trash or put
    // back, the same row is expected to show an icon for its state instead.
    plan.items[0].category = ScanCategory::logs;
    CleanupRecord record = test::receiptOf(plan, 5);
    record.failures = {{Uuid::random(), "Item 1", "Busy"}};
    const std::string home = "/home/me";

    const CleanupSheetRow review = Rows::present(plan, 0, CleanupSheetStage::review(), false, false, home);
    EXPECT_EQ(review.iconSymbol, "doc.text.magnifyingglass");
    EXPECT_EQ(review.iconColor, TXColor::accentDeep);
    EXPECT_EQ(review.titleColor, TXColor::text);
    EXPECT_EQ(review.secondLine, "~/Library/Caches/Item 0");
    EXPECT_EQ(review.size, "2 MB");
    // The tooltip keeps the full path, unlike the second line, and adds the item's impact on a
    // line of its own.
    EXPECT_EQ(review.toolTip, "/home/me/Library/Caches/Item 0\nRebuilt when needed.");
    EXPECT_EQ(review.accessibilityLabel, "Item 0, ~/Library/Caches/Item 0, 2 MB");
    EXPECT_EQ(review.accessibilityValue, "");
    EXPECT_FALSE(review.chevron);

    const CleanupSheetRow waiting = Rows::present(plan, 1, CleanupSheetStage::moving(std::nullopt), false, false, home);
    EXPECT_EQ(waiting.iconColor, TXColor::tertiary);
    EXPECT_EQ(waiting.titleColor, TXColor::secondary);
    EXPECT_EQ(waiting.accessibilityValue, "Waiting");
    // Without any progress report item 0 already counts as the one moving, so it spins while item
    // 1 waits.
    EXPECT_TRUE(Rows::present(plan, 0, CleanupSheetStage::moving(std::nullopt), false, false, home).spins());

    const auto trash = CleanupSheetStage::withRecord(Kind::inTrash, record);
    const CleanupSheetRow moved = Rows::present(plan, 0, trash, false, false, home);
    EXPECT_EQ(moved.iconSymbol, "checkmark.circle.fill");
    EXPECT_EQ(moved.accessibilityValue, "In Trash");
    const CleanupSheetRow skipped = Rows::present(plan, 1, trash, false, false, home);
    EXPECT_EQ(skipped.iconSymbol, "minus.circle.fill");
    // The reason from the receipt takes the place of the path on a skipped row.
    EXPECT_EQ(skipped.secondLine, "Busy");
    EXPECT_EQ(skipped.secondLineColor, TXColor::review);
    EXPECT_TRUE(skipped.struck);
    EXPECT_EQ(skipped.sizeColor, TXColor::tertiary);
    EXPECT_EQ(skipped.accessibilityValue, "Skipped");
    const CleanupSheetRow back =
        Rows::present(plan, 0, CleanupSheetStage::withRecord(Kind::undone, record), false, false, home);
    EXPECT_EQ(back.iconSymbol, "arrow.uturn.backward.circle.fill");
    EXPECT_EQ(back.accessibilityValue, "Put back");
}

// The badge needs three things at once: an item at review level, the review stage, and a plan that
// isn't an uninstall. Each check that expects no badge takes away one of them.
TEST(CleanupSheetRows, ReviewBadgeOnlyInReviewAndNeverForAnUninstall) {
    CleanupPlan plan = test::planOf({1});
    plan.items[0].safety = SafetyLevel::review;
    EXPECT_TRUE(Rows::present(plan, 0, CleanupSheetStage::review(), false, false, "/h").reviewBadge);
    // The second flag marks an uninstall; the first one, left false here, opens the row's crates.
    EXPECT_FALSE(Rows::present(plan, 0, CleanupSheetStage::review(), false, true, "/h").reviewBadge);
    EXPECT_FALSE(Rows::present(plan, 0, CleanupSheetStage::moving(std::nullopt), false, false, "/h").reviewBadge);
    plan.items[0].safety = SafetyLevel::safe;
    EXPECT_FALSE(Rows::present(plan, 0, CleanupSheetStage::review(), false, false, "/h").reviewBadge);
}

TEST(CleanupSheetRows, SubtitlesAgainstTheHomeFolderAndHostileNames) {
    CleanupPlanItem item = test::planItem("x", 1);
    const std::string home = "/home/me";
    // The home folder is shortened only at a path boundary, so /home/me2 stays whole. In the last
    // path the newline becomes a space and the direction override is dropped, which turns "a", "b"
    // and "c" into "a bc".
    const std::pair<std::string, std::string> paths[] = {
        {"/home/me", "~"},
        {"/home/me/Library/Logs", "~/Library/Logs"},
        {"/home/me2/Library", "/home/me2/Library"},
        {"/var/tmp/a", "/var/tmp/a"},
        {"/home/me/a\nb\u202Ec", "~/a bc"},
    };
    for (const auto& [path, shown] : paths) {
        item.path = path;
        EXPECT_EQ(Rows::subtitle(item, home), shown) << path;
    }

    CleanupPlan plan;
    // Markup has to come through as plain characters, the carriage return and newline together
    // become one space, and a long title isn't cut here.
    plan.items.push_back(test::planItem("<b>bold</b>\r\n" + std::string(1000, 'x'), 1));
    plan.items[0].impact = "line\nbreak";
    const CleanupSheetRow row = Rows::present(plan, 0, CleanupSheetStage::review(), false, false, home);
    EXPECT_EQ(row.title, "<b>bold</b> " + std::string(1000, 'x'));
    // The impact is cleaned like the title and must end the tooltip: "line break" has 10
    // characters, so it starts 10 before the end.
    EXPECT_EQ(row.toolTip.find("line break"), row.toolTip.size() - 10);
}

TEST(CleanupSheetRows, BuildCopyRowsSummariseAndOpenTheirCrates) {
    CleanupPlan plan = test::planOf({1'000});
    CleanupPlanItem& item = plan.items[0];
    // The 1 is the number of crates whose newest build stays, as the subtitle reports it. The
    // copies are the old ones to be removed.
    item.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 1,
                                        std::vector<BuildCopy>{test::buildCopy("serde", {100}),
                                                               test::buildCopy("incremental:serde", {50})}};
    EXPECT_EQ(Rows::subtitle(item, "/home/me"), "2 old copies of 2 crates \u00B7 newest build of 1 crates stays");

    const CleanupSheetRow closed = Rows::present(plan, 0, CleanupSheetStage::review(), false, false, "/h");
    ASSERT_TRUE(closed.chevron);
    EXPECT_EQ(closed.chevron->accessibilityLabel, "Show the crates");
    EXPECT_EQ(closed.chevron->angle, 0);
    EXPECT_FALSE(closed.crates);
    const CleanupSheetRow open = Rows::present(plan, 0, CleanupSheetStage::review(), true, false, "/h");
    EXPECT_EQ(open.chevron->accessibilityLabel, "Hide the crates");
    // A quarter turn in radians, for the open chevron.
    EXPECT_DOUBLE_EQ(open.chevron->angle, std::numbers::pi / 2);
    ASSERT_TRUE(open.crates);
    // Both copies fall on one line, since the "incremental:" prefix is ignored when copies are
    // grouped by crate.
    EXPECT_EQ(open.crates->lines.size(), 1u);

    // An empty list is listed: a summary, no chevron.
    item.selection->copies = std::vector<BuildCopy>{};
    EXPECT_EQ(Rows::subtitle(item, "/h"), "0 old copies of 0 crates \u00B7 newest build of 1 crates stays");
    EXPECT_FALSE(Rows::present(plan, 0, CleanupSheetStage::review(), false, false, "/h").chevron);
}

std::vector<BuildCopy> cratesOf(int count) {
    std::vector<BuildCopy> copies;
    // Sizes grow with the index, so the input runs from smallest to largest and the list has to
    // reverse it.
    for (int i = 0; i < count; ++i) copies.push_back(test::buildCopy("crate" + std::to_string(i), {(i + 1) * 1'000}));
    return copies;
}

TEST(CrateList, GroupsSortsAndCountsTheRest) {
    // The serde copies join: 1,000 plus 2,000 and 500 make 3,500 bytes in 2 copies, as several
    // sizes inside one copy don't count as more copies. A copy without sizes still gets a line.
    const CrateLines merged = crateLines({test::buildCopy("tokio", {4'000}), test::buildCopy("incremental:serde", {1'000}),
                                          test::buildCopy("serde", {2'000, 500}), test::buildCopy("empty", {})});
    ASSERT_EQ(merged.lines.size(), 3u);
    EXPECT_EQ(merged.lines[0], (CrateLine{"tokio", 1, 4'000, "1 copy", "4 KB"}));
    // Tokio and serde both read "4 KB", so their order shows that sorting goes by exact bytes, not
    // by the rounded text.
    EXPECT_EQ(merged.lines[1], (CrateLine{"serde", 2, 3'500, "2 copies", "4 KB"}));
    EXPECT_EQ(merged.lines[2], (CrateLine{"empty", 1, 0, "1 copy", "Zero KB"}));
    EXPECT_FALSE(merged.more);

    struct Case {
        int crates;
        std::size_t lines;
        std::optional<std::string> more;
        double height;
    };
    // A line takes 21 and the list 12 more: 3 crates give 75 and 6 give 138. From the seventh
    // crate on, six lines stay and one line counts the rest, so 7 and 12 crates both need 7 × 21 +
    // 12 = 159.
    const Case cases[] = {{3, 3, std::nullopt, 75}, {6, 6, std::nullopt, 138}, {7, 6, "and 1 more crates", 159},
                          {12, 6, "and 6 more crates", 159}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crates);
        const std::vector<BuildCopy> copies = cratesOf(c.crates);
        const CrateLines lines = crateLines(copies);
        EXPECT_EQ(lines.lines.size(), c.lines);
        EXPECT_EQ(lines.more, c.more);
        EXPECT_EQ(lines.lines.front().name, "crate" + std::to_string(c.crates - 1)) << "largest first";
        CleanupPlanItem item = test::planItem("target", 1);
        item.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 0, copies};
        EXPECT_EQ(Rows::expandedHeight(item), c.height);
    }

    // Saturating sums over a damaged receipt.
    const CrateLines huge = crateLines({test::buildCopy("a", {std::numeric_limits<std::int64_t>::max(), 9})});
    EXPECT_EQ(huge.lines[0].bytes, std::numeric_limits<std::int64_t>::max());
}

TEST(CrateList, ExpandedHeightOfThePlan) {
    CleanupPlan plan = test::planOf({1, 2, 3});
    plan.items[0].selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 0, cratesOf(7)};
    plan.items[1].selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 0, cratesOf(3)};
    plan.items[2].selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 0, std::vector<BuildCopy>{}};
    EXPECT_EQ(Rows::expandedHeight(plan, {}, false), 0);
    EXPECT_EQ(Rows::expandedHeight(plan, {plan.items[1].id}, false), 75);
    // The third item is open too, but its empty list adds nothing, not even the 12 of padding.
    EXPECT_EQ(Rows::expandedHeight(plan, {plan.items[0].id, plan.items[2].id}, false), 159);
    // The flag counts every item as open whatever the set holds: 159 + 75 + 0 = 234.
    EXPECT_EQ(Rows::expandedHeight(plan, {}, true), 234);
}

}  // namespace
}  // namespace dravik

/*
 * Checks the plain values that the status views draw: badges, empty states, notices, metric tiles,
 * page headers, mapping progress and segmented controls. The present functions take simple input
 * and return a finished struct, so these tests create no widget and no application. A part that
 * should not be shown comes back as nullopt, not as an empty string, and the comparisons rely on
 * that difference. The mapping cases run as one table through a single loop, with a small helper
 * that builds the scan progress.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/SharedFormatters.h"
#include "design/EmptyStatePresentation.h"
#include "design/InlineNoticePresentation.h"
#include "design/MappingProgressLabelPresentation.h"
#include "design/MetricTilePresentation.h"
#include "design/PageHeaderPresentation.h"
#include "design/RecoveryBadgePresentation.h"
#include "design/SafetyBadgePresentation.h"
#include "design/SegmentedControlPresentation.h"

namespace dravik {
namespace {

using Indicator = MappingProgressLabelPresentation::Indicator;

// Safety badges are compared as whole structs, so a change to the text, symbol, either colour or
// the spoken text breaks the test. The Trash recovery badge is pinned by text and symbol alone.
TEST(BadgePresentationTest, Levels) {
    EXPECT_EQ(presentSafetyBadge(SafetyLevel::safe),
              (SafetyBadgePresentation{"Safe to remove", "checkmark.shield", TXColor::accentDeep, TXColor::safeSoft,
                                       "Safety: Safe to remove"}));
    EXPECT_EQ(presentSafetyBadge(SafetyLevel::review),
              (SafetyBadgePresentation{"Review first", "eye", TXColor::review, TXColor::reviewSoft, "Safety: Review first"}));
    EXPECT_EQ(presentSafetyBadge(SafetyLevel::protected_),
              (SafetyBadgePresentation{"Protected", "lock.shield", TXColor::secondary, TXColor::surfaceMuted,
                                       "Safety: Protected"}));
    EXPECT_EQ(presentRecoveryBadge(RecoveryMethod::trash).text, "Trash");
    EXPECT_EQ(presentRecoveryBadge(RecoveryMethod::trash).symbol, "arrow.uturn.backward.circle");
    EXPECT_EQ(presentRecoveryBadge(RecoveryMethod::none), (RecoveryBadgePresentation{"Not removable", "lock", TXColor::secondary}));
}

TEST(StatusPresentationTest, ButtonsNeedTitleAndActionMessagesNeedText) {
    // The last argument says whether an action exists. A title without an action, or an action
    // without a title, gives no button; only the third call has both.
    EXPECT_EQ(presentEmptyState("trash", "Empty", "Nothing here", "Scan", false).buttonTitle, std::nullopt);
    EXPECT_EQ(presentEmptyState("trash", "Empty", "Nothing here", std::nullopt, true).buttonTitle, std::nullopt);
    EXPECT_EQ(presentEmptyState("trash", "Empty", "Nothing here", "Scan", true).buttonTitle, "Scan");

    // The empty message must become nullopt so that the view leaves no blank line, and the title
    // "Fix" is dropped because there is no action behind it.
    const InlineNoticePresentation bare = presentInlineNotice("exclamationmark.triangle", "Heads up", "", "Fix", false);
    EXPECT_EQ(bare.message, std::nullopt);
    EXPECT_EQ(bare.buttonTitle, std::nullopt);
    EXPECT_EQ(presentInlineNotice("info.circle", "Heads up", "Details", "Fix", true).message, "Details");

    EXPECT_EQ(presentMetricTile("Freed", "1.2 GB", "trash").accessibilityLabel, "Freed: 1.2 GB");
}

TEST(StatusPresentationTest, PageHeaderBelowTheTitle) {
    EXPECT_EQ(presentPageHeader(std::nullopt, false).below, PageHeaderPresentation::Below::nothing);
    EXPECT_EQ(presentPageHeader("Sub", false).below, PageHeaderPresentation::Below::subtitle);
    // A link alone still uses the line below the title. The dot separates subtitle and link, so it
    // needs both and stays off here.
    const auto linkOnly = presentPageHeader(std::nullopt, true);
    EXPECT_EQ(linkOnly.below, PageHeaderPresentation::Below::subtitleAndLink);
    EXPECT_FALSE(linkOnly.showsDot);
    EXPECT_TRUE(presentPageHeader("Sub", true).showsDot);
}

// Puts the fraction first because most cases set little else. The braces below fill the struct by
// position (finished, total, bytes, fraction, pass), so they must follow its declaration order.
DiskMapScanProgress progress(std::optional<double> fraction, int pass = 1, int finished = 0, int total = 0,
                             std::int64_t bytes = 0) {
    return {finished, total, bytes, fraction, pass};
}

TEST(MappingProgressTest, FractionsAndPasses) {
    // One row of input and expected output. The percent is nullopt in the spinner rows, even where
    // the accessibility value still speaks a percentage.
    struct Case {
        std::optional<DiskMapScanProgress> progress;
        Indicator indicator;
        std::string text;
        std::optional<int> percent;
        std::string accessibilityValue;
    };
    // Formatted by the shared formatter, so the expected texts follow its wording for large sizes
    // instead of repeating it.
    const std::string bytes = SharedFormatters::shared().bytes(5'000'000'000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The first two rows sit on either side of the switch to the spinner: 0.994 still shows 99%,
    // while 0.995 shows "Finishing up…" and is spoken as 99 percent, not rounded up to 100.
    // Without a fraction the text is built from bytes and folders, and with all counts at zero it
    // shrinks to the bare "Mapping…".
    const Case cases[] = {
        {progress(0.994), Indicator::determinate, "Mapping… 99%", 99, "99 percent"},
        {progress(0.995), Indicator::spinner, "Finishing up…", std::nullopt, "99 percent"},
        {progress(1.0), Indicator::spinner, "Finishing up…", std::nullopt, "100 percent"},
        {progress(0.5, 2), Indicator::determinate, "Recounting shared files… 50%", 50, "50 percent"},
        {progress(0.0), Indicator::determinate, "Mapping… 0%", 0, "0 percent"},
        {progress(std::nullopt, 1, 0, 0), Indicator::spinner, "Mapping…", std::nullopt, "Mapping…"},
        {std::nullopt, Indicator::spinner, "Mapping…", std::nullopt, "Mapping…"},
        {progress(std::nullopt, 1, 120, 480, 5'000'000'000), Indicator::spinner,
         "Mapping · " + bytes + " found · 120 of 480 folders", std::nullopt,
         "Mapping · " + bytes + " found · 120 of 480 folders"},
        {progress(std::nullopt, 2, 120, 480, 5'000'000'000), Indicator::spinner,
         "Recounting shared files · " + bytes + " found · 120 of 480 folders", std::nullopt,
         "Recounting shared files · " + bytes + " found · 120 of 480 folders"},
        // Not finite: no percent exists, so the activity shows instead.
        {progress(nan, 1, 3, 9), Indicator::spinner, "Mapping · Zero KB found · 3 of 9 folders", std::nullopt,
         "Mapping · Zero KB found · 3 of 9 folders"},
        {progress(inf), Indicator::spinner, "Mapping…", std::nullopt, "Mapping…"},
        // Out of range: clamped.
        {progress(-0.5), Indicator::determinate, "Mapping… 0%", 0, "0 percent"},
        {progress(7.0), Indicator::spinner, "Finishing up…", std::nullopt, "100 percent"},
    };
    for (const Case& c : cases) {
        const auto p = presentMappingProgress(c.progress, "Mapping");
        // The expected text is added to the message to name the failing row, since an indicator or
        // percent alone would not tell which one it was.
        EXPECT_EQ(p.indicator, c.indicator) << c.text;
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.percent, c.percent) << c.text;
        EXPECT_EQ(p.accessibilityLabel, "Mapping");
        EXPECT_EQ(p.accessibilityValue, c.accessibilityValue);
        // The fraction must be usable for drawing even in rows that have none. A NaN that slipped
        // through would fail here too, because its comparisons are false.
        EXPECT_GE(p.fraction, 0);
        EXPECT_LE(p.fraction, 1);
    }
}

TEST(SegmentedControlPresentationTest, SelectionAndLooks) {
    const std::vector<SegmentInput> options{{"Map", "circle.hexagongrid"}, {"List", std::nullopt}};
    const auto none = presentSegmentedControl(options, std::nullopt);
    EXPECT_EQ(none.highlighted, std::nullopt);
    for (const auto& s : none.segments) EXPECT_FALSE(s.selected);

    // Selecting index 1 changes both segments' looks: the chosen one is semibold in the text
    // colour, the other medium in the secondary colour, at the same size of 13.
    const auto second = presentSegmentedControl(options, 1);
    EXPECT_EQ(second.highlighted, 1u);
    EXPECT_EQ(second.segments[1].font, (FontSpec{13, FontWeight::semibold}));
    EXPECT_EQ(second.segments[1].foreground, TXColor::text);
    EXPECT_EQ(second.segments[0].font, (FontSpec{13, FontWeight::medium}));
    EXPECT_EQ(second.segments[0].foreground, TXColor::secondary);
    EXPECT_EQ(second.segments[0].symbol, "circle.hexagongrid");
    // An index past the two options counts as no selection instead of reaching outside the list.
    EXPECT_EQ(presentSegmentedControl(options, 5).highlighted, std::nullopt);

    // Turns a selected value into its position: 4 is second in {3, 4}, so the result is 1, and 9
    // is not there, so the result is nullopt.
    EXPECT_EQ(indexOfSelection(std::vector<int>{3, 4}, std::optional<int>(4)), 1u);
    EXPECT_EQ(indexOfSelection(std::vector<int>{3, 4}, std::optional<int>(9)), std::nullopt);

    EXPECT_EQ(segmentedControlLook(Appearance::light).highlight, Rgba::white());
    EXPECT_EQ(segmentedControlLook(Appearance::dark).highlight, Rgba::white(0.14));
    EXPECT_EQ(segmentedControlLook(Appearance::dark).highlightShadow.color, Rgba::black(0.30));
}

}  // namespace
}  // namespace dravik

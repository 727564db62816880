/*
 * Checks the rules behind the page's parts without creating a widget: hover state, goal picker,
 * goal meter, item rows, status panel and search card. Most of these are plain functions that turn
 * values into a presentation, so the tests pass in values and compare the texts, colours and
 * positions that come back. The hover object is the one piece of shared state: rows and the meter
 * write to it, and the meter's layout reads it to dim segments, place a tooltip and add a preview.
 * The meter works in two steps, first a presentation from segments and goal, then a layout for a
 * given width and hover.
 */
#include <gtest/gtest.h>

#include "RecordingMakeRoomPort.h"
#include "screens/makeroom/MakeRoomGoalMeter.h"
#include "screens/makeroom/MakeRoomGoalPicker.h"
#include "screens/makeroom/MakeRoomHover.h"
#include "screens/makeroom/MakeRoomItemRow.h"
#include "screens/makeroom/MakeRoomSearchCard.h"
#include "screens/makeroom/MakeRoomStatusPanel.h"

namespace dravik::test {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

// Draws a new random id on every call, so two segments with equal arguments still differ. Tests
// that need the same segment twice must keep the first one and copy it.
MakeRoomMeterSegment segment(std::int64_t bytes, bool needsReview = false, std::string name = "item") {
    return {Uuid::random(), std::move(name), bytes, needsReview};
}

// --- Hover -----------------------------------------------------------------------------------

TEST(MakeRoomHover, NotifiesOnlyOnARealChange) {
    MakeRoomHover hover;
    int ids = 0;
    int previews = 0;
    // The counters start at zero and reach 1 after the first real change, so subscribing by itself
    // must not call the observer.
    Observation a = hover.candidateID().observe([&](const auto&) { ++ids; });
    Observation b = hover.preview().observe([&](const auto&) { ++previews; });
    const MakeRoomMeterSegment s = segment(GB);

    // Each setter runs twice with an equal value; only the first call may notify, which keeps
    // repeated pointer moves over one segment from causing repaints.
    hover.setCandidateID(s.id);
    hover.setCandidateID(s.id);
    hover.setPreview(s);
    hover.setPreview(s);
    EXPECT_EQ(ids, 1);
    EXPECT_EQ(previews, 1);
    using Change = void (*)(MakeRoomMeterSegment&);
    // Each entry alters exactly one field, so a comparison that skipped a field would lose
    // notifications here. The lambdas capture nothing, which is what lets them convert to the one
    // function pointer type.
    for (Change changed : std::initializer_list<Change>{[](MakeRoomMeterSegment& x) { x.id = Uuid::random(); },
                         [](MakeRoomMeterSegment& x) { x.name = "other"; },
                         [](MakeRoomMeterSegment& x) { x.bytes += 1; },
                         [](MakeRoomMeterSegment& x) { x.needsReview = !x.needsReview; }}) {
        MakeRoomMeterSegment other = s;
        changed(other);
        // Going to the altered copy and back to `s` is two changes. Four fields make eight, and
        // the first `setPreview` above brings the total to 9.
        hover.setPreview(other);
        hover.setPreview(s);
    }
    EXPECT_EQ(previews, 9);
    // The first `clear` empties both values and notifies once for each, taking ids from 1 to 2 and
    // previews from 9 to 10. The second finds nothing to clear and stays silent.
    hover.clear();
    hover.clear();
    EXPECT_EQ(ids, 2);
    EXPECT_EQ(previews, 10);
}

TEST(MakeRoomHover, ARowsLeaveClearsOnlyItsOwnHover) {
    MakeRoomHover hover;
    const ScanCandidate a = plannable("a", GB);
    const ScanCandidate b = plannable("b", 2 * GB, SafetyLevel::review);

    // With `true` the row is already in the plan: it is highlighted, but there is nothing it would
    // add, so no preview is set.
    hover.enterRow(a, true);
    EXPECT_TRUE(hover.highlights(a.id));
    EXPECT_EQ(hover.preview().value(), std::nullopt);
    hover.enterRow(b, false);  // b's enter comes before a's leave
    // The leave names row `a`, but the hover already belongs to `b`, so nothing may change.
    // Clearing without comparing ids would wipe the highlight whenever the pointer moves straight
    // from row to row.
    hover.leaveRow(a.id);
    EXPECT_TRUE(hover.highlights(b.id));
    EXPECT_EQ(hover.preview().value(), (MakeRoomMeterSegment{b.id, "b", 2 * GB, true}));
    hover.leaveRow(b.id);
    EXPECT_EQ(hover.candidateID().value(), std::nullopt);
    EXPECT_EQ(hover.preview().value(), std::nullopt);
}

// --- Goal picker -------------------------------------------------------------------------------

TEST(MakeRoomPicker, OnePlaceCarriesTheHighlight) {
    using namespace MakeRoomGoalPicker;
    // `chip` is the preset expected to carry the highlight, or empty when the custom field carries
    // it.
    struct Case {
        bool editing;
        const char* input;
        std::int64_t goal;
        std::optional<std::int64_t> chip;
    };
    const Case cases[] = {
        {false, "20", 20, 20},           {true, "20", 20, std::nullopt}, {false, "37", 37, std::nullopt},
        {false, "2", 20, std::nullopt},  {false, "", 5, std::nullopt},    {false, "+5", 5, std::nullopt},
    };
    // A chip is lit only when the field is not being edited, the text is exactly the goal's digits
    // and the goal is a preset. So 37 lights none, "2" against a goal of 20 lights none, and "+5"
    // lights none although it could be read as 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(selectedChip(c.editing, c.input, c.goal), c.chip);
        // The custom field is active exactly when no chip is, so the highlight is never in two
        // places and never missing.
        EXPECT_EQ(customIsActive(c.editing, c.input, c.goal), !c.chip.has_value());
    }
    EXPECT_EQ(chipTitle(50), "50 GB");
    EXPECT_EQ(chipAccessibilityLabel(50), "50 gigabytes");
}

TEST(MakeRoomPicker, EditingEndsOnChipEscapeAndFocusLossWithTheGoalsText) {
    using namespace MakeRoomGoalPicker;
    // The editing flag is not stored by the picker rules: each function takes the present value
    // and returns the next, and the caller keeps the result.
    bool editing = editingAfterOther();
    EXPECT_TRUE(customIsActive(editing, "10", 10));
    editing = editingAfterFocusChange(editing, true, "10", 10);  // gaining focus changes nothing
    EXPECT_TRUE(editing);
    EXPECT_TRUE(editingAfterFocusChange(editing, false, "37", 10));  // a typed goal keeps the field
    // Focus loss ends editing only when the text still matches the goal and the goal is a preset.
    // "10" against 10 gives way to the chip, while "37" against 10 above stays, so text not yet
    // applied is not thrown away.
    editing = editingAfterFocusChange(editing, false, "10", 10);
    EXPECT_FALSE(editing);
    EXPECT_FALSE(customIsActive(editing, "10", 10));
    EXPECT_FALSE(editingAfterEscape());
    EXPECT_FALSE(editingAfterChip());
}

// Filtering comes before the cut to three. " 4 2 " gives "42", whereas cutting first would keep
// only " 4 " and lose the 2.
TEST(MakeRoomPicker, TypedTextKeepsThreeNumberCharacters) {
    using MakeRoomGoalPicker::filteredInput;
    EXPECT_EQ(filteredInput(""), "");
    EXPECT_EQ(filteredInput("1a2b"), "12");
    EXPECT_EQ(filteredInput("1234"), "123");
    // Twenty digits are more than a 64-bit integer holds, so the text has to be shortened as text,
    // before it is turned into a number.
    EXPECT_EQ(filteredInput("98765432109876543210"), "987");
    EXPECT_EQ(filteredInput(" 4 2 "), "42");
    // The limit counts characters, not bytes: each of these digits takes two bytes in UTF-8, so
    // the three kept ones fill six bytes. A cut at three bytes would split a character.
    EXPECT_EQ(filteredInput("١٢٣٤"), "١٢٣");  // Arabic-Indic digits
    EXPECT_EQ(filteredInput("½Ⅻx"), "½Ⅻ");    // numeric symbols count as numbers
    // Running the filter over its own result changes nothing, so text can pass through it again
    // without harm.
    EXPECT_EQ(filteredInput(filteredInput("12a345")), "123");
    // The width has a floor of 22 that covers the empty field and up to two digits; only the third
    // digit widens it, to 31.
    EXPECT_EQ(MakeRoomGoalPicker::fieldWidth(""), 22);
    EXPECT_EQ(MakeRoomGoalPicker::fieldWidth("7"), 22);
    EXPECT_EQ(MakeRoomGoalPicker::fieldWidth("20"), 22);
    EXPECT_EQ(MakeRoomGoalPicker::fieldWidth("250"), 31);
}

// --- Goal meter ----------------------------------------------------------------------------------

TEST(MakeRoomMeter, PlacesSegmentsWithGapsOnlyAfterWideOnes) {
    // The three sizes add up to 100 and are placed over 100 points, so one unit is one point and
    // positions can be read straight from the sizes.
    const std::vector<MakeRoomMeterSegment> segments{segment(60), segment(3), segment(37)};
    const std::vector<MakeRoomPlacedSegment> placed = MakeRoomGoalMeter::place(segments, 100, 100);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_DOUBLE_EQ(placed[0].x, 0);
    // The first segment spans 60 points and gives up 1.5 of them as its gap, which leaves 58.5.
    // The gap comes out of the segment's own width, so the next one still starts at 60 and
    // rounding never adds up along the bar.
    EXPECT_DOUBLE_EQ(placed[0].width, 58.5);
    EXPECT_DOUBLE_EQ(placed[1].x, 60);
    EXPECT_DOUBLE_EQ(placed[1].width, 3);  // no gap below 5 points
    EXPECT_DOUBLE_EQ(placed[2].x, 63);
    // Gaps belong to the segment on their left; beyond the planned end nothing.
    EXPECT_EQ(MakeRoomGoalMeter::hitTest(placed, 59.9), segments[0].id);
    EXPECT_EQ(MakeRoomGoalMeter::hitTest(placed, 60), segments[1].id);
    EXPECT_EQ(MakeRoomGoalMeter::hitTest(placed, 99.99), segments[2].id);
    // The end is exclusive: 99.99 still hits the last segment, while 100 is already past it.
    EXPECT_EQ(MakeRoomGoalMeter::hitTest(placed, 100), std::nullopt);
    EXPECT_TRUE(MakeRoomGoalMeter::place({}, 100, 1).empty());
}

TEST(MakeRoomMeter, GeometryOfShortExactAndDoublePlans) {
    MakeRoomHover hover;
    // One row of the geometry table. The scale is the larger of plan and goal, so an oversized
    // plan fills the track and moves the goal badge left instead of running off the end.
    struct Case {
        std::int64_t planned, target;
        double plannedEnd, badgeX;
        bool covered;
    };
    // A row 228 wide: the track is 214 points.
    const Case cases[] = {
        {0, 10 * GB, 0, 200, false},
        {5 * GB, 10 * GB, 107, 200, false},
        {10 * GB, 10 * GB, 214, 200, true},
        {20 * GB, 10 * GB, 214, 93, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planned);
        std::vector<MakeRoomMeterSegment> segments;
        if (c.planned > 0) segments.push_back(segment(c.planned));
        const MakeRoomMeterPresentation meter = MakeRoomGoalMeter::present(segments, c.planned, c.target, false);
        const MakeRoomMeterLayout layout = MakeRoomGoalMeter::layout(meter, 228, hover);
        EXPECT_DOUBLE_EQ(layout.trackWidth, 214);
        EXPECT_DOUBLE_EQ(layout.plannedEnd, c.plannedEnd);
        // The badge sits 14 points left of the goal's position. A goal at the end of the track
        // gives 214 − 14 = 200; a plan of 20 GB for a goal of 10 GB puts the goal at 107 and the
        // badge at 93.
        EXPECT_DOUBLE_EQ(layout.badgeX, c.badgeX);
        EXPECT_EQ(meter.covered, c.covered);
        EXPECT_EQ(meter.badgeSymbol, c.covered ? "checkmark" : "flag.fill");
    }
    // No goal and a negative plan: a scale of at least 1 and no negative widths.
    const MakeRoomMeterPresentation odd = MakeRoomGoalMeter::present({segment(-5)}, -5, 0, false);
    const MakeRoomMeterLayout layout = MakeRoomGoalMeter::layout(odd, 10, hover);
    EXPECT_GE(layout.scale, 1);
    // A negative segment still gets its entry, with its width held at zero or more, so entries
    // keep matching the segments they came from.
    EXPECT_GE(layout.placed.at(0).width, 0);
    EXPECT_GE(layout.trackWidth, 0);
    EXPECT_FALSE(odd.covered);
    // The track is the row width less 14 points, so a row of 5 would come out at −9 and is held at
    // 0.
    EXPECT_EQ(MakeRoomGoalMeter::layout(odd, 5, hover).trackWidth, 0);
}

TEST(MakeRoomMeter, HeadlineStatusAndSpokenValue) {
    const MakeRoomMeterPresentation none = MakeRoomGoalMeter::present({}, 0, 10 * GB, false);
    EXPECT_EQ(none.plannedText, "0 GB");
    // The two leading spaces are part of the text: it continues the planned amount in the same
    // headline.
    EXPECT_EQ(none.goalText, "  planned of your 10 GB goal");
    EXPECT_EQ(none.statusText, "10 GB to go");
    EXPECT_EQ(none.badgeTooltip, "Your goal: 10 GB");
    // Zero is worded differently when spoken: the headline shows "0 GB", while the accessibility
    // value says "Zero KB". Changing one formatter does not fix the other.
    EXPECT_EQ(none.accessibilityValue, "Zero KB planned of your 10 GB goal. 10 GB to go.");
    EXPECT_FALSE(none.showsLegend);

    // 8 GB and 4 GB make 12 GB, which passes the goal, so the status turns to "Goal covered" and
    // no longer names an amount. Passing `true` last gives the dimmed meter, drawn at 0.45.
    const MakeRoomMeterPresentation done =
        MakeRoomGoalMeter::present({segment(8 * GB), segment(4 * GB, true)}, 12 * GB, 10 * GB, true);
    EXPECT_EQ(done.plannedText, "12 GB");
    EXPECT_EQ(done.statusText, "Goal covered");
    EXPECT_EQ(done.badgeTooltip, "Goal covered");
    EXPECT_EQ(done.accessibilityValue, "12 GB planned of your 10 GB goal. Goal covered.");
    EXPECT_TRUE(done.showsLegend);
    EXPECT_EQ(done.opacity, 0.45);
}

TEST(MakeRoomMeter, HoverDimsOthersAndPlacesTheTooltipWithinTheRow) {
    MakeRoomHover hover;
    const std::vector<MakeRoomMeterSegment> segments{segment(5 * GB, false, "Caches"),
                                                     segment(5 * GB, true, "Installer")};
    const MakeRoomMeterPresentation meter = MakeRoomGoalMeter::present(segments, 10 * GB, 10 * GB, false);

    // Hovering one segment fades the others to 0.4. The second segment starts at 207 of 414, so a
    // tooltip placed 70 points left of its middle would begin near 240, past the limit of 428 −
    // 200 = 228.
    hover.setCandidateID(segments[1].id);
    MakeRoomMeterLayout layout = MakeRoomGoalMeter::layout(meter, 428, hover);  // track 414
    EXPECT_EQ(layout.segmentOpacity, (std::vector<double>{0.4, 1}));
    ASSERT_TRUE(layout.tooltip);
    EXPECT_EQ(layout.tooltip->text, "Installer · 5 GB");
    EXPECT_DOUBLE_EQ(layout.tooltip->x, 228);  // clamped at W − 200
    EXPECT_DOUBLE_EQ(layout.tooltip->y, 32);
    hover.setCandidateID(segments[0].id);
    // Half the track is 207, less the 1.5 gap is 205.5. The middle is at 102.75, and 70 points to
    // the left of it is 32.75, inside the row, so no limit applies.
    EXPECT_DOUBLE_EQ(MakeRoomGoalMeter::layout(meter, 428, hover).tooltip->x, 32.75);  // 205.5 / 2 − 70
    // An id that belongs to no segment, such as that of a hovered row outside the plan, must leave
    // the whole bar at full strength and show no tooltip.
    hover.setCandidateID(Uuid::random());
    layout = MakeRoomGoalMeter::layout(meter, 428, hover);
    EXPECT_EQ(layout.segmentOpacity, (std::vector<double>{1, 1}));
    EXPECT_FALSE(layout.tooltip);
}

TEST(MakeRoomMeter, PreviewStartsAtThePlannedEndAndStopsAtTheTrack) {
    MakeRoomHover hover;
    const std::vector<MakeRoomMeterSegment> segments{segment(6 * GB)};
    const MakeRoomMeterPresentation meter = MakeRoomGoalMeter::present(segments, 6 * GB, 10 * GB, false);
    // 6 of 10 GB ends at 60 on a track of 100. Another 8 GB would need 80 points, but only 40 are
    // left, so the preview is cut there and the scale stays as it was.
    hover.setPreview(segment(8 * GB, true));
    MakeRoomMeterLayout layout = MakeRoomGoalMeter::layout(meter, 114, hover);  // track 100
    ASSERT_TRUE(layout.preview);
    EXPECT_DOUBLE_EQ(layout.preview->x, 60);
    EXPECT_DOUBLE_EQ(layout.preview->width, 40);
    EXPECT_TRUE(layout.preview->needsReview);
    // This segment's id is already in the bar, so previewing it would count its bytes twice.
    hover.setPreview(segments[0]);  // already planned
    EXPECT_FALSE(MakeRoomGoalMeter::layout(meter, 114, hover).preview);
}

TEST(MakeRoomMeter, GlintOnlyWhenCoverageArrives) {
    using MakeRoomGoalMeter::glintStarts;
    // The arguments are the earlier coverage, the present one and reduce motion. An empty earlier
    // value means nothing has been shown yet, so a page that opens on a covered goal does not
    // celebrate it.
    EXPECT_FALSE(glintStarts(std::nullopt, true, false));  // first show
    EXPECT_TRUE(glintStarts(false, true, false));
    EXPECT_FALSE(glintStarts(true, true, false));
    EXPECT_FALSE(glintStarts(true, false, false));
    EXPECT_FALSE(glintStarts(false, true, true));  // reduce motion
    // A goal of zero is never covered, even though a plan of zero reaches it.
    EXPECT_FALSE(MakeRoomGoalMeter::isCovered(0, 0));
    EXPECT_TRUE(MakeRoomGoalMeter::isCovered(1, 1));
}

// --- Rows, status panels and the search card ---------------------------------------------------------

TEST(MakeRoomPresentation, RowDetailColoursTheAgeAtThirtyDays) {
    ScanCandidate c = plannable("Xcode cache", 2 * GB, SafetyLevel::safe, ScanCategory::developer);
    // 2,592,000 seconds is exactly 30 days, and the limit itself already counts as old: the age is
    // drawn in the secondary colour.
    c.modifiedAt = kNow - 2'592'000.0;
    MakeRoomItemRowPresentation row = presentMakeRoomItemRow(c, true, true, false, kNow);
    ASSERT_EQ(row.detail.size(), 3u);
    EXPECT_EQ(row.detail[0].color, TXColor::secondary);
    EXPECT_EQ(row.detail[1], (TextRun{"  ·  ", TXColor::tertiary}));
    EXPECT_EQ(row.detail[2], (TextRun{"Apps rebuild it", TXColor::secondary}));
    EXPECT_EQ(row.categorySymbol, "hammer");
    EXPECT_EQ(row.checkboxSymbol, "checkmark.square.fill");
    EXPECT_EQ(row.checkboxAccessibilityLabel, "Remove Xcode cache from the plan");
    EXPECT_EQ(row.accessibilityLabel, "Xcode cache, 2 GB, Safe to remove, in the plan");
    EXPECT_EQ(row.inspectAccessibilityLabel, "Inspect Xcode cache");
    EXPECT_FALSE(row.badge);
    EXPECT_TRUE(row.dividerBelow);

    // One second short of 30 days, so the age takes the review colour, a hint that the item was
    // changed recently.
    c.modifiedAt = kNow - 2'591'999.0;
    c.safety = SafetyLevel::review;
    row = presentMakeRoomItemRow(c, false, false, true, kNow);
    EXPECT_EQ(row.detail[0].color, TXColor::review);
    EXPECT_EQ(row.checkboxTooltip, "Add this to the plan");
    EXPECT_EQ(row.accessibilityLabel, "Xcode cache, 2 GB, Review first, not in the plan");
    EXPECT_EQ(row.badge, SafetyLevel::review);
    EXPECT_EQ(row.categoryColor, TXColor::review);
    EXPECT_EQ(row.highlightFill, TXColor::reviewSoft);
    EXPECT_FALSE(row.dividerBelow);

    // Without a date both the age and the separator after it go, leaving one run. Keeping the
    // separator would start the line with a stray dot.
    c.modifiedAt.reset();
    EXPECT_EQ(presentMakeRoomItemRow(c, false, true, true, kNow).detail,
              (std::vector<TextRun>{{"Apps rebuild it", TXColor::secondary}}));
}

TEST(MakeRoomPresentation, StatusPanelButtonNeedsTitleAndAction) {
    // Steps through the combinations of title and action. Either one alone would give a button
    // with no label or one that does nothing, so only both together show it.
    MakeRoomStatusPanel panel;
    EXPECT_FALSE(panel.showsButton());
    panel.actionTitle = "Search again";
    EXPECT_FALSE(panel.showsButton());
    panel.actionTitle.reset();
    panel.action = MakeRoomAction::searchForRoom;
    EXPECT_FALSE(panel.showsButton());
    panel.actionTitle = "Search again";
    EXPECT_TRUE(panel.showsButton());
}

TEST(MakeRoomPresentation, SearchCardBeforeTheFirstReport) {
    // An empty progress means that no report has come yet. The card still lists seven categories,
    // with the first one active, so it does not start out blank. The last argument picks the
    // closing note, here the one that promises a plan.
    const MakeRoomSearchCard card = presentSearchCard("Computer", std::nullopt, true);
    EXPECT_EQ(card.title, "Looking for room on Computer…");
    EXPECT_EQ(card.foundSummary, "Starting a read-only search…");
    EXPECT_EQ(card.progressValue, 0);
    EXPECT_EQ(card.progressAccessibilityValue, "0 of 7 categories checked");
    ASSERT_EQ(card.rows.size(), 7u);
    EXPECT_EQ(card.rows[0].state, MakeRoomSearchCard::RowState::active);
    EXPECT_EQ(card.rows[0].symbol, std::nullopt);
    EXPECT_EQ(card.rows[0].activity, "Checking smaller and newer regenerable caches");
    for (std::size_t i = 1; i < 7; ++i) {
        EXPECT_EQ(card.rows[i].state, MakeRoomSearchCard::RowState::waiting);
        EXPECT_EQ(card.rows[i].status, "");
    }
    EXPECT_EQ(card.note,
              "Read-only, so nothing is moved. You can leave this page; your plan will be ready when you’re back.");
}

TEST(MakeRoomPresentation, SearchCardFollowsTheProgress) {
    ScanProgressState progress;
    progress.category = ScanCategory::installers;
    progress.completedCategories = 2;
    // A report can arrive with a total of zero; the progress value must then be 0 and not a
    // division by zero, although two categories count as completed.
    progress.totalCategories = 0;
    EXPECT_EQ(presentSearchCard("Data", progress, false).foundSummary, "Nothing found yet");
    EXPECT_EQ(presentSearchCard("Data", progress, false).progressValue, 0);

    progress.totalCategories = 8;
    progress.skippedCategories = {ScanCategory::trash};
    progress.candidates = {plannable("cache", GB)};
    progress.discoveredCount = 1;
    progress.discoveredBytes = GB;
    MakeRoomSearchCard card = presentSearchCard("Data", progress, false);
    EXPECT_EQ(card.foundSummary, "1 GB found so far in 1 item");
    // 2 completed of 8 gives 0.25.
    EXPECT_EQ(card.progressValue, 0.25);
    EXPECT_EQ(card.progressAccessibilityValue, "2 of 8 categories checked");
    // The rows cover the four states of a category: finished with a find, finished without one,
    // active, and left out. A skipped category reads "Not included", so it is not mistaken for one
    // that was searched and found empty.
    EXPECT_EQ(card.rows[0].state, MakeRoomSearchCard::RowState::done);
    EXPECT_EQ(card.rows[0].status, "1 GB · 1 item");
    EXPECT_EQ(card.rows[1].status, "Nothing found");
    EXPECT_EQ(card.rows[2].activity, "Finding old installers");
    EXPECT_EQ(card.rows[3].state, MakeRoomSearchCard::RowState::skipped);
    EXPECT_EQ(card.rows[3].symbol, "minus.circle");
    EXPECT_EQ(card.rows[3].titleColor, TXColor::secondary);
    EXPECT_EQ(card.rows[3].status, "Not included");
    EXPECT_EQ(card.note, "Read-only, so nothing is moved. You can use another page while the search continues.");

    progress.discoveredCount = 2;
    progress.candidates.push_back(plannable("cache 2", GB));
    card = presentSearchCard("Data", progress, false);
    // The summary repeats the reported totals, while each row adds up the candidates of its
    // category. `discoveredBytes` was left at 1 GB here, so the summary says 1 GB in 2 items and
    // the row says 2 GB for the same two.
    EXPECT_EQ(card.foundSummary, "1 GB found so far in 2 items");
    EXPECT_EQ(card.rows[0].status, "2 GB · 2 items");
}

}  // namespace
}  // namespace dravik::test

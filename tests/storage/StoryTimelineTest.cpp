/*
 * Checks the timeline's ranges, chart geometry, selection rules and section texts as plain values,
 * with no widget involved. Small builders make checkpoints whose used space grows with their
 * index, and the expected positions and texts follow from those figures. The chart tests pass
 * points, detailed ids, a compared period and a selected id, then query the result. The section
 * tests go one level up and feed the offered ranges and the selected point into the section and
 * scrub bar presentations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "StoryFixtures.h"
#include "core/DateStyles.h"
#include "storage/StoryTimelineChartPresentation.h"
#include "storage/StoryTimelineRange.h"
#include "storage/StoryTimelineSectionPresentation.h"
#include "storage/StoryWording.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::point;
using Chart = StoryTimelineChartPresentation;

// Seconds in a day, kept as a double so that fractional days such as 0.5 work.
constexpr double kDay = 86'400;

// Readings at these days after the start, each with its own used space.
std::vector<StorageStoryCheckpoint> days(const std::vector<double>& at) {
    // Ids count positions, not days: {0, 10} gives p0 on day 0 with 400 GB used and p1 on day 10
    // with 401 GB. Later readings therefore have less free space.
    std::vector<StorageStoryCheckpoint> out;
    for (std::size_t i = 0; i < at.size(); ++i)
        out.push_back(point("p" + std::to_string(i), at[i] * kDay, 400 * kGB + static_cast<std::int64_t>(i) * kGB));
    return out;
}

// One reading a day, on days 0 to count − 1.
std::vector<StorageStoryCheckpoint> evenly(std::size_t count) {
    std::vector<double> at;
    for (std::size_t i = 0; i < count; ++i) at.push_back(static_cast<double>(i));
    return days(at);
}

// --- Ranges -----------------------------------------------------------------

TEST(StoryTimelineRange, PointsKeepTheWindowBeforeTheNewest) {
    const auto all = days({0, 10, 25, 30, 31});
    const auto ids = [](const std::vector<StorageStoryCheckpoint>& points) {
        std::vector<std::string> out;
        for (const auto& p : points) out.push_back(p.id);
        return out;
    };
    using R = StoryTimelineRange;
    // The newest reading is day 31, so the week reaches back to day 24 and keeps days 25, 30 and
    // 31.
    EXPECT_EQ(ids(StoryTimelineRanges::points(R::week, all)), (std::vector<std::string>{"p2", "p3", "p4"}));
    // Day 10 is inside the month, while day 0 lies 31 days back and drops out.
    EXPECT_EQ(ids(StoryTimelineRanges::points(R::month, all)), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(ids(StoryTimelineRanges::points(R::all, all)).size(), 5u);
    // The cutoff itself is inside: exactly a week before the newest.
    EXPECT_EQ(StoryTimelineRanges::points(R::week, days({0, 7})).size(), 2u);
    // With no readings there is no newest one to measure from, and the result is simply empty.
    EXPECT_TRUE(StoryTimelineRanges::points(R::week, {}).empty());
    EXPECT_EQ(StoryTimelineRanges::title(R::week), "Week");
    EXPECT_EQ(StoryTimelineRanges::title(R::month), "Month");
    EXPECT_EQ(StoryTimelineRanges::title(R::all), "All");
}

TEST(StoryTimelineRange, OffersALongerRangeOnlyWhenItShowsMore) {
    using R = StoryTimelineRange;
    struct Case {
        std::vector<double> days;
        std::vector<R> offered;
    };
    // A range needs at least two readings and must show more than the shorter one offered before
    // it. For {0, 10} the week holds day 10 alone, so only the month is offered. For {0, 40, 45}
    // the month would repeat the week's two readings, so the choice goes from week straight to
    // all, which adds day 0.
    const Case cases[] = {
        {{0, 0.5, 1, 1.9}, {R::week}},
        {{0, 10, 12}, {R::week, R::month}},
        {{0, 10}, {R::month}},
        {{0, 40, 45}, {R::week, R::all}},
        {{0}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days.size());
        EXPECT_EQ(StoryTimelineRanges::offered(days(c.days)), c.offered);
    }
}

// --- Chart ------------------------------------------------------------------

TEST(StoryTimelineChart, CoordinatesPlaceTimeAcrossAndFreeSpaceUp) {
    // Two points at the same moment: the span counts as one second.
    auto same = days({0, 0});
    const auto twins = Chart(same, {}, {}, {}).coordinates(300, 168);
    // Both land on the left inset, because the one-second span keeps the division defined and
    // neither point has moved on from the start.
    EXPECT_EQ(twins[0].x, 9);
    EXPECT_EQ(twins[1].x, 9);

    // One point sits in the middle both ways.
    const auto one = Chart(days({3}), {}, {}, {}).coordinates(300, 168);
    ASSERT_EQ(one.size(), 1u);
    // With a single point there is no span to place it in, so it takes half of 300 and half of
    // 168.
    EXPECT_EQ(one[0].x, 150);
    EXPECT_DOUBLE_EQ(one[0].y, 84);

    // A flat series sits at the vertical middle of the plot.
    std::vector<StorageStoryCheckpoint> flat;
    // Equal used space leaves a free-space range of zero, which would otherwise be divided by.
    for (int i = 0; i < 4; ++i) flat.push_back(point("f" + std::to_string(i), i * kHour, 400 * kGB));
    for (const Point& p : Chart(flat, {}, {}, {}).coordinates(200, 100)) EXPECT_DOUBLE_EQ(p.y, 50);

    // More free space is higher; the ends touch the insets.
    const auto grow = Chart(days({0, 1, 2}), {}, {}, {}).coordinates(218, 118);
    // A width of 218 less an inset of 9 on each side leaves 200, so three daily points stand 100
    // apart. The height of 118 leaves 100 in the same way, from 9 to 109.
    EXPECT_EQ(grow[0].x, 9);
    EXPECT_EQ(grow[1].x, 109);
    EXPECT_EQ(grow[2].x, 209);
    EXPECT_DOUBLE_EQ(grow[0].y, 9);    // most free
    EXPECT_DOUBLE_EQ(grow[2].y, 109);  // least free

    // Too small an area still gives finite places.
    for (const Point& p : Chart(days({0, 1, 2}), {}, {}, {}).coordinates(10, 4)) {
        // The area of 10 by 4 is smaller than the two insets of 9 together, so the plot has no
        // room left in either direction.
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_TRUE(std::isfinite(p.y));
    }
    EXPECT_TRUE(Chart().coordinates(300, 168).empty());
}

TEST(StoryTimelineChart, ComparedBandAndDatesMapIntoThePlot) {
    // The compared period starts and ends at the same moment, day 5 of 10, which gives a band of
    // zero length in the middle of the plot.
    const Chart chart(days({0, 10}), {}, std::pair{test::kStoryStart + 5 * kDay, test::kStoryStart + 5 * kDay}, {});
    EXPECT_EQ(chart.x(test::kStoryStart - kDay, 218), 9);    // before the first point
    // Dates outside the points are held at the plot's edges: day 20 gives 209, the place of day
    // 10.
    EXPECT_EQ(chart.x(test::kStoryStart + 20 * kDay, 218), 209);
    EXPECT_EQ(chart.x(test::kStoryStart + 5 * kDay, 218), 109);
    const auto band = chart.comparedBand(218);
    ASSERT_TRUE(band);
    // The pair is a left edge and a width, not two edges.
    EXPECT_EQ(band->first, 109);
    EXPECT_EQ(band->second, 2);  // never narrower than 2
    EXPECT_FALSE(Chart(days({0, 10}), {}, {}, {}).comparedBand(218));
    // A lone point has its date in the middle, 218 / 2 = 109, matching where coordinates puts it.
    EXPECT_EQ(Chart(days({0}), {}, {}, {}).x(test::kStoryStart, 218), 109);
    // The length is at least one second, even with no points, so it can be used as a divisor.
    EXPECT_EQ(Chart().timeSpan().length, 1);
    EXPECT_EQ(Chart(days({0, 0}), {}, {}, {}).timeSpan().length, 1);
}

TEST(StoryTimelineChart, NearestIndexPrefersTheEarlierOnATie) {
    const std::vector<Point> places{{9, 0}, {29, 0}, {49, 0}};
    // 19 is 10 away from both 9 and 29, and the lower index wins. At 20 the distances are 11 and
    // 9, so the next one is chosen.
    EXPECT_EQ(Chart::nearestIndex(19, places), 0u);
    EXPECT_EQ(Chart::nearestIndex(20, places), 1u);
    EXPECT_EQ(Chart::nearestIndex(-100, places), 0u);
    EXPECT_EQ(Chart::nearestIndex(1000, places), 2u);
    EXPECT_EQ(Chart::nearestIndex(1000, {{9, 0}}), 0u);
    // An empty list also gives 0, which is not a valid index there, so a caller has to check for
    // points before using it.
    EXPECT_EQ(Chart::nearestIndex(1000, {}), 0u);
}

TEST(StoryTimelineChart, SelectionWritesOnlyChangesAndNewestIsNow) {
    // select and step only report what should be written; the chart keeps p0 selected until
    // setSelectedID is called. The result has two levels: a plain nullopt means nothing to write,
    // while a write holding nullopt means clear the selection, which stands for the newest point.
    Chart chart(days({0, 1, 2}), {}, {}, std::string("p0"));
    EXPECT_EQ(chart.selectedIndex(), 0u);
    EXPECT_EQ(chart.select(2), StorySelectionWrite{std::nullopt});
    EXPECT_EQ(chart.select(1), StorySelectionWrite{std::string("p1")});
    EXPECT_EQ(chart.select(0), std::nullopt);   // already selected
    EXPECT_EQ(chart.select(3), std::nullopt);   // outside
    EXPECT_EQ(chart.select(-1), std::nullopt);
    EXPECT_EQ(chart.step(-1), std::nullopt);    // held at the oldest
    // Five steps from index 0 would pass the end, so the step stops at index 2, the newest, and
    // clears the selection.
    EXPECT_EQ(chart.step(5), StorySelectionWrite{std::nullopt});

    chart.setSelectedID(std::nullopt);
    // Without a selected id the newest point counts as selected, so the step below starts from
    // index 2 and reaches p1.
    EXPECT_EQ(chart.selectedIndex(), 2u);
    EXPECT_EQ(chart.select(2), std::nullopt);  // a second click on now writes nothing
    EXPECT_EQ(chart.step(-1), StorySelectionWrite{std::string("p1")});

    // A selected id no longer present means the newest.
    chart.setSelectedID(std::string("gone"));
    EXPECT_EQ(chart.selectedIndex(), 2u);

    // One point: stepping does nothing; no points: index 0 and no selection.
    EXPECT_EQ(Chart(days({0}), {}, {}, {}).step(1), std::nullopt);
    EXPECT_EQ(Chart(days({0}), {}, {}, {}).step(-1), std::nullopt);
    EXPECT_EQ(Chart().selectedIndex(), 0u);
    EXPECT_FALSE(Chart().hasSelection());
    // Stepping with no points has to return before any point is looked up.
    EXPECT_EQ(Chart().step(1), std::nullopt);
}

TEST(StoryTimelineChart, DotsShowOnlyWhenTheyDoNotCrowd) {
    // 21 points leave 20 gaps, so the limit for drawing dots lies somewhere between 250 / 20 =
    // 12.5 and 300 / 20 = 15.
    const Chart twentyOne(evenly(21), {}, {}, {});
    EXPECT_FALSE(twentyOne.showsDots(250));  // 12.5 points apart
    EXPECT_TRUE(twentyOne.showsDots(300));   // 15 points apart
    // With one point or none there is no gap to crowd, so even a width of 10 shows dots.
    EXPECT_TRUE(Chart(days({0}), {}, {}, {}).showsDots(10));
    EXPECT_TRUE(Chart().showsDots(10));
    EXPECT_FALSE(Chart(evenly(10'000), {}, {}, {}).showsDots(800));
}

TEST(StoryTimelineChart, HoverTooltipAndSummary) {
    // p1 is both the detailed point and the selected one, so the same chart serves the hover,
    // detail and summary checks.
    const Chart chart(days({0, 1, 2}), {"p1"}, {}, std::string("p1"));
    EXPECT_FALSE(chart.showsHover(1u));  // the selected point shows no hover
    EXPECT_TRUE(chart.showsHover(0u));
    EXPECT_FALSE(chart.showsHover(std::nullopt));
    // Index 3 is just past the three points and has to be refused, not looked up.
    EXPECT_FALSE(chart.showsHover(3u));
    EXPECT_TRUE(chart.isDetailed(1));
    EXPECT_FALSE(chart.isDetailed(0));

    const auto& p0 = chart.points()[0];
    EXPECT_EQ(chart.tooltip(0), (Chart::Tooltip{DateStyles::abbreviatedDateAndShortTime(p0.capturedAt),
                                                StoryWording::byteText(p0.storage.available) + " available"}));
    // The tooltip stays inside the chart, and centred on a narrow one.
    EXPECT_EQ(Chart::tooltipCentre({9, 100}, 400), (Point{74, 70}));
    // At a width of 400 the centre is kept between 74 and 400 − 74 = 326. It sits 30 above the
    // point but never higher than 20, so a y of 100 gives 70 and a y of 30 gives 20.
    EXPECT_EQ(Chart::tooltipCentre({390, 100}, 400), (Point{326, 70}));
    EXPECT_EQ(Chart::tooltipCentre({200, 30}, 400), (Point{200, 20}));
    EXPECT_EQ(Chart::tooltipCentre({120, 30}, 140), (Point{74, 20}));

    const auto& p1 = chart.points()[1];
    // The summary counts from one, so index 1 reads as point 2, and it describes the selected
    // point, not the newest.
    EXPECT_EQ(chart.accessibilitySummary(), DateStyles::abbreviatedDateAndShortTime(p1.capturedAt) + ", " +
                                                StoryWording::byteText(p1.storage.available) +
                                                " available, point 2 of 3");
    EXPECT_EQ(Chart().accessibilitySummary(), "No checkpoints");
}

TEST(StoryTimelineChart, DrawnPolylineKeepsTheShapeWithFewPointsPerColumn) {
    // 10,000 points zig-zagging across 600 points of width.
    std::vector<StorageStoryCheckpoint> many;
    // Used space cycles through seven levels, 400 to 406 GB, so every narrow stretch of the chart
    // holds both the highest and the lowest value.
    for (int i = 0; i < 10'000; ++i)
        many.push_back(point("m" + std::to_string(i), i * 60.0, 400 * kGB + (i % 7) * kGB));
    const auto places = Chart(many, {}, {}, {}).coordinates(600, 168);
    const auto drawn = Chart::drawnPolyline(places);
    // At most four points for each unit of width: 2,400 here instead of 10,000.
    EXPECT_LE(drawn.size(), 4u * 600);
    EXPECT_EQ(drawn.front(), places.front());
    EXPECT_EQ(drawn.back(), places.back());
    // y grows downwards, so the top is the smallest y and the bottom the largest; the start values
    // lie outside any real place.
    double top = 1e9, bottom = -1e9;
    for (const Point& p : drawn) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Thinning must keep the extremes, which sit on the insets: 9 at the top and 168 − 9 = 159 at
    // the bottom.
    EXPECT_DOUBLE_EQ(top, 9);
    EXPECT_DOUBLE_EQ(bottom, 159);
    // Sparse points are drawn as they are.
    const auto sparse = Chart(days({0, 1, 2}), {}, {}, {}).coordinates(300, 168);
    EXPECT_EQ(Chart::drawnPolyline(sparse), sparse);
}

// --- Section and scrub bar ----------------------------------------------------

StoryTimelineSectionInputs sectionInputs(const std::vector<StorageStoryCheckpoint>& points,
                                         std::optional<std::string> selectedID) {
    StoryTimelineSectionInputs in;
    in.analysis = StorageStoryAnalysis(points);
    in.points = points;
    in.selectedPointID = selectedID;
    // Starts from the newest point and lets the loop replace it, so an id that matches nothing
    // leaves the newest selected. points must not be empty, since back() needs an element.
    in.selected = points.back();
    for (const auto& p : points)
        if (selectedID && p.id == *selectedID) in.selected = p;
    in.ranges = StoryTimelineRanges::offered(points);
    // Takes the shortest range on offer, or all when the readings are too few for any to be
    // offered.
    in.range = in.ranges.empty() ? StoryTimelineRange::all : in.ranges.front();
    return in;
}

TEST(StoryTimelineSection, ScrubBarAtTheNewestAndTheOldestPoint) {
    const auto points = days({0, 1, 2});
    const auto newest = storyScrubBar(points, points[2]);
    EXPECT_EQ(newest.index, 2u);
    EXPECT_TRUE(newest.isLatest);
    EXPECT_TRUE(newest.earlierEnabled);
    EXPECT_FALSE(newest.laterEnabled);
    EXPECT_EQ(newest.detail, StoryWording::byteText(points[2].storage.available) + " available · Latest");
    EXPECT_EQ(newest.hint, "Drag across the chart to rewind");
    // The change is measured against the newest point, so the newest itself has none to report.
    EXPECT_EQ(newest.freeChange, std::nullopt);
    EXPECT_EQ(newest.moment, DateStyles::abbreviatedDateAndShortTime(points[2].capturedAt));
    EXPECT_EQ(newest.accessibilityLabel, newest.moment + ", " + newest.detail);

    const auto oldest = storyScrubBar(points, points[0]);
    EXPECT_EQ(oldest.index, 0u);
    EXPECT_FALSE(oldest.isLatest);
    EXPECT_FALSE(oldest.earlierEnabled);
    EXPECT_TRUE(oldest.laterEnabled);
    EXPECT_EQ(oldest.hint, std::nullopt);
    // Two gigabytes less used then: 2 GB less free now.
    EXPECT_EQ(oldest.freeChange, "2 GB less free now");
    // The newest point says Latest, while an older one names the source of its reading in the same
    // place.
    EXPECT_EQ(oldest.detail, StoryWording::byteText(points[0].storage.available) + " available · Daily reading");
}

TEST(StoryTimelineSection, ScrubKindsNameTheSource) {
    // The third point is there so that neither of the first two is the newest, whose detail would
    // read Latest and hide the source.
    std::vector<StorageStoryCheckpoint> points{
        point("scan", 0, 400 * kGB, StorageStorySource::cleanupScan),
        test::map("map", {.seconds = kHour, .used = 400 * kGB}),
        point("now", 2 * kHour, 400 * kGB),
    };
    EXPECT_TRUE(storyScrubBar(points, points[0]).detail.ends_with(" · Cleanup scan"));
    EXPECT_TRUE(storyScrubBar(points, points[1]).detail.ends_with(" · Storage map"));
    // An unchanged amount still gets a sentence; only the newest point leaves freeChange empty.
    EXPECT_EQ(storyScrubBar(points, points[1]).freeChange, "Same free space as now");
}

TEST(StoryTimelineSection, AnUnknownSelectionShowsTheNewestPoint) {
    const auto points = days({0, 1, 2});
    // Not among the points, and with a date and used space of its own, so any value taken from it
    // would show up below.
    const auto elsewhere = point("elsewhere", -40 * kDay, 100 * kGB);
    const auto scrub = storyScrubBar(points, elsewhere);
    EXPECT_EQ(scrub.index, 2u);
    EXPECT_TRUE(scrub.isLatest);
    // The moment comes from p2 as well, so the bar never pairs the newest index with the date of
    // the unknown point.
    EXPECT_EQ(scrub.moment, DateStyles::abbreviatedDateAndShortTime(points[2].capturedAt));
}

TEST(StoryTimelineSection, SelectingInThePointsClearsOnTheNewest) {
    const auto points = days({0, 1, 2});
    // No current selection is passed, so the answer depends on the index alone: the last one
    // clears, an earlier one writes its id, and one outside the points writes nothing.
    EXPECT_EQ(selectStoryPoint(points, 2), StorySelectionWrite{std::nullopt});
    EXPECT_EQ(selectStoryPoint(points, 1), StorySelectionWrite{std::string("p1")});
    EXPECT_EQ(selectStoryPoint(points, 3), std::nullopt);
    EXPECT_EQ(selectStoryPoint(points, -1), std::nullopt);
}

TEST(StoryTimelineSection, PaceRangesChartInputsAndDates) {
    const auto points = days({0, 10, 12});
    auto in = sectionInputs(points, std::string("p1"));
    DiskRunway runway;
    runway.state = DiskRunway::Steady{};
    runway.paceBytesPerDay = 99'999'999;
    in.runway = runway;
    // p keeps this first presentation. The range and date checks further down still read it,
    // although in changes in between.
    auto p = storyTimelineSection(in);
    EXPECT_EQ(p.title, "Available capacity");
    EXPECT_EQ(p.paceText, std::nullopt);  // under 100 MB a day and not filling up
    runway.paceBytesPerDay = 100'000'000;
    // The inputs hold their own copy of the runway, so each change has to be assigned again before
    // the next call.
    in.runway = runway;
    EXPECT_EQ(storyTimelineSection(in).paceText, "Fills about 100 MB a day");
    // The 100 MB floor applies only while the state is steady; once the disk is filling up, 5 MB a
    // day is reported too.
    runway.state = DiskRunway::FillingUp{40, test::kStoryStart + 40 * kDay};
    runway.paceBytesPerDay = 5'000'000;
    in.runway = runway;
    EXPECT_EQ(storyTimelineSection(in).paceText, "Fills about 5 MB a day");
    // Without a pace there is no number to print, so even the filling state gives no text.
    runway.paceBytesPerDay.reset();
    in.runway = runway;
    EXPECT_EQ(storyTimelineSection(in).paceText, std::nullopt);

    using Option = StoryTimelineSectionPresentation::RangeOption;
    // All is missing because the readings span 12 days and the month already shows every one of
    // them.
    EXPECT_EQ(p.rangeOptions, (std::vector<Option>{{StoryTimelineRange::week, "Week"},
                                                   {StoryTimelineRange::month, "Month"}}));
    in.ranges = {StoryTimelineRange::month};
    EXPECT_TRUE(storyTimelineSection(in).rangeOptions.empty());  // one range: no control

    EXPECT_EQ(p.firstDate, DateStyles::abbreviatedDate(points.front().capturedAt));
    EXPECT_EQ(p.lastDate, DateStyles::abbreviatedDate(points.back().capturedAt));
    EXPECT_EQ(p.compared, std::nullopt);

    // A comparison outside the visible points still gives its period.
    const StorageStoryComparison far{point("a", -90 * kDay, 300 * kGB), point("b", -80 * kDay, 300 * kGB)};
    in.comparison = far;
    EXPECT_EQ(storyTimelineSection(in).compared, std::pair(far.older.capturedAt, far.newer.capturedAt));
}

TEST(StoryTimelineSection, DetailedIDsAreTheMapsWithFolderTrees) {
    // Only a map whose folders were saved counts as detailed. bare is a map with no value for
    // foldersSaved, and now is not a map, so both stay out.
    std::vector<StorageStoryCheckpoint> points{
        test::map("kept", {.seconds = 0, .used = 400 * kGB, .foldersSaved = true}),
        test::map("bare", {.seconds = kHour, .used = 400 * kGB, .foldersSaved = std::nullopt}),
        point("now", 2 * kHour, 400 * kGB),
    };
    const auto p = storyTimelineSection(sectionInputs(points, std::nullopt));
    EXPECT_EQ(p.detailedIDs, (std::set<std::string>{"kept"}));
}

}  // namespace
}  // namespace dravik

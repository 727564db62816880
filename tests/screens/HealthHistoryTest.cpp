// The History card of the drive report, pinned for the test locale (en_US)
// and zone (UTC) unless a case sets others.
#include <gtest/gtest.h>

#include <limits>

#include "Environment.h"
#include "LocaleGuard.h"
#include "screens/health/HealthHistory.h"

namespace dravik {
namespace {

using namespace HealthHistory;
using Anchor = HistoryCard::Anchor;

// Checks how stored drive readings become a history chart, first step by step and then as a
// finished card. Readings are listed oldest first; the tests cover taking a metric's value from
// them, the round steps and labels of the value axis, the date marks, and the periods on offer.
// present() brings these together: it settles on a metric and a period that the readings can
// support, keeps the readings inside that period and lays out points, ticks and marks. Days are
// calendar days in the current time zone, so the zone in force affects the results.
constexpr double kDay = 86'400;
// Noon leaves twelve hours on either side, so adding whole multiples of kDay in UTC lands on
// successive calendar days. The parse result is dereferenced unchecked, so the text has to stay
// valid.
const Date kStart = *Date::parseISO8601("2026-03-01T12:00:00Z");

// The other measurements stay unset, so a list of these readings supports the temperature metric
// alone, and the card has no metric picker.
DriveHealthReading temperatureAt(Date at, std::int64_t celsius) {
    DriveHealthReading r;
    r.driveID = "serial:X";
    r.capturedAt = at;
    r.temperatureCelsius = celsius;
    return r;
}

// One reading a day from kStart with a temperature and the day's number of power-on hours.
std::vector<DriveHealthReading> daily(int days) {
    std::vector<DriveHealthReading> readings;
    for (int i = 0; i < days; ++i) {
        // The temperature cycles from 30 to 39, so long series stay within a narrow range.
        // Together with the hours below, each reading supports exactly two metrics.
        DriveHealthReading r = temperatureAt(kStart + i * kDay, 30 + i % 10);
        r.powerOnHours = 100 + 24 * i;
        readings.push_back(r);
    }
    return readings;
}

TEST(HealthHistory, RawValuesTitlesAndExactLookUp) {
    std::vector<std::string> metrics, ranges;
    // Raw value and title are joined into one string, so a single comparison pins both texts and
    // the order in which the metrics are offered.
    for (HistoryMetric m : kMetrics) metrics.push_back(std::string(rawValue(m)) + "=" + std::string(title(m)));
    for (HistoryRange r : kRanges) ranges.push_back(std::string(rawValue(r)) + "=" + std::string(title(r)));
    EXPECT_EQ(metrics, (std::vector<std::string>{"written=Written", "lifeUsed=Life used", "temperature=Temperature",
                                                 "spare=Spare", "errors=Errors", "powerOn=Power-on"}));
    EXPECT_EQ(ranges, (std::vector<std::string>{"1W=Past week", "1M=Past month", "3M=Past 3 months", "1Y=Past year",
                                                "All=All readings"}));
    for (HistoryMetric m : kMetrics) EXPECT_EQ(metricFromRaw(rawValue(m)), m);
    for (HistoryRange r : kRanges) EXPECT_EQ(rangeFromRaw(rawValue(r)), r);
    // The look-up takes raw values exactly: letter case and a trailing space matter, and a title
    // such as "Written" is not accepted in place of "written".
    for (const char* other : {"", "all", "1m", "All ", "Written", "week"}) {
        EXPECT_EQ(metricFromRaw(other), std::nullopt) << other;
        EXPECT_EQ(rangeFromRaw(other), std::nullopt) << other;
    }
}

TEST(HealthHistory, ValuesOfAReading) {
    DriveHealthReading r;
    // An empty reading has no value for any metric. Giving 0 instead would draw points for things
    // the drive never reported.
    for (HistoryMetric m : kMetrics) EXPECT_EQ(value(m, r), std::nullopt) << rawValue(m);
    // Written is charted in decimal terabytes: 2,500,000,000,000 bytes divided by 10^12 are 2.5.
    r.bytesWritten = 2'500'000'000'000;
    r.pendingSectors = 2;
    r.uncorrectableSectors = 3;
    // The value keeps 104 as reported. The limit of 100 belongs to the axis, which the next test
    // covers.
    r.lifeUsedPercent = 104;
    EXPECT_DOUBLE_EQ(*value(HistoryMetric::written, r), 2.5);
    EXPECT_EQ(value(HistoryMetric::errors, r), 5.0) << "the counts present, summed";
    EXPECT_EQ(value(HistoryMetric::lifeUsed, r), 104.0);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Four times the 64-bit maximum does not fit a 64-bit integer, so the counts have to be turned
    // into doubles before they are added.
    r.mediaErrors = r.reallocatedSectors = r.pendingSectors = r.uncorrectableSectors = max;
    EXPECT_DOUBLE_EQ(*value(HistoryMetric::errors, r), 4.0 * static_cast<double>(max)) << "no sum overflows";
}

TEST(HealthHistory, ValueAxes) {
    struct Case {
        HistoryMetric metric;
        std::vector<double> values;
        HistoryAxis axis;
    };
    // The bounds sit on the first and last tick and widen when the values are equal: a lone 40
    // gives 39 to 41. Errors start at 0, and two zeros still give an axis up to 2. Percentages
    // stop at 100 even with a reading of 104, and no values at all give a single step up from 0.
    const Case cases[] = {
        {HistoryMetric::temperature, {30, 45}, {30, 45, {30, 35, 40, 45}, 5}},
        {HistoryMetric::temperature, {40}, {39, 41, {39, 40, 41}, 1}},
        {HistoryMetric::errors, {0, 0}, {0, 2, {0, 1, 2}, 1}},
        {HistoryMetric::errors, {3, 3}, {0, 3, {0, 1, 2, 3}, 1}},
        {HistoryMetric::spare, {100, 100}, {98, 100, {98, 99, 100}, 1}},
        {HistoryMetric::lifeUsed, {95, 104}, {90, 100, {90, 95, 100}, 5}},
        {HistoryMetric::temperature, {-2, 3}, {-2, 4, {-2, 0, 2, 4}, 2}},
        {HistoryMetric::powerOn, {}, {0, 1, {0, 1}, 1}},
        {HistoryMetric::written, {}, {0, 0.001, {0, 0.001}, 0.001}},
        {HistoryMetric::written, {1.2, 1.2}, {1.199, 1.201, {1.199, 1.2, 1.201}, 0.001}},
        {HistoryMetric::powerOn, {12'000, 12'600}, {12'000, 12'600, {12'000, 12'200, 12'400, 12'600}, 200}},
    };
    for (const Case& c : cases) {
        const HistoryAxis a = axis(c.metric, c.values);
        EXPECT_DOUBLE_EQ(a.lower, c.axis.lower) << rawValue(c.metric);
        EXPECT_DOUBLE_EQ(a.upper, c.axis.upper) << rawValue(c.metric);
        EXPECT_DOUBLE_EQ(a.step, c.axis.step) << rawValue(c.metric);
        ASSERT_EQ(a.ticks.size(), c.axis.ticks.size()) << rawValue(c.metric);
        // Ticks such as 1.199 have no exact binary form, so they are compared within a small
        // tolerance. The size check before the loop keeps the index inside both lists.
        for (std::size_t i = 0; i < a.ticks.size(); ++i) EXPECT_NEAR(a.ticks[i], c.axis.ticks[i], 1e-9);
    }
    // Counts near the 64-bit limit give a short axis all the same.
    const double huge = 4.0 * static_cast<double>(std::numeric_limits<std::int64_t>::max());
    EXPECT_LE(axis(HistoryMetric::errors, std::vector<double>{huge, huge}).ticks.size(), 5u);
}

TEST(HealthHistory, RoundSteps) {
    // Steps are 1, 2 or 5 times a power of ten: 3 gives 5, 7 gives 10 and 12 gives 20. A slight
    // excess is let through, so 2.001 stays at 2 instead of jumping to 5. Zero and negative input
    // give 0.
    const std::pair<double, double> cases[] = {{3, 5},   {2.001, 2}, {0.3, 0.5}, {0, 0},      {-4, 0},
                                               {1, 1},   {7, 10},    {12, 20},   {0.0012, 0.002}};
    for (const auto& [x, step] : cases) EXPECT_DOUBLE_EQ(roundStep(x), step) << x;
}

TEST(HealthHistory, AxisLabels) {
    struct Case {
        HistoryMetric metric;
        double value;
        double step;
        const char* text;
    };
    // The step sets the decimals for terabytes: 0.05 needs two, and 0.001 turns 1.2 into "1.200",
    // so the labels of one axis match in length. Percentages and degrees are whole numbers with
    // halves rounded away from zero, and -0.4 must not show as "-0%". Hours and errors are grouped
    // in thousands; temperatures are not.
    const Case cases[] = {
        {HistoryMetric::written, 1.25, 0.05, "1.25 TB"},
        {HistoryMetric::written, 1.2, 0.001, "1.200 TB"},
        {HistoryMetric::written, 40, 5, "40 TB"},
        {HistoryMetric::written, 0.5, 0.1, "0.5 TB"},
        {HistoryMetric::powerOn, 12'050, 50, "12,050 h"},
        {HistoryMetric::errors, 2'500, 500, "2,500"},
        {HistoryMetric::errors, 0, 1, "0"},
        {HistoryMetric::lifeUsed, 2.5, 1, "3%"},
        {HistoryMetric::spare, -0.4, 1, "0%"},
        {HistoryMetric::temperature, -2.5, 1, "-3 \u00B0C"},
        {HistoryMetric::temperature, 1234, 1, "1234 \u00B0C"},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.metric, c.value, c.step), c.text) << c.value;
    // This guard lasts until the end of the test, so the en_US cases have to run before it.
    test::LocaleGuard german("de_DE");
    EXPECT_EQ(label(HistoryMetric::written, 1.25, 0.05), "1,25 TB");
    EXPECT_EQ(label(HistoryMetric::powerOn, 12'050, 50), "12.050 h");
}

TEST(HealthHistory, DateLabelsBySpan) {
    struct Case {
        int span;
        std::vector<int> offsets;  // days before the last, oldest first
        std::vector<Anchor> anchors;
        bool showsYear;
    };
    // Builds the anchors for two or more marks. The last is aligned to the right edge; the first
    // is aligned to the left edge when it falls on the first day, and is centred like the others
    // when it lies further in.
    const auto tops = [](std::size_t count, Anchor first) {
        std::vector<Anchor> anchors(count, Anchor::top);
        anchors.front() = first;
        anchors.back() = Anchor::topTrailing;
        return anchors;
    };
    // Marks count back from the last day at an even distance: a span of 13 days gives offsets 0,
    // 3, 6 and 9. From 301 days on the labels carry the year, although these spans lie within
    // 2026, so the length decides and not a change of year. The marks at 300 and 360 days are then
    // left out, even though they would fit the spans of 301 and 364.
    const Case cases[] = {
        {0, {0}, {Anchor::topTrailing}, false},
        {6, {6, 5, 4, 3, 2, 1, 0}, tops(7, Anchor::topLeading), false},
        {7, {6, 4, 2, 0}, tops(4, Anchor::top), false},
        {13, {9, 6, 3, 0}, tops(4, Anchor::top), false},
        {29, {25, 20, 15, 10, 5, 0}, tops(6, Anchor::top), false},
        {30, {30, 25, 20, 15, 10, 5, 0}, tops(7, Anchor::topLeading), false},
        {300, {300, 240, 180, 120, 60, 0}, tops(6, Anchor::topLeading), false},
        {301, {240, 180, 120, 60, 0}, tops(5, Anchor::top), true},
        {364, {270, 180, 90, 0}, tops(4, Anchor::top), true},
    };
    const Date last = *Date::parseISO8601("2026-12-31T18:00:00Z");
    for (const Case& c : cases) {
        // The first date is at noon and the last at 18:00, so the time between them is six hours
        // more than the span. The expected marks still follow the calendar days, each placed at
        // noon.
        const Date first = last - c.span * kDay - 6 * 3600.0;  // earlier in its day than the last
        const HistoryDateLabels labels = dateLabels(first, last);
        std::vector<Date> days;
        for (int offset : c.offsets) days.push_back(*Date::parseISO8601("2026-12-31T12:00:00Z") - offset * kDay);
        EXPECT_EQ(labels.days, days) << c.span;
        EXPECT_EQ(labels.showsYear, c.showsYear) << c.span;

        // The same span drawn: the marks and their anchors.
        const std::vector<DriveHealthReading> readings{temperatureAt(first, 30), temperatureAt(last, 31)};
        const HistoryCard card = present(readings, std::nullopt, HistoryRange::all);
        std::vector<Anchor> anchors;
        for (const HistoryCard::DateMark& mark : card.dateMarks) anchors.push_back(mark.anchor);
        EXPECT_EQ(anchors, c.anchors) << c.span;
        ASSERT_FALSE(card.dateMarks.empty());
        EXPECT_EQ(card.dateMarks.back().text, c.showsYear ? "Dec 2026" : "Dec 31") << c.span;
    }
    // With either end missing there is nothing to divide, and the result equals a default-made
    // value.
    EXPECT_EQ(dateLabels(std::nullopt, last), HistoryDateLabels{});
    EXPECT_EQ(dateLabels(last, std::nullopt), HistoryDateLabels{});
    // A last date before the first counts as one day.
    EXPECT_EQ(dateLabels(last, last - 5 * kDay).days.size(), 1u);
}

TEST(HealthHistory, NoChartBeforeTwoReadingsOfOneMetric) {
    // The week asked for below cannot be offered with so few readings, so the card falls back to
    // all readings and hides both pickers.
    for (const std::vector<DriveHealthReading>& readings :
         {std::vector<DriveHealthReading>{}, std::vector<DriveHealthReading>{temperatureAt(kStart, 30)}}) {
        const HistoryCard card = present(readings, HistoryMetric::temperature, HistoryRange::week);
        EXPECT_EQ(card.placeholder, "The chart appears after two days of readings.");
        EXPECT_FALSE(card.showsChart);
        EXPECT_EQ(card.ranges, std::vector<HistoryRange>{HistoryRange::all});
        EXPECT_FALSE(card.showsRangePicker);
        EXPECT_FALSE(card.showsMetricPicker);
    }
    // Two temperatures 3 days apart: that chart, no picker of either kind.
    const HistoryCard two =
        present(std::vector{temperatureAt(kStart, 30), temperatureAt(kStart + 3 * kDay, 45)}, std::nullopt,
                HistoryRange::all);
    EXPECT_EQ(two.placeholder, std::nullopt);
    EXPECT_EQ(two.metric, HistoryMetric::temperature);
    EXPECT_EQ(two.metrics, std::vector<HistoryMetric>{HistoryMetric::temperature});
    EXPECT_FALSE(two.showsMetricPicker);
    EXPECT_FALSE(two.showsRangePicker);
    EXPECT_EQ(two.accessibilityLabel, "Temperature, all readings");
    std::vector<std::string> ticks;
    for (const HistoryCard::Tick& t : two.ticks) ticks.push_back(t.label);
    EXPECT_EQ(ticks, (std::vector<std::string>{"30 \u00B0C", "35 \u00B0C", "40 \u00B0C", "45 \u00B0C"}));
    EXPECT_EQ(two.firstDay, *Date::parseISO8601("2026-03-01T00:00:00Z"));
    // The end is the midnight after the last reading's day, so the 4 March reading at noon lies
    // inside the chart.
    EXPECT_EQ(two.lastDayEnd, *Date::parseISO8601("2026-03-05T00:00:00Z"));
}

TEST(HealthHistory, PeriodsOfferedAndChosen) {
    // Readings 10 days apart: the week and all.
    std::vector<DriveHealthReading> readings{temperatureAt(kStart, 30), temperatureAt(kStart + 10 * kDay, 31)};
    EXPECT_EQ(available(readings), (std::vector<HistoryRange>{HistoryRange::week, HistoryRange::all}));
    // 604,800 seconds are exactly seven days. A period is offered only when the readings reach
    // back further than it does, since otherwise it would show the same points as all readings;
    // one second more, below, is enough.
    readings.back().capturedAt = kStart + 604'800;
    EXPECT_EQ(available(readings), std::vector<HistoryRange>{HistoryRange::all}) << "exactly a week is not longer";
    readings.back().capturedAt = kStart + 604'801;
    EXPECT_EQ(available(readings), (std::vector<HistoryRange>{HistoryRange::week, HistoryRange::all}));
    // 367 daily readings span 366 days, one more than the 365 of a year, so the longest period is
    // offered too.
    EXPECT_EQ(available(daily(367)), (std::vector<HistoryRange>{HistoryRange::week, HistoryRange::month,
                                                                HistoryRange::quarter, HistoryRange::year,
                                                                HistoryRange::all}));
    EXPECT_EQ(available({}), std::vector<HistoryRange>{HistoryRange::all});

    // A stored month is passed over while it is not offered, and taken again once it is.
    const HistoryCard short_ = present(daily(11), std::nullopt, HistoryRange::month);
    EXPECT_EQ(short_.range, HistoryRange::all);
    EXPECT_TRUE(short_.showsRangePicker);
    EXPECT_EQ(short_.points.size(), 11u);
    std::vector<std::string> segments;
    for (const auto& option : short_.rangeOptions) segments.push_back(option.title + "/" + *option.accessibilityLabel);
    EXPECT_EQ(segments, (std::vector<std::string>{"1W/Past week", "All/All readings"}));
    const HistoryCard longer = present(daily(32), std::nullopt, HistoryRange::month);
    EXPECT_EQ(longer.range, HistoryRange::month);
    // The span of 31 days is enough to offer the month, which then keeps the last 30 calendar
    // days: 30 of the 32 readings.
    EXPECT_EQ(longer.points.size(), 30u);
    EXPECT_EQ(longer.accessibilityLabel, "Temperature, past month");

    // A stored metric works the same way.
    const HistoryCard spare = present(daily(5), HistoryMetric::spare, HistoryRange::all);
    EXPECT_EQ(spare.metric, HistoryMetric::temperature);
    EXPECT_EQ(spare.metrics, (std::vector<HistoryMetric>{HistoryMetric::temperature, HistoryMetric::powerOn}));
    EXPECT_TRUE(spare.showsMetricPicker);
    EXPECT_EQ(present(daily(5), HistoryMetric::powerOn, HistoryRange::all).metric, HistoryMetric::powerOn);
}

TEST(HealthHistory, AWeekAcrossADaylightSavingChangeKeepsSevenCalendarDays) {
    test::ZoneGuard berlin("Europe/Berlin");
    // Late every evening, 20 days up to 1 April 2026; clocks went forward on 29 March.
    std::vector<DriveHealthReading> readings;
    const Date newest = *Date::parseISO8601("2026-04-01T21:30:00Z");  // 23:30 in Berlin
    for (int i = 19; i >= 0; --i) {
        // Berlin is one hour ahead of UTC up to 28 March and two hours from the evening of the
        // 29th. Four days before 1 April is the 28th, so from i = 4 on an extra hour in UTC keeps
        // the local time at 23:30.
        const Date at = newest - i * kDay + (i >= 4 ? 3600.0 : 0.0);  // 23:30 local before the change too
        readings.push_back(temperatureAt(at, 30 + i));
    }
    const std::vector<DriveHealthReading> week = visible(HistoryRange::week, readings);
    ASSERT_EQ(week.size(), 7u);
    // Seven calendar days ending on 1 April begin on 26 March. Counting 7 times 86,400 seconds
    // back from the newest reading would reach 25 March 21:30 UTC and let in an eighth reading,
    // the one taken at 22:30 that evening.
    EXPECT_EQ(week.front().capturedAt, *Date::parseISO8601("2026-03-26T22:30:00Z"));
    EXPECT_EQ(present(readings, std::nullopt, HistoryRange::week).points.size(), 7u);
    EXPECT_EQ(visible(HistoryRange::all, readings).size(), 20u);
}

TEST(HealthHistory, PointsSkipReadingsWithoutTheValueAndMarksEndAtSixty) {
    std::vector<DriveHealthReading> readings = daily(61);
    EXPECT_FALSE(present(readings, std::nullopt, HistoryRange::all).showsPointMarks);
    // Removing one reading brings the chart from 61 points to 60, the most that still get a mark
    // each.
    readings.erase(readings.begin());
    EXPECT_TRUE(present(readings, std::nullopt, HistoryRange::all).showsPointMarks);

    // A reading without a temperature, and one from a later clock.
    readings[3].temperatureCelsius.reset();
    // The list now has 61 readings, but the one without a temperature gives no point, which leaves
    // 60. The added reading is 400 days after the start, on 5 April 2027; it sets the end of the
    // chart, and the long span makes the last label show its year.
    readings.push_back(temperatureAt(kStart + 400 * kDay, 50));
    const HistoryCard card = present(readings, std::nullopt, HistoryRange::all);
    EXPECT_EQ(card.points.size(), 60u);
    EXPECT_EQ(card.points.back().value, 50);
    EXPECT_EQ(card.dateMarks.back().text, "Apr 2027");
}

}  // namespace
}  // namespace dravik

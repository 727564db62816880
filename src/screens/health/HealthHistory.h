#pragma once

// The History card of a drive's report: which health metric is drawn over
// which period from the drive's stored readings, how the value axis is
// scaled and labelled and where the date labels go. `present` gives the
// whole card as plain values (pickers, points, ticks, date marks, the
// texts); the page only draws it.
//
// Readings passed in are one drive's, ordered by capture time, oldest
// first: the first is taken as the oldest and the last as the newest.
// Days are the person's calendar days in the current time zone.
//
// Threads: pure functions; the shared formatters take their own lock.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "health/DriveHealthReading.h"
#include "platform/Date.h"

namespace dravik {

// What the chart draws, in the order it is offered.
enum class HistoryMetric { written, lifeUsed, temperature, spare, errors, powerOn };
// Over which period, in the order it is offered. The raw value is also the
// text of the period picker's segment.
enum class HistoryRange { week, month, quarter, year, all };

struct HistoryAxis {
    double lower = 0;
    double upper = 0;
    std::vector<double> ticks;
    double step = 0;
    bool operator==(const HistoryAxis&) const = default;
};

struct HistoryDateLabels {
    std::vector<Date> days;  // oldest first, each at noon of its day
    std::vector<std::int64_t> dayNumbers;  // of the same days, as Calendar::localDayNumber
    bool startsOnFirstDay = false;
    bool showsYear = false;
    bool operator==(const HistoryDateLabels&) const = default;
};

// The card as the page shows it.
struct HistoryCard {
    template <class Value>
    struct Option {
        Value value;
        std::string title;
        std::optional<std::string> accessibilityLabel;
        bool operator==(const Option&) const = default;
    };
    struct Point {
        Date date;
        double value = 0;
        bool operator==(const Point&) const = default;
    };
    struct Tick {
        double value = 0;
        std::string label;
        bool operator==(const Tick&) const = default;
    };
    enum class Anchor { topLeading, top, topTrailing };
    struct DateMark {
        Date day;
        std::string text;
        Anchor anchor = Anchor::top;
        bool operator==(const DateMark&) const = default;
    };

    std::vector<HistoryMetric> metrics;  // offered
    std::vector<HistoryRange> ranges;    // offered; `all` always last
    std::optional<HistoryMetric> metric;  // drawn; none when none is offered
    HistoryRange range = HistoryRange::all;  // chosen

    // The accessory: shown when at least two periods are offered.
    bool showsRangePicker = false;
    std::string rangePickerLabel;
    std::vector<Option<HistoryRange>> rangeOptions;
    // Above the chart: shown when at least two metrics are offered.
    bool showsMetricPicker = false;
    std::string metricPickerLabel;
    std::vector<Option<HistoryMetric>> metricOptions;

    // Shown in place of everything else when no metric is offered.
    std::optional<std::string> placeholder;

    bool showsChart = false;
    std::vector<Point> points;
    bool showsPointMarks = false;  // a dot on every point, up to 60 points
    // The plotted dates: from the start of the first point's day to the
    // end of the last point's day.
    Date firstDay;
    Date lastDayEnd;
    HistoryAxis axis;
    std::vector<Tick> ticks;
    std::vector<DateMark> dateMarks;
    std::string accessibilityLabel;

    bool operator==(const HistoryCard&) const = default;
};

namespace HealthHistory {

inline constexpr std::array<HistoryMetric, 6> kMetrics{HistoryMetric::written,     HistoryMetric::lifeUsed,
                                                       HistoryMetric::temperature, HistoryMetric::spare,
                                                       HistoryMetric::errors,      HistoryMetric::powerOn};
inline constexpr std::array<HistoryRange, 5> kRanges{HistoryRange::week, HistoryRange::month, HistoryRange::quarter,
                                                     HistoryRange::year, HistoryRange::all};
// Point marks are drawn up to this many points.
inline constexpr std::size_t kMostPointMarks = 60;

std::string_view rawValue(HistoryMetric metric);
std::string_view title(HistoryMetric metric);
std::string_view rawValue(HistoryRange range);
std::string_view title(HistoryRange range);
// The case with exactly this raw value; none for any other text.
std::optional<HistoryMetric> metricFromRaw(std::string_view raw);
std::optional<HistoryRange> rangeFromRaw(std::string_view raw);

// The metric's value in one reading; none when the reading lacks it.
// Written is in decimal terabytes; errors is the sum of the error counts
// present (in doubles, so no sum overflows).
std::optional<double> value(HistoryMetric metric, const DriveHealthReading& reading);
// The value axis of `values`: a tidy step, the domain and its ticks.
HistoryAxis axis(HistoryMetric metric, std::span<const double> values);
// The text of one axis value.
std::string label(HistoryMetric metric, double value, double step);
// 1, 2 or 5 times a power of ten, at least `x` (less a hair); 0 for an `x`
// not above 0.
double roundStep(double x);

// The periods worth offering: each one shorter than the readings' span,
// and `all`.
std::vector<HistoryRange> available(std::span<const DriveHealthReading> readings);
// The readings inside the period, which ends with the newest reading's day.
std::vector<DriveHealthReading> visible(HistoryRange range, std::span<const DriveHealthReading> readings);
// Where the date labels go between the days of `from` and `to`.
HistoryDateLabels dateLabels(std::optional<Date> from, std::optional<Date> to);

// The card for `readings` with the person's choice of metric and period; a
// choice that is not offered is passed over (and chosen again once it is).
HistoryCard present(std::span<const DriveHealthReading> readings, std::optional<HistoryMetric> metric,
                    HistoryRange range);

}  // namespace HealthHistory

}  // namespace dravik

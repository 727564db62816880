#include "screens/health/HealthHistory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/DateStyles.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "platform/Calendar.h"

namespace dravik::HealthHistory {
namespace {

constexpr double kDay = 86'400;
constexpr double kNoon = 43'200;
// No axis has this many ticks; a bound for values no drive reports.
constexpr double kMostTicks = 100;

struct MetricInfo {
    std::string_view raw;
    std::string_view title;
};
constexpr MetricInfo kMetricInfo[] = {
    {"written", "Written"}, {"lifeUsed", "Life used"}, {"temperature", "Temperature"},
    {"spare", "Spare"},     {"errors", "Errors"},      {"powerOn", "Power-on"},
};

struct RangeInfo {
    std::string_view raw;
    std::string_view title;
    int daysBack;        // before the newest reading's day
    double offeredAbove;  // seconds of history
};
constexpr RangeInfo kRangeInfo[] = {
    {"1W", "Past week", 6, 604'800},
    {"1M", "Past month", 29, 2'592'000},
    {"3M", "Past 3 months", 89, 7'776'000},
    {"1Y", "Past year", 364, 31'536'000},
    {"All", "All readings", 0, 0},
};

const MetricInfo& info(HistoryMetric metric) { return kMetricInfo[static_cast<std::size_t>(metric)]; }
const RangeInfo& info(HistoryRange range) { return kRangeInfo[static_cast<std::size_t>(range)]; }

// The metric's value in `r` into `value`; false when `r` lacks it. A flag
// and a value, not an optional, so that a loop over many readings keeps
// both in registers.
template <HistoryMetric M>
bool valueInto(const DriveHealthReading& r, double& value) {
    if constexpr (M == HistoryMetric::errors) {
        bool any = false;
        double sum = 0;
        for (const auto* count : {&r.mediaErrors, &r.reallocatedSectors, &r.pendingSectors, &r.uncorrectableSectors})
            if (*count) {
                sum += static_cast<double>(**count);
                any = true;
            }
        value = sum;
        return any;
    } else {
        const std::optional<std::int64_t>& count = M == HistoryMetric::written      ? r.bytesWritten
                                                  : M == HistoryMetric::lifeUsed    ? r.lifeUsedPercent
                                                  : M == HistoryMetric::temperature ? r.temperatureCelsius
                                                  : M == HistoryMetric::spare       ? r.availableSparePercent
                                                                                    : r.powerOnHours;
        if (!count) return false;
        value = static_cast<double>(*count);
        if constexpr (M == HistoryMetric::written) value /= 1e12;
        return true;
    }
}

template <HistoryMetric M>
std::optional<double> valueOf(const DriveHealthReading& r) {
    double value = 0;
    return valueInto<M>(r, value) ? std::optional(value) : std::nullopt;
}

// `work` called with the metric as a constant, so that a loop over the
// readings chooses the metric once and not at every reading.
template <class Work>
decltype(auto) withMetric(HistoryMetric metric, Work&& work) {
    using M = HistoryMetric;
    switch (metric) {
        case M::written: return work(std::integral_constant<M, M::written>{});
        case M::lifeUsed: return work(std::integral_constant<M, M::lifeUsed>{});
        case M::temperature: return work(std::integral_constant<M, M::temperature>{});
        case M::spare: return work(std::integral_constant<M, M::spare>{});
        case M::errors: return work(std::integral_constant<M, M::errors>{});
        case M::powerOn: break;
    }
    return work(std::integral_constant<M, M::powerOn>{});
}

// Whether at least two readings give the metric.
template <HistoryMetric M>
bool givenTwice(std::span<const DriveHealthReading> readings) {
    int found = 0;
    for (const DriveHealthReading& reading : readings)
        if (valueOf<M>(reading) && ++found == 2) return true;
    return false;
}

struct Extent {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
};

// The points of the readings captured from `start` on, and the lowest and
// highest of their values, in one pass.
template <HistoryMetric M, bool FromStart>
Extent collectPoints(std::span<const DriveHealthReading> readings, double from,
                     std::vector<HistoryCard::Point>& points) {
    // Room for every reading, cut back to the points kept.
    const std::size_t before = points.size();
    points.resize(before + readings.size());
    HistoryCard::Point* out = points.data() + before;
    // The lowest value as the highest negated one: with a lowest and a
    // highest the compiler kept the pair in memory, a store and a load on
    // every reading; two of one kind stay in registers. Values come from
    // whole counts, never NaN or -0, so negating is exact.
    double highest = -std::numeric_limits<double>::infinity(), highestNegated = highest;
    for (const DriveHealthReading& reading : readings) {
        if (FromStart && reading.capturedAt.timeIntervalSinceReferenceDate() < from) continue;
        double x;
        if (!valueInto<M>(reading, x)) continue;
        *out++ = {reading.capturedAt, x};
        highest = std::max(highest, x);
        highestNegated = std::max(highestNegated, -x);
    }
    points.resize(static_cast<std::size_t>(out - points.data()));
    return {-highestNegated, highest};
}

template <HistoryMetric M>
Extent collectPoints(std::span<const DriveHealthReading> readings, std::optional<Date> start,
                     std::vector<HistoryCard::Point>& points) {
    return start ? collectPoints<M, true>(readings, start->timeIntervalSinceReferenceDate(), points)
                 : collectPoints<M, false>(readings, 0, points);
}

// The first instant of the period `range` ending with `newest`'s day;
// none for `all` or where the calendar cannot tell.
std::optional<Date> periodStart(HistoryRange range, Date newest) {
    if (range == HistoryRange::all) return std::nullopt;
    const std::optional<Date> start = Calendar::startOfDay(newest);
    return start ? Calendar::addingDays(*start, -info(range).daysBack) : std::nullopt;
}

// A rounded whole number as digits only, for any double.
std::string plainWhole(double rounded) {
    if (rounded == 0) return "0";  // never "-0"
    if (std::fabs(rounded) < 9.0e18) return std::to_string(static_cast<std::int64_t>(rounded));
    return fmt::format("{:.0f}", rounded);
}

// A rounded whole number with the locale's grouping, for any double.
std::string groupedWhole(double rounded) {
    if (rounded == 0) return SharedFormatters::shared().count(0);
    if (std::fabs(rounded) < 9.0e18) return SharedFormatters::shared().count(static_cast<std::int64_t>(rounded));
    return SharedFormatters::shared().number(rounded, 0);
}

// `q` as the whole number it misses by a rounding error, so that a value
// on a step (1.2 TB at 0.001) is not floored to the step below.
double snapped(double q) {
    const double whole = std::round(q);
    return std::fabs(q - whole) <= 1e-9 * std::max(1.0, std::fabs(q)) ? whole : q;
}

std::string dateText(DateStyles::Batch& styles, std::int64_t day, bool showsYear) {
    return showsYear ? styles.monthAndYearOfDay(day) : styles.monthAndDayOfDay(day);
}

}  // namespace

std::string_view rawValue(HistoryMetric metric) { return info(metric).raw; }
std::string_view title(HistoryMetric metric) { return info(metric).title; }
std::string_view rawValue(HistoryRange range) { return info(range).raw; }
std::string_view title(HistoryRange range) { return info(range).title; }

std::optional<HistoryMetric> metricFromRaw(std::string_view raw) {
    for (HistoryMetric metric : kMetrics)
        if (rawValue(metric) == raw) return metric;
    return std::nullopt;
}

std::optional<HistoryRange> rangeFromRaw(std::string_view raw) {
    for (HistoryRange range : kRanges)
        if (rawValue(range) == raw) return range;
    return std::nullopt;
}

std::optional<double> value(HistoryMetric metric, const DriveHealthReading& r) {
    return withMetric(metric, [&r](auto m) { return valueOf<decltype(m)::value>(r); });
}

double roundStep(double x) {
    if (!(x > 0)) return 0;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double t = x * 0.999;
    for (double factor : {1.0, 2.0, 5.0})
        if (p * factor >= t) return p * factor;
    return p * 10;
}

namespace {

double smallestStep(HistoryMetric metric) { return metric == HistoryMetric::written ? 0.001 : 1; }

// The axis of values from `lo` to `hi`.
HistoryAxis axisBetween(HistoryMetric metric, double lo, double hi) {
    const double smallest = smallestStep(metric);
    const double base = metric == HistoryMetric::errors ? 0 : lo;
    double step = roundStep((hi - base) / 3);
    if (!(step > smallest)) step = smallest;
    double lower = std::floor(snapped(base / step)) * step;
    double upper = std::ceil(snapped(hi / step)) * step;
    if (upper - lower < step / 2) {
        upper += step;
        lower -= step;
    }
    if (lower < 0 && metric != HistoryMetric::temperature) {
        upper -= lower;
        lower = 0;
    }
    if (upper > 100 && (metric == HistoryMetric::lifeUsed || metric == HistoryMetric::spare)) {
        lower = std::max(0.0, lower - (upper - 100));
        upper = 100;
    }
    HistoryAxis result{lower, upper, {}, step};
    const double n = std::round((upper - lower) / step);
    const double count = std::isfinite(n) ? std::clamp(n, 0.0, kMostTicks) : 0;
    result.ticks.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= static_cast<int>(count); ++i) result.ticks.push_back(lower + i * step);
    return result;
}

}  // namespace

HistoryAxis axis(HistoryMetric metric, std::span<const double> values) {
    const double smallest = smallestStep(metric);
    if (values.empty()) return {0, smallest, {0, smallest}, smallest};
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return axisBetween(metric, *lowest, *highest);
}

std::string label(HistoryMetric metric, double value, double step) {
    if (metric == HistoryMetric::written) {
        const int digits = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
        return SharedFormatters::shared().number(value, digits) + " TB";
    }
    const double rounded = std::round(value);  // halves away from zero
    switch (metric) {
        case HistoryMetric::lifeUsed:
        case HistoryMetric::spare: return plainWhole(rounded) + "%";
        case HistoryMetric::temperature: return plainWhole(rounded) + " \u00B0C";
        case HistoryMetric::errors: return groupedWhole(rounded);
        case HistoryMetric::powerOn: return groupedWhole(rounded) + " h";
        case HistoryMetric::written: break;
    }
    return plainWhole(rounded);
}

std::vector<HistoryRange> available(std::span<const DriveHealthReading> readings) {
    std::vector<HistoryRange> ranges;
    ranges.reserve(std::size(kRanges));
    if (!readings.empty()) {
        const double span = readings.back().capturedAt - readings.front().capturedAt;
        for (HistoryRange range : kRanges)
            if (range != HistoryRange::all && span > info(range).offeredAbove) ranges.push_back(range);
    }
    ranges.push_back(HistoryRange::all);
    return ranges;
}

std::vector<DriveHealthReading> visible(HistoryRange range, std::span<const DriveHealthReading> readings) {
    if (readings.empty()) return {};
    const std::optional<Date> start = periodStart(range, readings.back().capturedAt);
    if (!start) return {readings.begin(), readings.end()};
    std::vector<DriveHealthReading> kept;
    std::copy_if(readings.begin(), readings.end(), std::back_inserter(kept),
                 [&](const DriveHealthReading& r) { return r.capturedAt >= *start; });
    return kept;
}

namespace {

// The date labels from the day numbered `first` to the one numbered `last`,
// which starts as `lastDay` says when the calendar can place it.
HistoryDateLabels labelsBetween(std::optional<std::int64_t> first, std::optional<std::int64_t> last,
                                const std::optional<Calendar::LocalDay>& lastDay) {
    const std::int64_t span = first && last ? std::max<std::int64_t>(0, *last - *first) : 0;
    std::int64_t spacing = 365;
    for (std::int64_t candidate : {1, 2, 3, 5, 7, 10, 15, 30, 60, 90, 180, 365})
        if (candidate * 6 >= span) {
            spacing = candidate;
            break;
        }
    std::int64_t largest = span / spacing * spacing;
    const std::int64_t shortfall = span - largest;
    // Its label would crowd the left edge without sitting on it.
    if (shortfall > 0 && shortfall * 12 < span) largest -= spacing;

    HistoryDateLabels labels;
    labels.startsOnFirstDay = largest == span;
    labels.showsYear = span > 300;
    if (!lastDay) return labels;
    // Noon of the last day less whole days falls inside the labelled day
    // whatever the clock changes between.
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, largest / spacing + 1));
    labels.days.reserve(count);
    labels.dayNumbers.reserve(count);
    for (std::int64_t offset = largest; offset >= 0; offset -= spacing)
        if (const auto day = Calendar::localDay(lastDay->start + kNoon - static_cast<double>(offset) * kDay)) {
            labels.days.push_back(day->start + kNoon);
            labels.dayNumbers.push_back(day->number);
        }
    return labels;
}

}  // namespace

HistoryDateLabels dateLabels(std::optional<Date> from, std::optional<Date> to) {
    if (!from || !to) return {};
    const std::optional<Calendar::LocalDay> lastDay = Calendar::localDay(*to);
    return labelsBetween(Calendar::localDayNumber(*from),
                         lastDay ? std::optional(lastDay->number) : Calendar::localDayNumber(*to), lastDay);
}

HistoryCard present(std::span<const DriveHealthReading> readings, std::optional<HistoryMetric> metric,
                    HistoryRange range) {
    HistoryCard card;
    card.rangePickerLabel = "Period";
    card.metricPickerLabel = "Show";

    DateStyles::Batch styles;  // reads the zone once: every day of this card in one zone

    // A metric is offered once two readings give it.
    card.metrics.reserve(std::size(kMetrics));
    for (HistoryMetric m : kMetrics)
        if (withMetric(m, [readings](auto c) { return givenTwice<decltype(c)::value>(readings); }))
            card.metrics.push_back(m);

    const auto offered = [](const auto& list, auto item) { return std::find(list.begin(), list.end(), item) != list.end(); };
    if (!card.metrics.empty()) card.metric = metric && offered(card.metrics, *metric) ? *metric : card.metrics.front();
    card.ranges = card.metric ? available(readings) : std::vector<HistoryRange>{HistoryRange::all};
    card.range = offered(card.ranges, range) ? range : HistoryRange::all;

    card.rangeOptions.reserve(card.ranges.size());
    for (HistoryRange r : card.ranges)
        card.rangeOptions.push_back({r, std::string(rawValue(r)), std::string(title(r))});
    card.showsRangePicker = card.ranges.size() >= 2;
    card.metricOptions.reserve(card.metrics.size());
    for (HistoryMetric m : card.metrics) card.metricOptions.push_back({m, std::string(title(m)), std::nullopt});
    card.showsMetricPicker = card.metrics.size() >= 2;

    if (!card.metric) {
        card.placeholder = "The chart appears after two days of readings.";
        return card;
    }
    const HistoryMetric drawn = *card.metric;
    card.showsChart = true;
    card.accessibilityLabel = std::string(title(drawn)) + ", " + lowercased(title(card.range));

    const std::optional<Date> start =
        readings.empty() ? std::nullopt : periodStart(card.range, readings.back().capturedAt);
    const Extent extent = withMetric(
        drawn, [&](auto c) { return collectPoints<decltype(c)::value>(readings, start, card.points); });
    card.showsPointMarks = card.points.size() <= kMostPointMarks;
    card.axis = card.points.empty() ? axis(drawn, {}) : axisBetween(drawn, extent.lowest, extent.highest);
    card.ticks.reserve(card.axis.ticks.size());
    for (double tick : card.axis.ticks) card.ticks.push_back({tick, label(drawn, tick, card.axis.step)});

    if (card.points.empty()) return card;
    const Date first = card.points.front().date, last = card.points.back().date;
    // Each day found once: the labels are those of the same two days.
    const std::optional<Calendar::LocalDay> firstLocal = Calendar::localDay(first), lastLocal = Calendar::localDay(last);
    card.firstDay = firstLocal ? firstLocal->start : first;
    const Date lastDay = lastLocal ? lastLocal->start : last;
    // A day and a half on is inside the next day, however long this one is.
    card.lastDayEnd = Calendar::startOfDay(lastDay + 1.5 * kDay).value_or(lastDay + kDay);
    const HistoryDateLabels labels =
        labelsBetween(firstLocal ? std::optional(firstLocal->number) : Calendar::localDayNumber(first),
                      lastLocal ? std::optional(lastLocal->number) : Calendar::localDayNumber(last), lastLocal);
    card.dateMarks.reserve(labels.days.size());
    for (std::size_t i = 0; i < labels.days.size(); ++i) {
        const bool isLast = i + 1 == labels.days.size();
        const HistoryCard::Anchor anchor = isLast                              ? HistoryCard::Anchor::topTrailing
                                           : i == 0 && labels.startsOnFirstDay ? HistoryCard::Anchor::topLeading
                                                                               : HistoryCard::Anchor::top;
        card.dateMarks.push_back({labels.days[i], dateText(styles, labels.dayNumbers[i], labels.showsYear), anchor});
    }
    return card;
}

}  // namespace dravik::HealthHistory

/*
 * Forecasts from past capacity readings when a disk will reach its low-space line, and turns the
 * result into a cleanup goal and a number of days gained. forecast() sorts the usable readings,
 * keeps the newest consistent run, thins the last 30 days of it to one reading a day, then splits
 * the steps between days into cleanups and ordinary growth. The average growth gives the pace, and
 * the state is chosen by a chain of early returns whose order matters. monthGoalBytes() and
 * daysBought() work from the stored state and pace.
 */
#include "storage/DiskRunway.h"

#include <algorithm>
#include <cmath>

#include "core/Saturating.h"
#include "platform/Calendar.h"
#include "storage/DiskRunwaySteps.h"
#include "storage/DiskRunwayText.h"
#include "storage/StoryTolerance.h"

namespace dravik {
namespace {

using DiskRunwaySteps::ReadingSpan;
using DiskRunwaySteps::usedBytes;

constexpr double kDay = 86'400;
constexpr double kWindow = 30 * kDay;
constexpr std::int64_t kLowestLineCeiling = 20'000'000'000;
// A fall of used bytes of at least the larger of 3 GB and 1 % of the disk
// may be a cleanup.
constexpr std::int64_t kCleanupFall = 3'000'000'000;
// At this size 1 % is exactly 3 GB, so the two cleanup thresholds meet without a jump.
constexpr std::int64_t kPercentCleanupFrom = 300'000'000'000;
constexpr double kFirstForecastDays = 3;
constexpr double kLongestRunwayDays = 365;
// Below this pace a goal or a day count would be noise.
constexpr std::int64_t kMeaningfulPace = 100'000'000;
constexpr std::int64_t kGoalStep = 5'000'000'000;
constexpr std::int64_t kLowGoalWithoutPace = 10'000'000'000;
constexpr std::int64_t kMonthDays = 30;

}  // namespace

namespace DiskRunwaySteps {

std::int64_t usedBytes(const CapacitySample& sample) {
    return std::max<std::int64_t>(0, saturatingSubtract(sample.total, sample.available));
}

// Walks back from the newest reading and stops at the first one of another volume or with a
// clearly different total. Older readings beyond that break are left out even if they match again,
// so mixing volumes in the input cuts the run short. Needs readings sorted oldest first.
ReadingSpan consistentRun(ReadingSpan sorted) {
    if (sorted.empty()) return sorted;
    const CapacitySample& newest = *sorted.back();
    std::size_t start = sorted.size();
    while (start > 0) {
        const CapacitySample& reading = *sorted[start - 1];
        const std::int64_t difference = saturatingSubtract(reading.total, newest.total);
        if (reading.volumeID != newest.volumeID || difference > kStoryToleranceBytes ||
            difference < -kStoryToleranceBytes)
            break;
        --start;
    }
    return sorted.subspan(start);
}

std::vector<CapacitySample> dailyReadings(ReadingSpan readings) {
    std::vector<CapacitySample> daily;
    std::optional<std::int64_t> lastDay;  // the calendar day of daily.back()
    for (const CapacitySample* reading : readings) {
        const std::optional<std::int64_t> day = Calendar::localDayNumber(reading->capturedAt);
        // A reading whose day cannot be determined gets an entry of its own.
        if (!daily.empty() && day && lastDay && *day == *lastDay) {
            // Keeps the day's lowest use, and the later reading on a tie: of 50, 48 and 48 GB the
            // third stays.
            if (usedBytes(*reading) <= usedBytes(daily.back())) daily.back() = *reading;
        } else {
            daily.push_back(*reading);
            lastDay = day;
        }
    }
    return daily;
}

// Tells a real cleanup from the end of a short spike. The new use must lie at least half the drop
// below the lowest of up to three earlier readings, and the next reading, if there is one, must
// not regain half the drop. Used 100, 104, 90 GB: the drop is 14, the limit 100 - 7 = 93, so 90
// passes while the next stays under 97. Used 60, 100, 62 GB: the limit is 60 - 19 = 41, so 62
// fails.
bool isCleanup(std::size_t i, const std::vector<CapacitySample>& readings) {
    if (i == 0 || i >= readings.size()) return false;
    const std::int64_t used = usedBytes(readings[i]);
    const std::int64_t drop = saturatingSubtract(usedBytes(readings[i - 1]), used);
    std::int64_t lowest = usedBytes(readings[i - 1]);
    for (std::size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) lowest = std::min(lowest, usedBytes(readings[k]));
    if (used > saturatingSubtract(lowest, drop / 2)) return false;
    if (i + 1 < readings.size()) return usedBytes(readings[i + 1]) < saturatingAdd(used, drop / 2);
    return true;
}

// Unsteady means that twice the standard error of the daily rates exceeds the pace. Rates of 1, 2
// and 9 GB have mean 4 and variance 38 / 2 = 19; the error is about 2.5, and 5.0 exceeds a pace of
// 4. Fewer than two rates have no variance and count as steady.
bool isUnsteady(const std::vector<double>& rates, std::int64_t pace) {
    const std::size_t n = rates.size();
    if (n < 2) return false;
    double sum = 0;
    for (double rate : rates) sum += rate;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double rate : rates) squares += (rate - mean) * (rate - mean);
    const double variance = squares / static_cast<double>(n - 1);
    const double standardError = std::sqrt(variance / static_cast<double>(n));
    return 2 * standardError > static_cast<double>(pace);
}

}  // namespace DiskRunwaySteps

DiskRunway DiskRunway::forecast(const std::vector<CapacitySample>& samples, Date now) {
    Calendar::refreshTimeZone();  // once: every day of this forecast falls in one zone

    std::vector<const CapacitySample*> sorted;
    sorted.reserve(samples.size());
    for (const CapacitySample& sample : samples)
        if (sample.isUsable()) sorted.push_back(&sample);
    // The binary search, the daily thinning and the elapsed times below all rely on this order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CapacitySample* a, const CapacitySample* b) { return a->capturedAt < b->capturedAt; });

    DiskRunway runway;
    const ReadingSpan run = DiskRunwaySteps::consistentRun(sorted);
    if (run.empty()) return runway;

    const CapacitySample& newest = *run.back();
    // A tenth of the disk, at most 20 GB: 10 GB for a 100 GB disk, 20 GB for a 500 GB one.
    runway.lowSpaceLine = std::min(newest.total / 10, kLowestLineCeiling);
    runway.available = newest.available;

    // The window is anchored at the newest reading, not at `now`.
    const Date windowStart = newest.capturedAt - kWindow;
    const auto first = std::partition_point(run.begin(), run.end(),
                                            [&](const CapacitySample* r) { return r->capturedAt < windowStart; });
    runway.history = DiskRunwaySteps::dailyReadings(run.subspan(static_cast<std::size_t>(first - run.begin())));
    const std::vector<CapacitySample>& daily = runway.history;

    // Negative because growth is: on a 1 TB disk a step of -10 GB or lower may be a cleanup.
    const std::int64_t cleanupThreshold =
        newest.total >= kPercentCleanupFrom ? -(newest.total / 100) : -kCleanupFall;
    std::int64_t totalGrowth = 0;
    double observedSeconds = 0;
    std::vector<double> rates;
    for (std::size_t i = 1; i < daily.size(); ++i) {
        const CapacitySample& previous = daily[i - 1];
        const CapacitySample& current = daily[i];
        const std::int64_t growth = saturatingSubtract(usedBytes(current), usedBytes(previous));
        const double elapsed = current.capturedAt - previous.capturedAt;
        // A large fall that isCleanup() rejects goes on to the next branch and counts as ordinary
        // negative growth, which offsets the spike before it.
        if (growth <= cleanupThreshold && DiskRunwaySteps::isCleanup(i, daily)) {
            runway.cleanupCount += 1;
            // Growth is negative here, so subtracting it adds to the bytes freed.
            runway.cleanupBytes = saturatingSubtract(runway.cleanupBytes, growth);
        } else if (previous.available > runway.lowSpaceLine && elapsed > 0) {
            // A step that starts at or below the line says nothing about normal filling.
            totalGrowth = saturatingAdd(totalGrowth, growth);
            runway.observedStretches += 1;
            observedSeconds += elapsed;
            // A step shorter than a day counts its growth as it is, not scaled up.
            rates.push_back(elapsed >= kDay ? static_cast<double>(growth) / (elapsed / kDay)
                                            : static_cast<double>(growth));
        }
    }
    runway.observedDays = observedSeconds / kDay;
    const double observedDays = runway.observedDays;
    // Call this only once observedDays has reached kFirstForecastDays; with no observed time it
    // would divide by zero.
    const auto averagePace = [&] { return saturatingTruncate(static_cast<double>(totalGrowth) / observedDays); };

    // Tested before the learning state, so a nearly full disk is reported even from a single
    // reading.
    if (newest.available <= runway.lowSpaceLine) {
        runway.state = Low{};
        if (observedDays >= kFirstForecastDays) runway.paceBytesPerDay = averagePace();
        return runway;
    }
    if (observedDays < kFirstForecastDays || daily.size() < 3) {
        // With 1.5 days observed the wait is another 1.5 days; with 2.8 it is a full day, not 0.2.
        // That minimum also covers enough observed time with too few daily readings, where the
        // difference is zero or negative.
        const double wait = daily.size() < 2 ? kFirstForecastDays * kDay
                                             : std::max((kFirstForecastDays - observedDays) * kDay, kDay);
        runway.state = Learning{now + wait};
        return runway;
    }
    const std::int64_t pace = averagePace();
    // Also keeps the division by pace below from meeting zero.
    if (pace <= 0) {
        runway.state = Steady{};
        runway.paceBytesPerDay = pace;
        return runway;
    }
    if (DiskRunwaySteps::isUnsteady(rates, pace)) {
        // No pace is stored for this state, since the average is too uncertain to build on.
        runway.state = Unsteady{};
        return runway;
    }
    runway.paceBytesPerDay = pace;
    // With 50 GB free, a line at 20 GB and 2 GB a day, 15 days remain.
    const double days = static_cast<double>(newest.available - runway.lowSpaceLine) / static_cast<double>(pace);
    if (days <= kLongestRunwayDays) {
        // The day count is rounded down but is at least 1, while the date keeps the fraction and
        // counts from the newest reading, not from now.
        runway.state = FillingUp{std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(days))),
                                 newest.capturedAt + days * kDay};
    } else {
        // The line is more than a year away; the positive pace stays set for daysBought().
        runway.state = Steady{};
    }
    return runway;
}

// Bytes to free so that 30 days of growth fit above the low-space line, in steps of 5 GB. With 15
// GB free, a line at 20 GB and 1 GB a day, headroom is -5, the target 30 and the goal 35 GB.
std::optional<std::int64_t> DiskRunway::monthGoalBytes() const {
    const std::int64_t headroom = saturatingSubtract(available, lowSpaceLine);
    std::int64_t target = 0;
    if (std::holds_alternative<Low>(state)) {
        target = paceBytesPerDay && *paceBytesPerDay >= kMeaningfulPace
                     ? saturatingMultiply(*paceBytesPerDay, kMonthDays)
                     : kLowGoalWithoutPace;
    } else if (const auto* filling = std::get_if<FillingUp>(&state); filling && filling->days <= kMonthDays - 1) {
        if (!paceBytesPerDay) return std::nullopt;
        // The day count is rounded down, so 29 or less means under 30 days of headroom, and the
        // shortfall is positive.
        target = saturatingMultiply(*paceBytesPerDay, kMonthDays);
    } else {
        return std::nullopt;
    }
    const std::int64_t shortfall = saturatingSubtract(target, headroom);
    // Rounds up to a whole step: a shortfall of 12 GB becomes 15 GB.
    const std::int64_t goal = saturatingAdd(shortfall, kGoalStep - 1) / kGoalStep * kGoalStep;
    return std::max(goal, kGoalStep);
}

std::optional<std::int64_t> DiskRunway::daysBought(std::int64_t bytes) const {
    // A tiny pace would give absurd counts: 10 GB at 10 MB a day is 1,000 days.
    if (!paceBytesPerDay || *paceBytesPerDay < kMeaningfulPace || bytes <= 0) return std::nullopt;
    return saturatingTruncate(
        DiskRunwayText::roundHalfAway(static_cast<double>(bytes) / static_cast<double>(*paceBytesPerDay)));
}

}  // namespace dravik

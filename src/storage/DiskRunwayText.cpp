/*
 * Puts a runway's state and day counts into words. The labels share two thresholds and the same
 * rounding helpers, so a given count falls into days, weeks or months alike in the full, compact
 * and extra-room forms. Status titles embed the duration labels, which makes a change of threshold
 * show up in them too.
 */
#include "storage/DiskRunwayText.h"

#include <algorithm>
#include <cmath>

#include "core/DateStyles.h"
#include "core/Saturating.h"

namespace dravik::DiskRunwayText {
namespace {

// From 14 days on, counts are worded in weeks, so the smallest is "about 2 weeks".
constexpr std::int64_t kLastDayCount = 13;
// 59 days gives 8.43, worded as 8 weeks; 60 days gives 1.97 months, rounded to 2, so the plural
// "months" fits from the first value on.
constexpr std::int64_t kLastWeekCount = 59;

std::string weeks(std::int64_t days) {
    return std::to_string(saturatingTruncate(roundHalfAway(static_cast<double>(days) / 7.0)));
}

std::int64_t months(std::int64_t days) {
    return saturatingTruncate(roundHalfAway(static_cast<double>(days) / 30.4));
}

}  // namespace

double roundHalfAway(double x) { return std::trunc(x + std::copysign(0.49999999999999994, x)); }

std::string durationLabel(std::int64_t days) {
    if (days <= 0) return "less than a day";
    if (days == 1) return "1 day";
    if (days <= kLastDayCount) return std::to_string(days) + " days";
    if (days <= kLastWeekCount) return "about " + weeks(days) + " weeks";
    return "about " + std::to_string(months(days)) + " months";
}

std::string compactDurationLabel(std::int64_t days) {
    if (days == 1) return "1 day";
    if (days <= kLastDayCount) return std::to_string(std::max<std::int64_t>(days, 0)) + " days";
    if (days <= kLastWeekCount) return "~" + weeks(days) + " weeks";
    return "~" + std::to_string(std::max<std::int64_t>(months(days), 2)) + " months";
}

std::string extraRoomLabel(std::int64_t days) {
    if (days <= 0) return "Less than a day more";
    if (days == 1) return "1 more day of room";
    if (days <= kLastDayCount) return std::to_string(days) + " more days of room";
    if (days <= kLastWeekCount) return "About " + weeks(days) + " more weeks of room";
    return "About " + std::to_string(months(days)) + " more months of room";
}

std::string dateLabel(Date date, std::int64_t days) {
    return days > kLastWeekCount ? DateStyles::monthName(date) : DateStyles::monthAndDay(date);
}

namespace {

struct Titles {
    std::string full;
    std::string compact;
};

// Both lengths come from one chain of cases, so the full and compact titles cannot disagree about
// the state.
Titles titles(const DiskRunway& runway) {
    if (std::holds_alternative<DiskRunway::Learning>(runway.state)) return {"Learning your pace", "Learning pace"};
    if (const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state))
        return {"Runs low in " + durationLabel(filling->days), "Low in " + compactDurationLabel(filling->days)};
    if (std::holds_alternative<DiskRunway::Low>(runway.state)) return {"Running low now", "Running low"};
    if (std::holds_alternative<DiskRunway::Steady>(runway.state)) {
        if (runway.paceBytesPerDay.value_or(0) > 0) return {"Over a year of room", "Over a year"};
        return {"Holding steady", "Holding steady"};
    }
    // Reached by Unsteady, the one state left; a state added to the variant would land here too
    // unless handled above.
    return {"Too changeable to forecast", "Changeable"};
}

}  // namespace

std::string statusTitle(const DiskRunway& runway) { return titles(runway).full; }

std::string compactStatusTitle(const DiskRunway& runway) { return titles(runway).compact; }

}  // namespace dravik::DiskRunwayText

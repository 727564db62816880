#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace dravik {

// Calendar arithmetic in the person's time zone.
namespace Calendar {

// The moment `days` calendar days after `date` (before it when negative) at
// the same local time of day, so a day across a daylight-saving change is
// 23 or 25 hours long. Nothing when the local calendar cannot represent it.
std::optional<Date> addingDays(Date date, int days);

// The moment `months` calendar months after `date` (before it when
// negative) at the same local time of day. The day of the month is kept
// where the target month has it, else clamped to that month's last day
// (31 January plus one month is the end of February). Nothing when the
// local calendar cannot represent it.
std::optional<Date> addingMonths(Date date, int months);

// The local calendar day of `date` as "YYYY-MM-DD" (the ISO-8601 full date).
// Nothing when the day cannot be placed or its year lies outside 1 to 9999.
std::optional<std::string> isoFullDate(Date date);

// The start of the local day written "YYYY-MM-DD": its midnight, or where a
// daylight-saving change skips midnight, the first moment the day has.
// Nothing for any other text, a day the calendar does not have (2026-02-30)
// or a year outside 1 to 9999.
std::optional<Date> parseISOFullDate(std::string_view text);

// The start of the local day of `date`: its first moment (its midnight;
// the earlier one where a clock change repeats midnight, the moment the
// clock comes back into the day where one skips it). Keeps the zone last
// read, so a day-by-day walk reads the zone once. Nothing where isoFullDate
// gives nothing.
std::optional<Date> startOfDay(Date date);

// The start of the local day of `date` as startOfDay gives it, with the
// day's number as localDayNumber gives it, from the same look-ups.
struct LocalDay {
    Date start;
    std::int64_t number = 0;
};
std::optional<LocalDay> localDay(Date date);

// Whether both moments fall on the same calendar day in the person's time
// zone. False when either cannot be placed in the local calendar (not a
// finite time, or outside years -32767 to 32767).
bool isSameDay(Date a, Date b);

// The local calendar day of `date` as a count of days since 1970-01-01, so
// that comparing two counts answers isSameDay with one zone look-up per
// moment. Nothing where isSameDay would answer false.
std::optional<std::int64_t> localDayNumber(Date date);

// Reads the person's time zone again: TZ at once when it changed, else
// /etc/localtime when it was last read a second ago or more. The answers
// above keep the zone they last read; an operation that must see a change
// of zone calls this once at its start, so all its answers agree.
void refreshTimeZone();

}  // namespace Calendar
}  // namespace dravik

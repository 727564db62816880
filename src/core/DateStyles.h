#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace dravik {

// The date texts that the pages show, in the person's locale, calendar and
// time zone (the zone is read again on every call; a Batch reads it once). One home for every
// style, so that two pages never write one date two ways. Safe from any
// thread; a date that is not a finite time gives an empty text.
namespace DateStyles {

// Abbreviated month and day: "Mar 4".
std::string monthAndDay(Date date);
// The full month name: "March".
std::string monthName(Date date);
// Abbreviated month and year: "Mar 2026".
std::string monthAndYear(Date date);
// The abbreviated date: "Mar 4, 2026".
std::string abbreviatedDate(Date date);
// The long date, no time: "March 4, 2026".
std::string longDate(Date date);
// Hours and minutes: "3:07 PM".
std::string shortTime(Date date);
// Both: "Mar 4, 2026, 3:07 PM".
std::string abbreviatedDateAndShortTime(Date date);

// The same styles in the ICU locale `locale` (empty: the person's own), for
// screens that are handed their locale.
std::string monthAndDay(Date date, std::string_view locale);
std::string abbreviatedDate(Date date, std::string_view locale);
// The medium date and short time: "Mar 4, 2026, 3:07 PM".
std::string abbreviatedDateAndShortTime(Date date, std::string_view locale);
// The long date and short time: "March 4, 2026 at 3:07 PM".
std::string longDateAndShortTime(Date date, std::string_view locale = {});
// Whether both dates fall in one year of the locale's calendar in the
// current time zone; false when either is not a finite time.
bool isSameYear(Date date, Date other, std::string_view locale = {});

// The styles above for one presentation that writes many dates (a chart's
// axis, a list): the time zone is read once, when it is made, so all its
// dates fall in one zone. The text of a day is kept per locale and style
// once written, so a page presented again finds its dates' words without
// writing them again. Safe from any thread, like the functions above.
class Batch {
public:
    explicit Batch(std::string_view locale = {});
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    std::string monthAndDay(Date date);
    std::string monthAndYear(Date date);
    // The same for the local day `day` (days since 1970-01-01, as
    // Calendar::localDayNumber gives them), for a caller that has it.
    std::string monthAndDayOfDay(std::int64_t day);
    std::string monthAndYearOfDay(std::int64_t day);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace DateStyles
}  // namespace dravik

#pragma once

#include <string>

#include "platform/Date.h"

namespace dravik {

// The date texts that the pages show, in the person's locale, calendar and
// time zone (the zone is read again on every call). One home for every
// style, so that two pages never write one date two ways. Safe from any
// thread; a date that is not a finite time gives an empty text.
namespace DateStyles {

// Abbreviated month and day: "Mar 4".
std::string monthAndDay(Date date);
// The full month name: "March".
std::string monthName(Date date);
// The abbreviated date: "Mar 4, 2026".
std::string abbreviatedDate(Date date);
// Hours and minutes: "3:07 PM".
std::string shortTime(Date date);
// Both: "Mar 4, 2026, 3:07 PM".
std::string abbreviatedDateAndShortTime(Date date);

}  // namespace DateStyles
}  // namespace dravik

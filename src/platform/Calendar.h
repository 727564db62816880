#pragma once

#include <optional>

#include "platform/Date.h"

namespace dravik {

// Calendar arithmetic in the person's time zone.
namespace Calendar {

// The moment `days` calendar days after `date` (before it when negative) at
// the same local time of day, so a day across a daylight-saving change is
// 23 or 25 hours long. Nothing when the local calendar cannot represent it.
std::optional<Date> addingDays(Date date, int days);

}  // namespace Calendar
}  // namespace dravik

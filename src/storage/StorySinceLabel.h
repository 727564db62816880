#pragma once

#include <string>

#include "platform/Date.h"

namespace dravik {

// When a Story change began, seen from `now` in the person's calendar and
// time zone: the short time alone on the same day, "yesterday" (not
// localised) the day before, else the abbreviated date without a time.
std::string storySinceLabel(Date date, Date now);

}  // namespace dravik

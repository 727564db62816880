#include "storage/StorySinceLabel.h"

#include "core/DateStyles.h"
#include "platform/Calendar.h"

namespace dravik {

std::string storySinceLabel(Date date, Date now) {
    Calendar::refreshTimeZone();  // the day test and the texts use one zone
    const auto day = Calendar::localDayNumber(date);
    const auto today = Calendar::localDayNumber(now);
    if (day && today && *day == *today) return DateStyles::shortTime(date);
    if (day && today && *day == *today - 1) return "yesterday";
    return DateStyles::abbreviatedDate(date);
}

}  // namespace dravik

#include "platform/Calendar.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace dravik::Calendar {

std::optional<Date> addingDays(Date date, int days) {
    const double since1970 = date.timeIntervalSince1970();
    const double whole = std::floor(since1970);
    if (!(whole >= static_cast<double>(std::numeric_limits<std::time_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<std::time_t>::max())))
        return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    const long long day = static_cast<long long>(local.tm_mday) + days;
    if (day < std::numeric_limits<int>::min() || day > std::numeric_limits<int>::max()) return std::nullopt;
    local.tm_mday = static_cast<int>(day);
    local.tm_isdst = -1;  // let the zone's rules for the new day decide
    local.tm_wday = -1;   // mktime sets it on success; -1 is also a valid result time
    const std::time_t moved = std::mktime(&local);
    if (local.tm_wday == -1) return std::nullopt;
    return Date::since1970(static_cast<double>(moved) + (since1970 - whole));
}

}  // namespace dravik::Calendar

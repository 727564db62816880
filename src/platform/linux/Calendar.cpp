#include "platform/Calendar.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace dravik::Calendar {
namespace {

// The local broken-down time of `date`; nothing when it has no place in the
// system's time type.
std::optional<std::tm> localTime(Date date) {
    const double whole = std::floor(date.timeIntervalSince1970());
    if (!(whole >= static_cast<double>(std::numeric_limits<std::time_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<std::time_t>::max())))
        return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return local;
}

// `local` (a broken-down time moved from `date`) as a moment again, with
// the fraction of a second `date` had. Nothing when mktime cannot place it.
std::optional<Date> placed(std::tm local, Date date) {
    const double since1970 = date.timeIntervalSince1970();
    local.tm_isdst = -1;  // let the zone's rules for the new day decide
    local.tm_wday = -1;   // mktime sets it on success; -1 is also a valid result time
    const std::time_t moved = std::mktime(&local);
    if (local.tm_wday == -1) return std::nullopt;
    return Date::since1970(static_cast<double>(moved) + (since1970 - std::floor(since1970)));
}

// The day of `local` as days since 1970-01-01; nothing outside the
// calendar's years.
std::optional<std::int64_t> dayNumber(const std::tm& local) {
    using namespace std::chrono;
    const long long fullYear = static_cast<long long>(local.tm_year) + 1900;
    if (fullYear < static_cast<int>(year::min()) || fullYear > static_cast<int>(year::max())) return std::nullopt;
    const year_month_day day{year{static_cast<int>(fullYear)}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return sys_days{day}.time_since_epoch().count();
}

}  // namespace

std::optional<Date> addingDays(Date date, int days) {
    auto found = localTime(date);
    if (!found) return std::nullopt;
    std::tm local = *found;
    const long long day = static_cast<long long>(local.tm_mday) + days;
    if (day < std::numeric_limits<int>::min() || day > std::numeric_limits<int>::max()) return std::nullopt;
    local.tm_mday = static_cast<int>(day);
    return placed(local, date);
}

std::optional<Date> addingMonths(Date date, int months) {
    auto found = localTime(date);
    if (!found) return std::nullopt;
    std::tm local = *found;
    // Months since year 1900, floored into a year and a month (0 to 11).
    const long long total = static_cast<long long>(local.tm_year) * 12 + local.tm_mon + months;
    const long long yearsSince1900 = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const long long monthIndex = total - yearsSince1900 * 12;
    const long long fullYear = yearsSince1900 + 1900;
    using namespace std::chrono;
    if (fullYear < static_cast<int>(year::min()) || fullYear > static_cast<int>(year::max())) return std::nullopt;
    const year_month_day_last last{year{static_cast<int>(fullYear)} / month{static_cast<unsigned>(monthIndex + 1)} /
                                   std::chrono::last};
    local.tm_year = static_cast<int>(yearsSince1900);
    local.tm_mon = static_cast<int>(monthIndex);
    local.tm_mday = std::min(local.tm_mday, static_cast<int>(static_cast<unsigned>(last.day())));
    return placed(local, date);
}

std::optional<std::int64_t> localDayNumber(Date date) {
    auto local = localTime(date);
    return local ? dayNumber(*local) : std::nullopt;
}

bool isSameDay(Date a, Date b) {
    auto first = localDayNumber(a);
    auto second = localDayNumber(b);
    return first && second && *first == *second;
}

void refreshTimeZone() {
    // With TZ set, glibc reads the zone again only when TZ changed, found
    // by comparing it. Without TZ it looks up /etc/localtime on every call:
    // a system call, dearer than all the rest of a chart's dates. That look
    // is taken once a second at most (and at once when TZ was just unset),
    // so a change of the system's zone shows within a second.
    using namespace std::chrono;
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    static std::atomic<std::int64_t> systemZoneReadAt{kNever};
    if (std::getenv("TZ") != nullptr) {
        ::tzset();
        systemZoneReadAt.store(kNever);
        return;
    }
    const std::int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const std::int64_t last = systemZoneReadAt.load();
    if (last != kNever && now - last < 1'000) return;
    ::tzset();
    systemZoneReadAt.store(now);
}

}  // namespace dravik::Calendar

namespace dravik::Calendar {

std::optional<std::string> isoFullDate(Date date) {
    auto local = localTime(date);
    if (!local) return std::nullopt;
    const long long fullYear = static_cast<long long>(local->tm_year) + 1900;
    if (fullYear < 1 || fullYear > 9999) return std::nullopt;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", fullYear, local->tm_mon + 1, local->tm_mday);
    return std::string(text);
}

std::optional<Date> startOfDay(Date date) {
    const std::optional<LocalDay> day = localDay(date);
    return day ? std::optional<Date>(day->start) : std::nullopt;
}

std::optional<LocalDay> localDay(Date date) {
    auto local = localTime(date);
    if (!local) return std::nullopt;
    const long long fullYear = static_cast<long long>(local->tm_year) + 1900;
    if (fullYear < 1 || fullYear > 9999) return std::nullopt;
    const std::int64_t number = *dayNumber(*local);
    const auto sameDay = [&local](const std::tm& other) {
        return other.tm_mday == local->tm_mday && other.tm_mon == local->tm_mon && other.tm_year == local->tm_year;
    };
    const auto secondsOfDay = [](const std::tm& t) { return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec; };
    // Most days: back by the clock's time of day, the second before is the
    // day before's last at the same offset, so no change came between.
    const double midnight = std::floor(date.timeIntervalSince1970()) - secondsOfDay(*local);
    if (const auto before = localTime(Date::since1970(midnight - 1));
        before && before->tm_gmtoff == local->tm_gmtoff && secondsOfDay(*before) == 86'399 && !sameDay(*before))
        return LocalDay{Date::since1970(midnight), number};
    // Back by the clock's time of day to its midnight, where the second
    // before is another day. A clock change since midnight leaves that short
    // (a midnight that came twice: on to the earlier one) or past it (into
    // the day before: forward to where that day's clock ends, and that is
    // the start). mktime would read the zone again on every call.
    double t = std::floor(date.timeIntervalSince1970());
    std::tm at = *local;
    bool forward = false;
    for (int step = 0; step < 8; ++step) {
        if (!sameDay(at)) {
            t += 86'400 - secondsOfDay(at);
            forward = true;
        } else if (secondsOfDay(at) > 0 && !forward) {
            t -= secondsOfDay(at);
        } else {
            const auto before = localTime(Date::since1970(t - 1));
            if (!before || !sameDay(*before)) return LocalDay{Date::since1970(t), number};
            t -= 1;
            forward = false;
        }
        const auto next = localTime(Date::since1970(t));
        if (!next) break;
        at = *next;
    }
    std::tm start = *local;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    start.tm_isdst = -1;
    start.tm_wday = -1;
    const std::time_t first = std::mktime(&start);
    if (start.tm_wday == -1) return std::nullopt;
    return LocalDay{Date::since1970(static_cast<double>(first)), number};
}

std::optional<Date> parseISOFullDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d || *y < 1) return std::nullopt;
    using namespace std::chrono;
    const year_month_day day{year{*y}, month{static_cast<unsigned>(*m)}, std::chrono::day{static_cast<unsigned>(*d)}};
    if (!day.ok()) return std::nullopt;
    std::tm local{};
    local.tm_year = *y - 1900;
    local.tm_mon = *m - 1;
    local.tm_mday = *d;
    local.tm_isdst = -1;
    local.tm_wday = -1;
    const std::time_t start = std::mktime(&local);
    if (local.tm_wday == -1) return std::nullopt;
    return Date::since1970(static_cast<double>(start));
}

}  // namespace dravik::Calendar

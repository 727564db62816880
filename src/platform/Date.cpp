/*
 * Converts between Date's double of seconds since 2001 and three outside forms: a Unix seconds and
 * nanoseconds pair, the system clock, and ISO 8601 text. Both text directions work in whole Unix
 * seconds and let the calendar types of <chrono> map day counts to dates. Writing clamps what it
 * cannot show, while reading refuses what it does not accept.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace dravik {
namespace {

using namespace std::chrono;

constexpr std::int64_t kSecondsPerDay = 86400;

// Seconds since 1970 of 0001-01-01T00:00:00Z and of 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstSecond = -62135596800;
constexpr std::int64_t kLastSecond = 253402300799;

// Rounds towards minus infinity where `/` rounds towards zero, so moments before 1970 land on the
// right day: -1 second gives day -1, leaving 86399 seconds, or 1969-12-31T23:59:59Z.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Leaves `value` untouched unless all `count` characters are ASCII digits, so signs and spaces are
// refused.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
    if (at + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

}  // namespace

Date Date::fromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    return Date(static_cast<double>(seconds) - kSecondsFrom1970To2001 + static_cast<double>(nanoseconds) / 1e9);
}

Date Date::now() {
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return fromUnix(ns / 1000000000, ns % 1000000000);
}

std::string Date::iso8601() const {
    double unix = std::floor(timeIntervalSince1970());
    std::int64_t secs;
    // Clamping comes before the cast because converting a double outside the int64 range is
    // undefined. The negated test catches NaN, for which every ordered comparison is false.
    if (!(unix >= static_cast<double>(kFirstSecond))) {
        secs = kFirstSecond;  // also NaN
    } else if (unix > static_cast<double>(kLastSecond)) {
        secs = kLastSecond;
    } else {
        secs = static_cast<std::int64_t>(unix);
    }
    std::int64_t days = floorDiv(secs, kSecondsPerDay);
    std::int64_t rem = secs - days * kSecondsPerDay;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    return buf;
}

std::optional<Date> Date::parseISO8601(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The shortest accepted form has 20 characters, which makes the fixed indexes and substr(19)
    // below valid.
    if (s.size() < 20) return std::nullopt;
    if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d) ||
        (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
        s[16] != ':' || !digits(s, 17, 2, se)) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    std::string_view zone = s.substr(19);
    if (zone == "Z" || zone == "z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || se > 59) return std::nullopt;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Refuses days the month lacks, such as 30 February, before sys_days would carry them into the
    // next month.
    if (!ymd.ok()) return std::nullopt;
    std::int64_t days = sys_days{ymd}.time_since_epoch().count();
    // Local time minus its offset is UTC: 00:30 at +02:00 becomes 22:30 on the day before.
    std::int64_t secs = days * kSecondsPerDay + h * 3600 + mi * 60 + se - offsetSeconds;
    return Date::since1970(static_cast<double>(secs));
}

}  // namespace dravik

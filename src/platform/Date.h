#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// A point in time as seconds since 2001-01-01T00:00:00Z, held in a double so
// that it spans year 1 to year 9999 with sub-second precision (a nanosecond
// time_point would not). Stored dates are written from and read into this
// value, so a round trip through the "seconds since 2001" form is exact.
class Date {
public:
    static constexpr double kSecondsFrom1970To2001 = 978307200.0;

    constexpr Date() = default;

    static constexpr Date sinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date since1970(double seconds) { return Date(seconds - kSecondsFrom1970To2001); }
    // From a timespec-like pair; nanoseconds are kept as far as a double can hold them.
    static Date fromUnix(std::int64_t seconds, std::int64_t nanoseconds);

    // 0001-01-01T00:00:00Z and 4001-01-01T00:00:00Z (proleptic Gregorian), the
    // conventional "never" bounds. Both are whole seconds inside the range the
    // ISO-8601 form holds, so they survive a trip through a stored file exactly.
    static constexpr Date distantPast() { return Date(-63113904000.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    // The wall clock now. Code that must be testable takes a Clock instead.
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kSecondsFrom1970To2001; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }

    constexpr Date adding(double seconds) const { return Date(m_seconds + seconds); }
    constexpr Date operator+(double seconds) const { return adding(seconds); }
    constexpr Date operator-(double seconds) const { return adding(-seconds); }
    constexpr double operator-(Date other) const { return timeIntervalSince(other); }

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

    // "YYYY-MM-DDTHH:MM:SSZ" in UTC, the fraction of a second dropped (floored).
    // Dates outside years 1...9999 are clamped to those years.
    std::string iso8601() const;

    // Reads "YYYY-MM-DDTHH:MM:SSZ" or the same with a "+HH:MM" / "-HH:MM" offset.
    // Fractions of a second and any other form give nothing.
    static std::optional<Date> parseISO8601(std::string_view text);

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}
    double m_seconds = 0;
};

}  // namespace dravik

#pragma once

#include <string>

namespace dravik {

// A speed in bytes per second as a number and a unit for display: "GB/s"
// with one decimal from 1,000 MB/s, otherwise "MB/s" with one decimal below
// 10 and none from 10, in the current locale's digits and grouping.
struct SpeedParts {
    std::string value;
    std::string unit;
    bool operator==(const SpeedParts&) const = default;
};
SpeedParts speedParts(double bytesPerSecond);

// `value` in the current locale's digits and grouping with `minimumDecimals`
// to `maximumDecimals` fraction digits, rounded to the nearest.
std::string localizedDecimal(double value, int minimumDecimals, int maximumDecimals);

}  // namespace dravik

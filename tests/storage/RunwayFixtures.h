#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "storage/CapacitySample.h"
#include "storage/DiskRunway.h"

namespace dravik::test {

inline constexpr double kDay = 86'400;
inline constexpr std::int64_t GB = 1'000'000'000;
// 2027-01-15 08:00:00 UTC; the tests run in UTC unless they say otherwise.
inline const Date kStart = Date::since1970(1'800'000'000);

// A reading `seconds` after kStart with `used` bytes in use.
inline CapacitySample reading(double seconds, std::int64_t used, std::int64_t total = 500 * GB,
                              std::string volume = "disk-A") {
    return CapacitySample{kStart + seconds, std::move(volume), total, total - used};
}

// One reading a day at kStart's time of day, with these used bytes.
inline std::vector<CapacitySample> dailyUse(const std::vector<std::int64_t>& used, std::int64_t total = 500 * GB) {
    std::vector<CapacitySample> out;
    for (std::size_t i = 0; i < used.size(); ++i) out.push_back(reading(static_cast<double>(i) * kDay, used[i], total));
    return out;
}

}  // namespace dravik::test

namespace dravik {

inline void PrintTo(const CapacitySample& s, std::ostream* os) {
    *os << "{" << s.capturedAt.iso8601() << " (" << s.capturedAt.timeIntervalSince1970() << "), " << s.volumeID
        << ", total " << s.total << ", available " << s.available << "}";
}

inline void PrintTo(const DiskRunway::State& state, std::ostream* os) {
    if (auto* l = std::get_if<DiskRunway::Learning>(&state)) {
        *os << "learning(" << (l->readyAround ? l->readyAround->iso8601() : "none") << ")";
    } else if (auto* f = std::get_if<DiskRunway::FillingUp>(&state)) {
        *os << "fillingUp(" << f->days << ", " << f->lowAround.timeIntervalSince1970() << ")";
    } else {
        const char* names[] = {"", "", "low", "steady", "unsteady"};
        *os << names[state.index()];
    }
}

}  // namespace dravik

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/JsonFwd.h"

namespace dravik {

class Clock;

// A point in time that survives wall-clock changes within one boot. Two
// readings compare only when their boot sessions match.
struct ContinuousClockReading {
    std::string bootSessionID;
    std::uint64_t nanoseconds = 0;  // continuous clock, counting through sleep

    bool operator==(const ContinuousClockReading&) const = default;

    // Nothing when the boot session cannot be read.
    static std::optional<ContinuousClockReading> now();
    static std::optional<ContinuousClockReading> now(const Clock& clock);
};

void to_json(Json& j, const ContinuousClockReading& v);
void from_json(const Json& j, ContinuousClockReading& v);

}  // namespace dravik

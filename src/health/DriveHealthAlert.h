#pragma once

#include <optional>
#include <string>

#include "health/DriveHealth.h"
#include "health/DriveHealthReading.h"

namespace dravik {

// The notification a drive deserves when its health got worse since its
// previous reading: it turned failing, or it shows a warning that is new
// (or a count that grew).
struct DriveHealthAlert {
    std::string title;
    std::string body;

    // Nothing when nothing got worse. Counts are written in the person's locale.
    static std::optional<DriveHealthAlert> make(const std::string& name, const DriveHealth& health,
                                                const std::optional<DriveHealthReading>& previous);

    bool operator==(const DriveHealthAlert&) const = default;
};

}  // namespace dravik

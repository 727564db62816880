#pragma once

#include <cstdint>
#include <optional>

#include "core/MaintainModePreferences.h"

namespace dravik::FreeSpaceFloorPolicy {

enum class Decision {
    nothing,  // leave the floor state as it is
    clear,    // drop the recorded alert
    alert,    // raise a new alert
};

// Free space exactly at the floor is not under it. Under the floor, an alert
// is raised again only once free space has dropped by another
// 10,000,000,000 bytes since the last one.
Decision decide(std::int64_t freeBytes, const std::optional<MaintainFreeSpaceFloor>& floor,
                const std::optional<MaintainFloorAlert>& lastAlert);

}  // namespace dravik::FreeSpaceFloorPolicy

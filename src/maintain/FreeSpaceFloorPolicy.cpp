/*
 * Derives one decision from its arguments and keeps no state. Example under the floor: after an
 * alert at 50 GB free, 41 GB changes nothing and 40 GB alerts again.
 */
#include "maintain/FreeSpaceFloorPolicy.h"

#include "core/Saturating.h"

namespace dravik::FreeSpaceFloorPolicy {

Decision decide(std::int64_t freeBytes, const std::optional<MaintainFreeSpaceFloor>& floor,
                const std::optional<MaintainFloorAlert>& lastAlert) {
    const bool under = floor && freeBytes < bytes(*floor);
    // Having no floor counts as not being under it.
    if (!under) return lastAlert ? Decision::clear : Decision::nothing;
    if (!lastAlert) return Decision::alert;
    // A stored alert may hold any number: the step down saturates.
    constexpr std::int64_t kFurtherDrop = 10'000'000'000;
    return freeBytes <= saturatingSubtract(lastAlert->freeBytes, kFurtherDrop) ? Decision::alert : Decision::nothing;
}

}  // namespace dravik::FreeSpaceFloorPolicy

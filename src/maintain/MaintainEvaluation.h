#pragma once

#include <cstdint>
#include <optional>

#include "core/MaintainModePreferences.h"

namespace dravik {

// What one routine check found: the automatic cleanup it schedules, if any,
// and the matching items it leaves to the person. Not stored.
struct MaintainEvaluation {
    std::optional<MaintainProposal> proposal;
    std::int64_t reviewCandidateCount = 0;
    std::int64_t reviewCandidateBytes = 0;

    bool operator==(const MaintainEvaluation&) const = default;
};

}  // namespace dravik

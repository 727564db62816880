#pragma once

#include <cstdint>
#include <string>

#include "platform/Uuid.h"

namespace dravik {

// One item as the goal meter draws it; equal only when all four fields are.
struct MakeRoomMeterSegment {
    Uuid id;
    std::string name;
    std::int64_t bytes = 0;
    bool needsReview = false;

    bool operator==(const MakeRoomMeterSegment&) const = default;
};

}  // namespace dravik

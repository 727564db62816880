#pragma once

#include <cstdint>

#include "platform/Uuid.h"

namespace dravik {

// The floor review open in the review sheet. Not stored.
struct FreeSpaceFloorReview {
    Uuid planID;                  // the separate cleanup plan under review
    std::int64_t floorBytes = 0;
    std::int64_t freeBytes = 0;   // free space when the review was opened
    std::int64_t goalBytes = 0;   // how much the review sets out to free

    bool operator==(const FreeSpaceFloorReview&) const = default;
};

}  // namespace dravik

#pragma once

#include <cstdint>

namespace dravik {

// A closed range of byte counts, both ends included: the sizes a partition
// can be resized to.
struct SizeLimits {
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    bool operator==(const SizeLimits&) const = default;
};

}  // namespace dravik

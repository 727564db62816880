#pragma once

#include <cstdint>

namespace dravik {

// One hard-linked file met while measuring: its size and link count as read
// at the first name met, and how many of its names the walk has seen.
struct LinkedFile {
    std::int64_t bytes = 0;
    std::int64_t links = 0;
    std::int64_t namesSeen = 0;

    bool operator==(const LinkedFile&) const = default;
};

}  // namespace dravik

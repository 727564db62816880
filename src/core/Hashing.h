#pragma once

#include <cstddef>

namespace dravik {

// Mixes one hash into a running seed.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace dravik

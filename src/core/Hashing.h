#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/Date.h"

namespace dravik {

// Mixes one hash into a running seed.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t hashValue(Date date) { return std::hash<double>()(date.timeIntervalSinceReferenceDate()); }

// An optional hashes apart from the value it could hold: absent and present
// mix in different markers before the value.
template <class T, class Hasher>
std::size_t hashOptional(const std::optional<T>& value, Hasher hasher) {
    std::size_t seed = value ? 1 : 0;
    if (value) hashCombine(seed, hasher(*value));
    return seed;
}

}  // namespace dravik

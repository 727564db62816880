#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace dravik {

// Sums and products of stored or measured sizes saturate at the 64-bit
// limits: a damaged file must not overflow a counter.
constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

constexpr std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) {
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

constexpr std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    }
    return r;
}

// |value|; the magnitude of -2^63, which has no positive twin, is held at
// the largest value.
constexpr std::int64_t saturatingMagnitude(std::int64_t value) {
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

// A double truncated toward zero to a 64-bit integer, held at the limits
// beyond them; NaN gives 0. Converting such a value with a plain cast is
// undefined.
inline std::int64_t saturatingTruncate(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is the first double above the largest 64-bit integer.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace dravik

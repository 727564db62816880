#pragma once

namespace dravik {

// An sRGB colour with components from 0 to 1 and its own opacity.
struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr Rgba grey(double white, double alpha = 1) { return {white, white, white, alpha}; }
    static constexpr Rgba black(double alpha = 1) { return grey(0, alpha); }
    static constexpr Rgba white(double alpha = 1) { return grey(1, alpha); }
    static constexpr Rgba clear() { return {0, 0, 0, 0}; }

    // "The colour at opacity x": the colour's own opacity times x.
    constexpr Rgba opacity(double factor) const { return {r, g, b, a * factor}; }

    bool operator==(const Rgba&) const = default;
};

}  // namespace dravik

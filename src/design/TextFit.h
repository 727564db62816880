#pragma once

#include <cstddef>
#include <span>

namespace dravik {

// A one-line text allowed to shrink before it truncates: the scale that
// makes it fit, never below `minimumScale`, and whether it must still be
// cut at that scale.
struct TextFit {
    double scale = 1;
    bool truncated = false;
    bool operator==(const TextFit&) const = default;
};

TextFit fitText(double naturalWidth, double availableWidth, double minimumScale);

// The first of several arrangements whose width fits; the last one when
// none does.
std::size_t firstFit(std::span<const double> widths, double availableWidth);

}  // namespace dravik

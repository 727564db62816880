#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "design/Rgba.h"
#include "diskmap/SunburstSegment.h"

namespace dravik {

// The storage map's colours: each segment from its top-level branch, its
// depth and the appearance; and eight fixed colours for things that have
// only a path. The chart, the browser's rows and the selection bar take
// their colours from here. Pure functions.
namespace DiskMapPalette {

// Opaque sRGB; the same in both appearances.
inline constexpr std::array<Rgba, 8> colors{
    Rgba{0.18, 0.64, 0.91}, Rgba{0.42, 0.38, 0.88}, Rgba{0.78, 0.31, 0.68}, Rgba{0.94, 0.45, 0.25},
    Rgba{0.94, 0.68, 0.18}, Rgba{0.26, 0.72, 0.55}, Rgba{0.18, 0.72, 0.77}, Rgba{0.58, 0.72, 0.23},
};

// Fractions of a full hue turn.
inline constexpr std::array<double, 10> branchHues{0.58, 0.08, 0.78, 0.40, 0.95, 0.50, 0.13, 0.68, 0.02, 0.30};

// The colour of a segment; `vibrant` in the dark appearance. The free-space
// grey is the desktop's faintest label colour, which follows the same flag.
Rgba color(const SunburstSegment& segment, bool vibrant);
// The colour for a path that has no segment: equal paths, equal colours.
Rgba color(std::string_view path);
// Which of `colors` a path takes.
std::size_t colorIndex(std::string_view path);
// The folded hash of a path's Unicode scalars (invalid bytes as U+FFFD).
std::int64_t pathHash(std::string_view path);
// The entry of `colors` a hash selects; every hash selects one.
std::size_t colorIndex(std::int64_t hash);

// Hue, saturation and brightness (0...1) as sRGB.
Rgba hsb(double hue, double saturation, double brightness, double alpha = 1);
// The hue a segment is drawn in (before saturation and brightness).
double hue(const SunburstSegment& segment);
// The Trash folders of a volume, whose segments are pale brown.
bool isInTrash(std::string_view path);

}  // namespace DiskMapPalette
}  // namespace dravik

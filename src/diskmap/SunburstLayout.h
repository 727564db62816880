#pragma once

#include <numbers>

namespace dravik {

// The angles of the sunburst, in radians in a space where y grows
// downwards: every ring starts straight up and runs clockwise on screen.
namespace SunburstLayout {

inline constexpr double startRadians = -std::numbers::pi / 2;
inline constexpr double endRadians = startRadians + 2 * std::numbers::pi;

}  // namespace SunburstLayout
}  // namespace dravik

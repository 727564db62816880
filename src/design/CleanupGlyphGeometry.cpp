/*
 * Scales a fixed unit-square drawing to the canvas. The shorter side sets the scale and the rest
 * is split evenly, so a 100 by 60 canvas gives side 60 and origin (20, 0).
 */
#include "design/CleanupGlyphGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik {

CleanupGlyphGeometry CleanupGlyphGeometry::fitting(Size canvas) {
    CleanupGlyphGeometry g;
    const double s = std::max(0.0, std::min(canvas.width, canvas.height));
    const double ox = (canvas.width - s) / 2;
    const double oy = (canvas.height - s) / 2;
    g.side = s;
    g.origin = {ox, oy};
    g.arc.reserve(73);
    for (int i = 0; i <= 72; ++i) {
        // Runs from -5 to 275 degrees, clockwise on screen as y grows downwards.
        const double degrees = i * 280.0 / 72.0 - 5.0;
        const double a = degrees * std::numbers::pi / 180.0;
        g.arc.push_back({ox + (0.43 + 0.29 * std::cos(a)) * s, oy + (0.57 + 0.29 * std::sin(a)) * s});
    }
    g.lineWidth = 0.115 * s;
    // Half a side from the ring's centre at 45 degrees up and right: 0.43 + 0.3536 and 0.57 -
    // 0.3536.
    g.dotCentre = {ox + 0.7835533905932738 * s, oy + 0.21644660940672622 * s};
    g.dotRadius = 0.085 * s;
    return g;
}

}  // namespace dravik

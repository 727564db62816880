#pragma once

#include <vector>

#include "design/Geometry.h"

namespace dravik {

// The cleanup mark in the largest square centred in a canvas (origin top
// left, y down): 280 degrees of a circle traced as a 73-point polyline,
// open towards the upper right, and a dot in the opening.
struct CleanupGlyphGeometry {
    double side = 0;
    Point origin;
    std::vector<Point> arc;
    // Round caps and joins, miter limit 10.
    double lineWidth = 0;
    Point dotCentre;
    double dotRadius = 0;

    static CleanupGlyphGeometry fitting(Size canvas);
};

}  // namespace dravik

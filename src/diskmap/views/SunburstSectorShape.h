#pragma once

#include <QPainterPath>
#include <QRectF>

namespace dravik {

// An annular sector between two radii (fractions of half the rectangle's
// smaller side) and two angles (radians, clockwise on screen from the
// positive x axis), centred in a rectangle.
struct SunburstSectorShape {
    double innerFraction = 0;
    double outerFraction = 0;
    double startRadians = 0;
    double endRadians = 0;

    QPainterPath path(const QRectF& rect) const;
};

}  // namespace dravik

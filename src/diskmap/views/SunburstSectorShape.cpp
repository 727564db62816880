#include "diskmap/views/SunburstSectorShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik {
namespace {

// Qt's arcs take degrees growing counter-clockwise on screen; ours are
// radians growing clockwise. The one place the two meet.
double qtDegrees(double radians) { return -radians * 180 / std::numbers::pi; }

}  // namespace

QPainterPath SunburstSectorShape::path(const QRectF& rect) const {
    QPainterPath p;
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    const double ri = innerFraction * r;
    const double ro = outerFraction * r;
    if (!(r > 0) || !std::isfinite(startRadians) || !std::isfinite(endRadians)) return p;
    const QRectF outer(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro);
    const QRectF inner(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri);
    const double sweep = qtDegrees(endRadians) - qtDegrees(startRadians);
    p.arcMoveTo(outer, qtDegrees(startRadians));
    p.arcTo(outer, qtDegrees(startRadians), sweep);
    p.lineTo(c + QPointF(ri * std::cos(endRadians), ri * std::sin(endRadians)));
    p.arcTo(inner, qtDegrees(endRadians), -sweep);
    p.closeSubpath();
    return p;
}

}  // namespace dravik

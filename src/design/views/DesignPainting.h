#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

#include "design/Shadow.h"

class QPainter;

namespace dravik {

// Painting helpers shared by the design widgets. Shadows are painted, never
// a QGraphicsEffect, so a column of controls renders in one pass.
namespace DesignPainting {
QPainterPath roundedRect(const QRectF& rect, double radius);

// Fills the shape and strokes its border inside the edge.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                     const QColor& border = Qt::transparent, double borderWidth = 0);

// A soft shadow of a rounded rectangle. Under a shape that will be filled
// opaquely it is painted whole; otherwise only outside the shape.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, const Shadow& shadow, bool shapeIsOpaque);

// A rounded panel as controls draw it: shadow, fill, border inside the edge
// and an optional focus ring just outside.
struct Panel {
    double radius = 0;
    QColor fill;
    QColor border;
    double borderWidth = 0;
    std::optional<Shadow> shadow;
    std::optional<QColor> focusRing;
    bool operator==(const Panel&) const = default;
};

// Paints `panel` around `shape` from a nine-slice tile rendered once per
// look and device-pixel ratio and shared by every control: a column of
// buttons costs a few blits each instead of rasterising curves (which
// Qt's raster engine spreads over worker threads per fill). Main thread only.
void paintPanel(QPainter& painter, const QRectF& shape, const Panel& panel);

// The room a shadow needs around a shape.
QMarginsF shadowMargins(const Shadow& shadow);

// A copy of `image` whose opaque parts are `color` (symbolic icons, marks).
QImage tinted(const QImage& image, const QColor& color);
// `image`'s alpha blurred and filled with `shadow`'s colour, grown by the
// blur radius on each side (in the image's pixels).
QImage shadowImage(const QImage& image, const QColor& color, int radiusPixels);
}  // namespace DesignPainting

}  // namespace dravik

#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <optional>

#include "app/design/Shadow.h"

class QPainter;

namespace dravik {

// Painting helpers shared by the design widgets. Shadows are painted, never
// a QGraphicsEffect, so a column of controls renders in one pass.
namespace DesignPainting {
QPainterPath roundedRect(const QRectF& rect, double radius);

// Fills the shape and strokes its border inside the edge.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                     const QColor& border = Qt::transparent, double borderWidth = 0);

// A soft shadow of a rounded rectangle, painted only outside the shape.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, const Shadow& shadow);

// The room a shadow needs around a shape.
QMarginsF shadowMargins(const Shadow& shadow);

// A copy of `image` whose opaque parts are `color` (symbolic icons, marks).
QImage tinted(const QImage& image, const QColor& color);
// `image`'s alpha blurred and filled with `shadow`'s colour, grown by the
// blur radius on each side (in the image's pixels).
QImage shadowImage(const QImage& image, const QColor& color, int radiusPixels);
}  // namespace DesignPainting

}  // namespace dravik

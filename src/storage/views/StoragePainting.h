#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <string>

#include "design/TXType.h"
#include "storage/OverviewStorageKindLabels.h"

class QPainter;

namespace dravik::StoragePainting {

// An area's colour in the current appearance.
QColor color(const OverviewStorageColor& color);
QString text(const std::string& utf8);

enum class Align { leading, centre, trailing };
// One line in `box`, centred vertically, cut with an ellipsis when it is
// wider than the box; true when it was cut.
bool drawLine(QPainter& painter, const QRectF& box, const QString& text, const FontSpec& font, const QColor& color,
              Align align = Align::leading);
// Height of one line of `font`.
double lineHeight(const FontSpec& font);

// A capsule of `rect`'s full height.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill);

}  // namespace dravik::StoragePainting

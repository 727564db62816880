#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include "design/TXType.h"

class QPainter;

namespace dravik {

// One-line text drawn in a design font. Inter's digits are proportional and
// Qt 6.4 cannot turn on tabular figures, so a style with monospaced digits
// puts every digit in a cell as wide as the widest digit, centred.
namespace DesignText {
double width(const QString& text, const FontSpec& spec, double scale = 1);
// Draws from the left end of the baseline.
void draw(QPainter& painter, QPointF baselineLeft, const QString& text, const FontSpec& spec, double scale = 1);
// The longest prefix (with an ellipsis) that fits `maximumWidth`.
QString elided(const QString& text, const FontSpec& spec, double maximumWidth, double scale = 1);
// The text cut in the middle with an ellipsis so that it fits `maximumWidth`
// (names and paths keep both ends).
QString elidedMiddle(const QString& text, const FontSpec& spec, double maximumWidth, double scale = 1);
}  // namespace DesignText

}  // namespace dravik

#pragma once

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;

namespace dravik {

// System symbols drawn from the symbol table: Material Icons glyphs and
// Adwaita symbolic icons, one weight only, in the caller's colour. A name the
// table does not know draws a visible fallback and logs once.
namespace SymbolIcon {
// The side of the square a symbol of `size` points takes.
double boxSide(double size);
// Draws `symbol` at `size` points, centred in `box`.
void paint(QPainter& painter, const QRectF& box, std::string_view symbol, double size, const QColor& color);
// True when the table knows `symbol` and its glyph or icon exists.
bool resolves(std::string_view symbol);
}  // namespace SymbolIcon

}  // namespace dravik

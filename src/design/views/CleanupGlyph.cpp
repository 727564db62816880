/*
 * Draws a stroked arc and a filled dot from geometry fitted to the given size, in a colour looked
 * up at paint time. The static paint works on any painter and leaves its state as it found it.
 */
#include "design/views/CleanupGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include "design/CleanupGlyphGeometry.h"
#include "design/views/DesignContext.h"

namespace dravik {

CleanupGlyph::CleanupGlyph(TXColor color, QWidget* parent) : QWidget(parent), m_color(color) {
    DesignContext::repaintOnChange(this);
}

void CleanupGlyph::setColor(TXColor color) {
    m_color = color;
    update();
}

void CleanupGlyph::paint(QPainter& painter, const QRectF& rect, const QColor& color) {
    const CleanupGlyphGeometry g = CleanupGlyphGeometry::fitting({rect.width(), rect.height()});
    // Leaves before the arc's first point is read when there is no room to draw.
    if (g.side <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The geometry is computed from a size alone, so its origin is moved to the rectangle's
    // corner.
    painter.translate(rect.topLeft());
    QPainterPath arc;
    arc.moveTo(g.arc.front().x, g.arc.front().y);
    for (std::size_t i = 1; i < g.arc.size(); ++i) arc.lineTo(g.arc[i].x, g.arc[i].y);
    QPen pen(color, g.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(arc, pen);
    // Without a pen the dot keeps its exact radius; an outline would widen it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(g.dotCentre.x, g.dotCentre.y), g.dotRadius, g.dotRadius);
    painter.restore();
}

void CleanupGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), DesignContext::shared().color(m_color));
}

}  // namespace dravik

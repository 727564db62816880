/*
 * Fills a rectangle with the canvas colour for the current appearance, then lays a diagonal
 * gradient over it. The drawing is static, so other painters can use it without a widget.
 */
#include "design/views/AtmosphericCanvas.h"

#include <QLinearGradient>
#include <QPainter>

#include "design/BackgroundLooks.h"
#include "design/views/DesignContext.h"

namespace dravik {

AtmosphericCanvas::AtmosphericCanvas(AppSection section, QWidget* parent) : QWidget(parent), m_section(section) {
    // Qt no longer clears the background first, so the base fill in paint() must cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    DesignContext::repaintOnChange(this);
}

void AtmosphericCanvas::paint(QPainter& painter, const QRectF& rect) {
    const DesignContext& context = DesignContext::shared();
    const AtmosphericCanvasLook look =
        atmosphericCanvasLook(context.appearance(), context.accessibility().reduceTransparency);
    painter.fillRect(rect, DesignContext::toQColor(look.base));
    // With no gradient stops the base colour alone is the backdrop.
    if (look.wash.empty()) return;
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    for (const GradientStop& stop : look.wash) gradient.setColorAt(stop.position, DesignContext::toQColor(stop.color));
    painter.fillRect(rect, gradient);
}

void AtmosphericCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect());
}

}  // namespace dravik

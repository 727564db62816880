/*
 * Fills a rectangle with the colour chosen for a material, the current appearance and the
 * reduce-transparency setting. The widget's own painting goes through the same static function
 * that other painters can call, and a context change triggers a repaint.
 */
#include "design/views/AccessibleMaterialBackground.h"

#include <QPainter>

#include "design/BackgroundLooks.h"
#include "design/views/DesignContext.h"

namespace dravik {

AccessibleMaterialBackground::AccessibleMaterialBackground(Material material, QWidget* parent)
    : QWidget(parent), m_material(material) {
    DesignContext::repaintOnChange(this);
}

void AccessibleMaterialBackground::paint(QPainter& painter, const QRectF& rect, Material material) {
    // Read at each paint, so no colour is stored that could go stale.
    const DesignContext& context = DesignContext::shared();
    painter.fillRect(rect, DesignContext::toQColor(accessibleMaterialFill(material, context.appearance(),
                                                                          context.accessibility().reduceTransparency)));
}

void AccessibleMaterialBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_material);
}

}  // namespace dravik

/*
 * Paints a rounded bar over its shadow, with colours looked up at each paint so that a change of
 * appearance needs only a repaint. The widget insets the bar by the shadow margins; callers of the
 * static paint pass the bar's own rectangle and must leave that room around it themselves.
 */
#include "design/views/FrostedBarBackground.h"

#include <QPainter>

#include <cmath>

#include "design/BackgroundLooks.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"

namespace dravik {

FrostedBarBackground::FrostedBarBackground(double cornerRadius, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius) {
    setContentsMargins(shadowMargins());
    DesignContext::repaintOnChange(this);
}

// Measured from one fixed look, whatever the current one is, so content does not shift when the
// appearance changes. Relies on that look having a shadow. Rounded up so the shadow is not
// clipped: 7.2 becomes 8.
QMargins FrostedBarBackground::shadowMargins() {
    const auto look = frostedBarLook(Appearance::light, false);
    const QMarginsF m = DesignPainting::shadowMargins(*look.shadow);
    return {static_cast<int>(std::ceil(m.left())), static_cast<int>(std::ceil(m.top())),
            static_cast<int>(std::ceil(m.right())), static_cast<int>(std::ceil(m.bottom()))};
}

void FrostedBarBackground::paint(QPainter& painter, const QRectF& barRect, double cornerRadius) {
    const DesignContext& context = DesignContext::shared();
    const FrostedBarLook look = frostedBarLook(context.appearance(), context.accessibility().reduceTransparency);
    if (look.shadow) DesignPainting::paintShadow(painter, barRect, cornerRadius, *look.shadow, look.fill.a >= 1);
    DesignPainting::fillRoundedRect(painter, barRect, cornerRadius, DesignContext::toQColor(look.fill));
}

void FrostedBarBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins())), m_cornerRadius);
}

}  // namespace dravik

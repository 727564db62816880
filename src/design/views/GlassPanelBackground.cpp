#include "design/views/GlassPanelBackground.h"

#include <QPainter>

#include "design/BackgroundLooks.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"

namespace dravik {

GlassPanelBackground::GlassPanelBackground(double cornerRadius, std::optional<double> tint, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_tint(tint) {
    DesignContext::repaintOnChange(this);
}

void GlassPanelBackground::paint(QPainter& painter, const QRectF& rect, double cornerRadius,
                                 std::optional<double> tint) {
    const DesignContext& context = DesignContext::shared();
    const GlassPanelLook look =
        glassPanelLook(context.appearance(), context.accessibility().reduceTransparency, tint);
    DesignPainting::fillRoundedRect(painter, rect, cornerRadius, DesignContext::toQColor(look.fill),
                                    DesignContext::toQColor(look.border), look.borderWidth);
}

void GlassPanelBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_cornerRadius, m_tint);
}

}  // namespace dravik

/*
 * Fills a rounded, bordered panel whose look follows the appearance, the transparency setting and
 * an optional tint. The static paint draws it directly; the widget goes through its cache, which
 * calls the same static paint into a pixmap when something that shapes the picture has changed.
 */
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

void GlassPanelBackground::Cached::paint(QPainter& painter, const QRect& rect, double cornerRadius,
                                        std::optional<double> tint) {
    const DesignContext& context = DesignContext::shared();
    const GlassPanelLook look =
        glassPanelLook(context.appearance(), context.accessibility().reduceTransparency, tint);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The tint needs no comparison of its own because it is an input to the look. The rectangle's
    // position is left out too: a panel that only moves reuses its pixmap.
    if (m_pixmap.isNull() || m_size != rect.size() || m_devicePixelRatio != dpr || m_cornerRadius != cornerRadius ||
        !(m_look == look)) {
        // Sized in device pixels, 300 by 150 for a 200 by 100 panel at ratio 1.5. Setting the
        // ratio before the painter opens lets the drawing below use logical coordinates.
        m_pixmap = QPixmap(rect.size() * dpr);
        m_pixmap.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined, and the corners outside the curve must stay
        // clear.
        m_pixmap.fill(Qt::transparent);
        QPainter p(&m_pixmap);
        GlassPanelBackground::paint(p, QRectF(QPointF(0, 0), QSizeF(rect.size())), cornerRadius, tint);
        p.end();
        m_size = rect.size();
        m_devicePixelRatio = dpr;
        m_cornerRadius = cornerRadius;
        m_look = look;
    }
    painter.drawPixmap(rect.topLeft(), m_pixmap);
}

void GlassPanelBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_cached.paint(p, rect(), m_cornerRadius, m_tint);
}

}  // namespace dravik

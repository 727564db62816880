/*
 * Paints an idle scroll bar from a stored pixmap and has the style redraw that pixmap only when a
 * key of everything compared differs. While the pointer is over the bar or a mouse button is down,
 * the cache is bypassed and left as it was.
 */
#include "design/views/CachedScrollBar.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace dravik {

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void CachedScrollBar::paintEvent(QPaintEvent* event) {
    if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);  // hover and press show as they happen
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    // No part is drawn as hovered or pressed, so the kept look is the resting one.
    option.activeSubControls = QStyle::SC_None;
    QPainter painter(this);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const Key key{option.rect,
                  static_cast<int>(option.state),
                  option.palette.cacheKey(),
                  option.minimum,
                  option.maximum,
                  option.sliderPosition,
                  option.pageStep,
                  option.singleStep,
                  option.upsideDown,
                  option.direction,
                  style(),
                  dpr};
    if (m_look.isNull() || !(key == m_key)) {
        // The pixmap is sized in device pixels: a 12×400 bar at ratio 2 needs 24×800, and still
        // draws as 12×400.
        m_look = QPixmap(size() * dpr);
        m_look.setDevicePixelRatio(dpr);
        m_look.fill(Qt::transparent);
        QPainter look(&m_look);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &look, this);
        look.end();
        m_key = key;
        ++m_paintedLooks;
    }
    painter.drawPixmap(0, 0, m_look);
}

}  // namespace dravik

/*
 * Fills its one-pixel height with the separator colour, looked up at each paint, so a repaint is
 * enough to follow an appearance change.
 */
#include "design/views/Divider.h"

#include <QPainter>

#include "design/views/DesignContext.h"

namespace dravik {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), DesignContext::shared().color(TXColor::line));
}

}  // namespace dravik

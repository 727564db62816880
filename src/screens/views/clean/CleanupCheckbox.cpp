/*
 * Paints a group header's tri-state box from a stored state; a click only emits the button's
 * signal, and the owner answers with setState.
 */
#include "screens/views/clean/CleanupCheckbox.h"

#include <QPainter>

#include "design/views/DesignContext.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

CleanupCheckbox::CleanupCheckbox(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    DesignContext::repaintOnChange(this);
}

void CleanupCheckbox::setState(CleanupCheckboxState state) {
    m_state = state;
    update();
}

void CleanupCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CleanupCheckboxLook look = cleanupCheckboxLook(m_state);
    QColor color = DesignContext::shared().color(look.color);
    // Scales the colour's own alpha, so a translucent colour keeps its proportion while pressed:
    // 0.5 becomes 0.35.
    if (isDown()) color.setAlphaF(color.alphaF() * 0.7);
    SymbolIcon::paint(p, rect(), look.symbol, 22, color);
}

}  // namespace dravik

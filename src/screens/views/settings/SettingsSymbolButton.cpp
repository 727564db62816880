/*
 * Draws a symbol button by hand, with no text of its own, in colours from the shared
 * DesignContext. The Look fixed at construction decides size, click area and painting alike, so a
 * circle changes all three. Focus events record whether the keyboard brought the focus, and
 * painting reads that to decide on the ring.
 */
#include "screens/views/settings/SettingsSymbolButton.h"

#include <QPainter>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

SettingsSymbolButton::SettingsSymbolButton(Look look, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look)) {
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(accessibleName);
    DesignContext::repaintOnChange(this);
}

void SettingsSymbolButton::setLabel(const QString& accessibleName) {
    // Setting an unchanged name is skipped, so assistive technologies are not told of a change
    // that did not happen.
    if (accessibleName != this->accessibleName()) setAccessibleName(accessibleName);
}

QSize SettingsSymbolButton::sizeHint() const {
    if (m_look.circle) return {*m_look.circle, *m_look.circle};
    const int side = int(std::ceil(SymbolIcon::boxSide(m_look.size)));
    return {side, side};
}

// With a circle, the corners do not click: for a side of 24, the point (2, 2) is 10 off the centre
// both ways, and 200 exceeds 12 squared, 144.
bool SettingsSymbolButton::hitButton(const QPoint& pos) const {
    if (!m_look.circle) return rect().contains(pos);
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double r = *m_look.circle / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void SettingsSymbolButton::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.7);
    // Replaces the pressed opacity rather than multiplying it, so a disabled button is at 0.4 even
    // while down.
    if (!isEnabled()) p.setOpacity(0.4);
    const QRectF box(rect());
    if (m_look.circle) {
        QColor circle = context.color(SystemColor::label);
        circle.setAlphaF(circle.alphaF() * m_look.circleOpacity);
        p.setPen(Qt::NoPen);
        p.setBrush(circle);
        p.drawEllipse(box);
    }
    SymbolIcon::paint(p, box, m_look.symbol.toStdString(), m_look.size, context.color(m_look.color));
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // The inset is half the pen's 1.5, which keeps the whole stroke inside the widget.
        p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void SettingsSymbolButton::focusInEvent(QFocusEvent* event) {
    // Set before the base handler, which asks for the repaint that shows the ring.
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void SettingsSymbolButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace dravik

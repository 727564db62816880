/*
 * Paints a round close button whose action can be reached by a click on it or by Escape in its
 * window. Both ways end in the clicked signal, to which the action is tied, so it runs the same
 * from either. The focus events note whether the keyboard brought the focus, and only then does
 * painting add a ring.
 */
#include "design/views/SheetCloseButton.h"

#include <QPainter>

#include <QShortcut>

#include "design/TXColor.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/KeyboardFocus.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

SheetCloseButton::SheetCloseButton(const QString& label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(26, 26);
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setAccessibleName(label);
    setToolTip(plainToolTip(label));
    // An empty function is left unconnected, since calling it would throw.
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    // Escape anywhere in the window while the button is shown: QShortcut is
    // active only while its parent widget is visible.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isEnabled()) click();
    });
    DesignContext::repaintOnChange(this);
}

// Only the disc takes clicks. The point (0, 0) is 13 from the centre on both axes, and 169 + 169
// exceeds 169, so it misses.
bool SheetCloseButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 13.0 * 13.0;
}

void SheetCloseButton::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.7);
    QColor circle = context.color(SystemColor::label);
    circle.setAlphaF(circle.alphaF() * 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QRectF(rect()));
    SymbolIcon::paint(p, QRectF(rect()), "xmark", 11, context.color(TXColor::secondary));
    if (m_keyboardFocus && hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen falls outside the path, so an inset of 0.75 keeps the whole ring
        // within the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void SheetCloseButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(event);
    QAbstractButton::focusInEvent(event);
}

void SheetCloseButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace dravik

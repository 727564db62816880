/*
 * Paints a line of text and, behind it, a capsule whose strength follows an animated value.
 * Pointer events boil down to one hover flag, a change of the flag gives the animation a new
 * target, and painting reads wherever the value stands. The sizes all rest on overhang(), which is
 * added for the widget and taken off for the text, so the two directions must keep using the same
 * margins.
 */
#include "storage/views/HoverPillText.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "storage/StorageChangeTagPresentation.h"
#include "storage/views/StoragePainting.h"

namespace dravik {

HoverPillText::HoverPillText(const QString& text, OverviewStorageColor color, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_color(color),
      m_capsule(this, DesignAnimation::buttonDurationMs(), DesignAnimation::easeOut()) {
    // Moves must arrive without a pressed button, since the pointer can pass from the padding onto
    // the text without a new enter event.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

QMargins HoverPillText::overhang() {
    const int h = static_cast<int>(HoverPill::horizontalPadding);
    const int v = static_cast<int>(HoverPill::verticalPadding);
    return {h, v, h, v};
}

QSize HoverPillText::textSize() const {
    return {static_cast<int>(std::ceil(DesignText::width(m_text, HoverPill::font))),
            static_cast<int>(std::ceil(StoragePainting::lineHeight(HoverPill::font)))};
}

QRect HoverPillText::textRect() const { return rect().marginsRemoved(overhang()); }

// The inverse of textRect(). With an overhang of 6 by 2, a 40 by 12 text at (10, 10) gives a 52 by
// 16 widget at (4, 8).
void HoverPillText::placeText(const QRect& rect) { setGeometry(rect.marginsAdded(overhang())); }

QSize HoverPillText::sizeHint() const { return textSize().grownBy(overhang()); }

void HoverPillText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = StoragePainting::color(m_color);
    // Asks for the hovered opacity even when not hovering, because the fade comes from the
    // animated value. This lets the capsule fade out after the flag has already dropped.
    const double opacity = HoverPill::capsuleOpacity(DesignContext::shared().appearance(), true) * m_capsule.value();
    if (opacity > 0) {
        QColor fill = color;
        fill.setAlphaF(static_cast<float>(fill.alphaF() * opacity));
        StoragePainting::fillCapsule(painter, QRectF(rect()), fill);
    }
    StoragePainting::drawLine(painter, QRectF(textRect()), m_text, HoverPill::font, color,
                              StoragePainting::Align::trailing);
}

void HoverPillText::mouseMoveEvent(QMouseEvent* event) {
    // The text is the hover area, so the padding around it does not trigger the capsule.
    setHovering(textRect().contains(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void HoverPillText::enterEvent(QEnterEvent* event) {
    setHovering(textRect().contains(event->position().toPoint()));
    QWidget::enterEvent(event);
}

void HoverPillText::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HoverPillText::setHovering(bool hovering) {
    // Moves over the text come in a stream, and only a real change may set a new target.
    if (hovering == m_hovering) return;
    m_hovering = hovering;
    m_capsule.setTarget(hovering ? 1 : 0);
}

}  // namespace dravik

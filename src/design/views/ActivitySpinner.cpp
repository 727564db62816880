/*
 * Draws a faint ring with a stronger arc that circles it while the widget is visible. A looping
 * animation updates the angle and asks for a repaint, and show and hide events start and stop it,
 * so a hidden spinner causes no repaints.
 */
#include "design/views/ActivitySpinner.h"

#include <QPainter>

#include "design/views/DesignContext.h"

namespace dravik {

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent) {
    setObjectName("activitySpinner");
    setAccessibleName("In progress");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(900);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        update();
    });
    DesignContext::repaintOnChange(this);
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn.start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3-wide pen reaches 1.5 beyond the ellipse, so this inset keeps the stroke inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor track = DesignContext::shared().color(TXColor::secondary);
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);
    painter.setPen(QPen(DesignContext::shared().color(TXColor::secondary), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree, counter-clockwise, so the minus sign makes the arc travel
    // clockwise. It spans 100 degrees.
    painter.drawArc(box, int(-m_angle * 16), 100 * 16);
}

}  // namespace dravik

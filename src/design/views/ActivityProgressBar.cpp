/*
 * Draws a pill-shaped track and, over it, an accent pill as wide as the finished share. Setting
 * progress stores the fraction and its spoken text together, then schedules a repaint.
 */
#include "design/views/ActivityProgressBar.h"

#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"

namespace dravik {

ActivityProgressBar::ActivityProgressBar(QWidget* parent) : QWidget(parent) {
    setObjectName("activityProgress");
    setAccessibleName("Cleanup progress");
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void ActivityProgressBar::setProgress(double fraction, const QString& valueText) {
    m_fraction = fraction;
    m_value = valueText;
    update();
}

void ActivityProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const double r = track.height() / 2;
    QColor back = DesignContext::shared().color(TXColor::secondary);
    // Replaces the alpha the colour came with, so the track stays fainter than secondary text.
    back.setAlphaF(0.2);
    QPainterPath whole;
    whole.addRoundedRect(track, r, r);
    painter.fillPath(whole, back);
    if (m_fraction <= 0) return;
    QPainterPath done;
    // At fraction 0.25 a 380-point track gets a 95-point fill; the fraction is used as given, so
    // callers keep it at 1 or below.
    done.addRoundedRect(QRectF(track.left(), track.top(), track.width() * m_fraction, track.height()), r, r);
    painter.fillPath(done, DesignContext::shared().color(TXColor::accent));
}

}  // namespace dravik

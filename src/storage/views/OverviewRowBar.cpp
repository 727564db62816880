/*
 * Draws one area's size as a capsule track with a gradient-filled part, measured against a given
 * maximum. setContent works out the presentation and stores it with the colour; paintEvent and the
 * accessibility value both read that stored state, so what is drawn and what is read out agree.
 * Palette colours are looked up at each paint, so a repaint is enough to follow a design change.
 */
#include "storage/views/OverviewRowBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "storage/views/StoragePainting.h"

namespace dravik {

OverviewRowBar::OverviewRowBar(std::int64_t bytes, std::int64_t relativeMaximum, OverviewStorageColor color,
                               QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContent(bytes, relativeMaximum, color);
    DesignContext::repaintOnChange(this);
}

void OverviewRowBar::setContent(std::int64_t bytes, std::int64_t relativeMaximum, OverviewStorageColor color) {
    m_presentation = overviewRowBar(bytes, relativeMaximum);
    m_color = color;
    setAccessibleName(StoragePainting::text(m_presentation.accessibilityLabel));
    update();
}

QString OverviewRowBar::accessibleElementValue() const {
    return StoragePainting::text(m_presentation.accessibilityValue);
}

QSize OverviewRowBar::sizeHint() const { return {82, static_cast<int>(OverviewRowLayout::barHeight)}; }
// The width may go down to 0, so a tight layout can squeeze the bar away; paintEvent then returns
// early.
QSize OverviewRowBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void OverviewRowBar::paintEvent(QPaintEvent*) {
    if (width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    const QRectF track(0, (height() - OverviewRowLayout::barHeight) / 2, width(), OverviewRowLayout::barHeight);
    const double radius = track.height() / 2;

    QColor trackFill = context.color(TXColor::surfaceMuted);
    trackFill.setAlphaF(trackFill.alphaF() * 0.82f);
    QColor outline = context.color(TXColor::line);
    outline.setAlphaF(outline.alphaF() * 0.28f);
    StoragePainting::fillCapsule(painter, track, trackFill);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Half the 0.5 pen width inwards, so the outline stays inside the track instead of being cut
    // at the widget's edge.
    painter.drawRoundedRect(track.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);

    const double fill = m_presentation.fillWidth(track.width());
    if (fill <= 0) return;
    const QColor color = StoragePainting::color(m_color);
    const QRectF filled(track.left(), track.top(), fill, track.height());
    const Rgba rgba{color.redF(), color.greenF(), color.blueF(), color.alphaF() * 0.24};
    DesignPainting::paintShadow(painter, filled, radius, Shadow{rgba, 3, 0, 0}, true);
    QColor faded = color;
    faded.setAlphaF(faded.alphaF() * 0.76f);
    // Spans the filled part, not the track, so even a short bar runs from 76 % of the colour's
    // alpha to all of it.
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, faded);
    gradient.setColorAt(1, color);
    QPainterPath capsule;
    capsule.addRoundedRect(filled, radius, radius);
    painter.fillPath(capsule, gradient);
}

}  // namespace dravik

/*
 * Draws a runway's readings as three stacked bands: a legend row, the plot and a row of date
 * labels. A paint works out the geometry afresh from the stored runway and the widget's width,
 * then passes it to one painter per band, so a setter only has to store its value and ask for a
 * repaint. The bands share legendHeight() and the layout constants for their vertical place, so a
 * change to the legend moves the plot and the dates with it.
 */
#include "storage/views/DiskRunwayChart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace DiskRunwayChartLayout;
constexpr double kSwatchWidth = 14;
constexpr double kSwatchHeight = 2;
constexpr double kSwatchSpacing = 5;
constexpr double kLegendItemSpacing = 14;

// Takes the dash and the gap in painter units. With width 1.5, on 3 and off 2 the pattern is 2 and
// about 1.33 pen widths, which comes out as 3 and 2 again. The width is a divisor, so it must not
// be zero.
QPen dashedPen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join, double on, double off) {
    QPen pen(color, width, Qt::CustomDashLine, cap, join);
    pen.setMiterLimit(10);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

// Geometry points count y from the top of the plot, so the plot's own offset in the widget is
// added here.
QPointF point(const Point& p, double top) { return {p.x, top + p.y}; }

}  // namespace

DiskRunwayChart::DiskRunwayChart(const DiskRunway& runway, QWidget* parent) : QWidget(parent), m_runway(runway) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void DiskRunwayChart::setRunway(const DiskRunway& runway) {
    m_runway = runway;
    update();
}

// From here on the stored moment replaces the clock, and setRunway leaves it in place.
void DiskRunwayChart::setNow(Date now) {
    m_now = now;
    update();
}

// Unless setNow has stored a moment, the clock is read at each call, so a repaint works with the
// time it happens at.
DiskRunwayChartGeometry DiskRunwayChart::geometryForWidth(double width) const {
    return diskRunwayChartGeometry(m_runway, width, plotHeight, m_now.value_or(Date::now()));
}

// Rounded up so the row is never lower than its text line.
double DiskRunwayChart::legendHeight() const {
    return std::ceil(StoragePainting::lineHeight(DiskRunwayChartLayout::font));
}

QSize DiskRunwayChart::sizeHint() const {
    return {304, static_cast<int>(std::ceil(legendHeight() + legendSpacing + plotHeight))};
}

// A layout may squeeze the width to nothing, but the height stays that of the size hint.
QSize DiskRunwayChart::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DiskRunwayChart::paintEvent(QPaintEvent*) {
    // The geometry is not worked out for a widget without width.
    if (width() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DiskRunwayChartGeometry g = geometryForWidth(width());
    paintLegend(painter, g);
    paintPlot(painter, g);
    paintAxis(painter, g);
}

void DiskRunwayChart::paintLegend(QPainter& painter, const DiskRunwayChartGeometry& g) const {
    const DesignContext& context = DesignContext::shared();
    const double h = legendHeight();
    const QColor secondary = context.color(TXColor::secondary);
    double x = 0;
    // Draws at the running x and then moves x on by the measured width plus the gap between items.
    // The box is one unit wider than the measured text, which leaves slack for rounding but does
    // not count in the advance.
    const auto label = [&](const QString& text) {
        const double w = DesignText::width(text, DiskRunwayChartLayout::font);
        StoragePainting::drawLine(painter, QRectF(x, 0, w + 1, h), text, DiskRunwayChartLayout::font, secondary);
        x += w + kLegendItemSpacing;
    };
    StoragePainting::fillCapsule(painter, QRectF(x, (h - kSwatchHeight) / 2, kSwatchWidth, kSwatchHeight),
                                 context.color(TXColor::accentDeep));
    x += kSwatchWidth + kSwatchSpacing;
    label(QStringLiteral("Free space"));

    painter.setPen(dashedPen(context.color(TXColor::review), 1.5, Qt::FlatCap, Qt::MiterJoin, 3, 2));
    // Half the swatch height further down is the middle of the row. With h at 16 the solid swatch
    // covers 7 to 9 and this dashed one runs along 8.
    const double lineY = (h - kSwatchHeight) / 2 + 1;
    painter.drawLine(QPointF(x, lineY), QPointF(x + kSwatchWidth, lineY));
    x += kSwatchWidth + kSwatchSpacing;
    label(StoragePainting::text(g.lowLegend));
}

void DiskRunwayChart::paintPlot(QPainter& painter, const DiskRunwayChartGeometry& g) const {
    const DesignContext& context = DesignContext::shared();
    const double top = legendHeight() + legendSpacing;
    const double h = g.plotHeight;
    const QColor review = context.color(TXColor::review);
    const QColor accent = context.color(TXColor::accent);
    const QColor accentDeep = context.color(TXColor::accentDeep);

    QColor faded = review;
    // Scaling the colour's own alpha, instead of setting a fixed one, keeps a colour that is
    // already translucent in proportion.
    faded.setAlphaF(faded.alphaF() * 0.65f);
    painter.setPen(dashedPen(faded, 1, Qt::FlatCap, Qt::MiterJoin, 3, 3));
    painter.drawLine(QPointF(0, top + g.lineY), QPointF(g.width, top + g.lineY));

    if (!g.points.empty()) {
        // The outline starts on the plot's floor below the first reading, follows the readings and
        // drops back to the floor below the last. It needs at least one point, hence the check
        // above.
        QPainterPath area(QPointF(g.points.front().x, top + h));
        for (const Point& p : g.points) area.lineTo(point(p, top));
        area.lineTo(QPointF(g.points.back().x, top + h));
        area.closeSubpath();
        // The gradient spans the whole plot and not just the filled part, so a given height has
        // the same tint whatever the readings are.
        QLinearGradient gradient(0, top, 0, top + h);
        QColor upper = accent;
        upper.setAlphaF(upper.alphaF() * 0.22f);
        QColor lower = accent;
        lower.setAlphaF(lower.alphaF() * 0.02f);
        gradient.setColorAt(0, upper);
        gradient.setColorAt(1, lower);
        painter.fillPath(area, gradient);

        QPainterPath line(point(g.points.front(), top));
        for (const Point& p : g.points) line.lineTo(point(p, top));
        painter.setPen(QPen(accentDeep, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without this, drawPath would also fill the open line with any brush still set.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
    }

    if (g.projection) {
        painter.setPen(dashedPen(review, 2, Qt::RoundCap, Qt::MiterJoin, 4, 4));
        painter.drawLine(point(g.projection->from, top), point(g.projection->to, top));
        // The dashed pen has to go first, or it would outline the end dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(review);
        painter.drawEllipse(point(g.projection->to, top), 3.5, 3.5);
    }

    // Drawn last so the dot lies on top of the line and the projection. The ring is 2 wide and
    // centred on radius 4, so it covers 3 to 5 and leaves a solid dot of radius 3.
    if (g.newest) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accentDeep);
        painter.drawEllipse(point(*g.newest, top), 4, 4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(context.color(TXColor::surfaceRaised), 2));
        painter.drawEllipse(point(*g.newest, top), 4, 4);
    }
}

void DiskRunwayChart::paintAxis(QPainter& painter, const DiskRunwayChartGeometry& g) const {
    using Alignment = DiskRunwayChartGeometry::AxisLabel::Alignment;
    const double top = legendHeight() + legendSpacing + g.plotHeight + axisGap;
    const double h = StoragePainting::lineHeight(axisFont);
    for (const auto& label : g.axis) {
        // label.x is the left edge of a box labelWidth wide, and the alignment only places the
        // text inside that box.
        const auto align = label.alignment == Alignment::leading  ? StoragePainting::Align::leading
                           : label.alignment == Alignment::centre ? StoragePainting::Align::centre
                                                                  : StoragePainting::Align::trailing;
        StoragePainting::drawLine(painter, QRectF(label.x, top, labelWidth, h), StoragePainting::text(label.text),
                                  axisFont, DesignContext::shared().color(label.color), align);
    }
}

}  // namespace dravik

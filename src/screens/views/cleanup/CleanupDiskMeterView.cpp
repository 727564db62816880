#include "screens/views/cleanup/CleanupDiskMeterView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik {
namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

const FontSpec kLineFont = TXType::metadata;
const FontSpec kLegendFont = TXType::metadata.withMonospacedDigits();

}  // namespace

CleanupDiskMeterView::CleanupDiskMeterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dravik.cleanup.meter"));
    DesignContext::repaintOnChange(this);
}

void CleanupDiskMeterView::setMeter(CleanupDiskMeter meter) {
    m_meter = std::move(meter);
    setAccessibleName(QString::fromStdString(m_meter->accessibilityLabel()));
    update();
}

QSize CleanupDiskMeterView::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(kLineFont));
    return {200, kBarHeight + kSpacing + static_cast<int>(std::ceil(metrics.height()))};
}

void CleanupDiskMeterView::paintTrashStripes(QPainter& p, const QRectF& rect) {
    const QColor secondary = DesignContext::shared().color(TXColor::secondary);
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.fillRect(rect, withOpacity(secondary, 0.28));
    p.setPen(QPen(withOpacity(secondary, 0.55), 2));
    const double h = rect.height();
    for (double x = -h; x < rect.width(); x += 6)
        p.drawLine(QPointF(rect.left() + x, rect.bottom()), QPointF(rect.left() + x + h, rect.top()));
    p.restore();
}

void CleanupDiskMeterView::paintEvent(QPaintEvent*) {
    if (!m_meter) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();

    const QRectF bar(0, 0, width(), kBarHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    p.save();
    p.setClipPath(capsule);
    p.fillRect(bar, context.color(TXColor::accentSoft));
    const std::vector<CleanupDiskMeter::Part> parts = m_meter->parts();
    const std::vector<double> widths = m_meter->widths(bar.width());
    double x = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QRectF part(x, 0, widths[i], kBarHeight);
        switch (parts[i].fill) {
        case CleanupDiskMeter::Fill::rest: p.fillRect(part, withOpacity(context.color(TXColor::secondary), 0.35)); break;
        case CleanupDiskMeter::Fill::selection: p.fillRect(part, context.color(TXColor::accent)); break;
        case CleanupDiskMeter::Fill::freed: p.fillRect(part, withOpacity(context.color(TXColor::accent), 0.55)); break;
        case CleanupDiskMeter::Fill::trash: paintTrashStripes(p, part); break;
        }
        x += widths[i];
    }
    p.restore();

    const QFontMetricsF metrics(DesignFonts::font(kLineFont));
    const double baseline = kBarHeight + kSpacing + metrics.ascent();
    const QString legend = QString::fromStdString(m_meter->legend());
    const double legendWidth = DesignText::width(legend, kLegendFont);
    p.setPen(context.color(TXColor::secondary));
    DesignText::draw(p, QPointF(width() - legendWidth, baseline), legend, kLegendFont);
    const double nameRoom = std::max(0.0, width() - legendWidth - 12);
    DesignText::draw(p, QPointF(0, baseline),
                     DesignText::elidedMiddle(QString::fromStdString(m_meter->diskName()), kLineFont, nameRoom),
                     kLineFont);
}

}  // namespace dravik

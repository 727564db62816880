/*
 * Turns storage values into Qt colours and strings, and paints single lines and capsules with the
 * caller's painter.
 */
#include "storage/views/StoragePainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"

namespace dravik::StoragePainting {

QColor color(const OverviewStorageColor& areaColor) {
    return DesignContext::toQColor(resolve(areaColor, DesignContext::shared().appearance()));
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

double lineHeight(const FontSpec& font) { return QFontMetricsF(DesignFonts::font(font)).height(); }

bool drawLine(QPainter& painter, const QRectF& box, const QString& line, const FontSpec& font, const QColor& color,
              Align align) {
    // With no room nothing is drawn, and a non-empty line still counts as cut.
    if (box.width() <= 0) return !line.isEmpty();
    const QString shown = DesignText::elided(line, font, box.width());
    const double width = DesignText::width(shown, font);
    const QFontMetricsF metrics(DesignFonts::font(font));
    double x = box.left();
    if (align == Align::centre) x += (box.width() - width) / 2;
    if (align == Align::trailing) x = box.right() - width;
    painter.setPen(color);
    DesignText::draw(painter, QPointF(x, box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent()), shown,
                     font);
    return shown != line;
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill) {
    QPainterPath path;
    // A radius of half the height makes the ends semicircles.
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, fill);
}

}  // namespace dravik::StoragePainting

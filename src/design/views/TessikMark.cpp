/*
 * Paints an icon over a blurred, tinted shadow made from that same icon. Both images are built in
 * device pixels on every paint, so a changed window icon or screen scale is picked up by the next
 * repaint. The drawn icon comes from a static painter that needs no widget.
 */
#include "design/views/TessikMark.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

#include "design/TXColor.h"
#include "design/views/CleanupGlyph.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"

namespace dravik {

TessikMark::TessikMark(double size, QWidget* parent) : QWidget(parent), m_size(size) {
    // A size of 63.5 rounds up to 64 and gets 10 on both sides, so the widget is 84 square.
    const int side = static_cast<int>(std::ceil(size)) + 2 * shadowMargin();
    setFixedSize(side, side);
    DesignContext::repaintOnChange(this);
}

QImage TessikMark::iconImage(int pixels) const {
    const QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) {
        // Fitted with its aspect ratio kept, smoothly scaled.
        QImage image = icon.pixmap(QSize(pixels, pixels)).toImage();
        // QIcon may return a pixmap smaller than asked for, so the result is scaled to the wanted
        // size here.
        return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintIcon(p, pixels);
    p.end();
    return image;
}

void TessikMark::paintIcon(QPainter& painter, double side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // For a side of 100 the tile runs from 6 to 94, its corner radius is 19.8, and the glyph is
    // inset by 17.6 to a width of 52.8.
    const QRectF tile(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QLinearGradient green(tile.topLeft(), tile.bottomLeft());
    // Resolved for the light appearance on purpose, so the icon looks the same in dark mode.
    green.setColorAt(0, DesignContext::toQColor(resolve(TXColor::accent, Appearance::light)));
    green.setColorAt(1, DesignContext::toQColor(resolve(TXColor::accentDeep, Appearance::light)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawPath(DesignPainting::roundedRect(tile, tile.width() * 0.225));
    const double inset = tile.width() * 0.2;
    CleanupGlyph::paint(painter, tile.adjusted(inset, inset, -inset, -inset), Qt::white);
    painter.restore();
}

void TessikMark::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    const int pixels = static_cast<int>(std::lround(m_size * dpr));
    QImage icon = iconImage(pixels);
    const int blur = static_cast<int>(std::lround(7 * dpr));
    QColor shadowColor = DesignContext::shared().color(TXColor::accentDeep);
    shadowColor.setAlphaF(shadowColor.alphaF() * 0.18f);
    QImage shadow = DesignPainting::shadowImage(icon, shadowColor, blur);
    // Set only after the shadow is built, so that step works on plain pixels with `blur` in pixels
    // too.
    icon.setDevicePixelRatio(dpr);
    shadow.setDevicePixelRatio(dpr);

    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin(shadowMargin(), shadowMargin());
    // Steps back by the blur, converted to points, and down by 3. At a ratio of 2 the blur is 14
    // pixels or 7 points, so the shadow image starts at (3, 6) and the icon at (10, 10).
    p.drawImage(origin + QPointF(0, 3) - QPointF(blur / dpr, blur / dpr), shadow);
    p.drawImage(origin, icon);
}

}  // namespace dravik

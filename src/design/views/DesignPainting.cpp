/*
 * Draws rounded shapes with their borders, shadows and focus rings, and recolours or blurs images.
 * paintPanel renders a small tile of a look through paintPanelDirectly, keeps it and stretches it
 * to the shape, while shapes that are too small or off whole coordinates are drawn directly.
 * paintPanelDirectly stacks shadow, fill, border and focus ring in that order. The tiles are
 * shared by all calls and stay until their number grows too large. tinted and shadowImage work on
 * images, apart from that path.
 */
#include "design/views/DesignPainting.h"

#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "design/views/DesignContext.h"

namespace dravik::DesignPainting {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // A radius above half the shorter side is cut to it: 20 on a 60 by 30 rectangle becomes 15,
    // which gives round ends.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                     double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(roundedRect(rect, radius));
    if (borderWidth > 0 && border.alpha() > 0) {
        // The border as a filled ring inside the edge: filling is much
        // cheaper than stroking a curved path.
        QPainterPath ring = roundedRect(rect, radius);
        ring.addPath(roundedRect(rect.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth),
                                 std::max(0.0, radius - borderWidth)));
        // Odd-even filling leaves out the area inside both outlines. With radius 8 and a border of
        // 1 the inner outline has radius 7, so the ring is equally thick round the corner.
        ring.setFillRule(Qt::OddEvenFill);
        painter.setBrush(border);
        painter.drawPath(ring);
    }
    painter.restore();
}

namespace {

// Nested shapes, each a little larger and equally faint: the opacity builds
// up towards the shape and fades out over the blur radius, close enough to
// a Gaussian at these sizes.
void paintShadowLayers(QPainter& painter, const QRectF& rect, double radius, const Shadow& shadow) {
    const QRectF base = rect.translated(shadow.dx, shadow.dy);
    const int steps = std::max(2, static_cast<int>(std::ceil(shadow.radius / 1.5)));
    QColor layer = DesignContext::toQColor(shadow.color);
    // Opacity of one layer so that all of them stacked give the shadow's own alpha: for 0.36 in
    // two layers it is 0.2, as 1 - 0.8 * 0.8 = 0.36.
    layer.setAlphaF(static_cast<float>(1.0 - std::pow(1.0 - shadow.color.a, 1.0 / steps)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    for (int i = 0; i < steps; ++i) {
        // Growth is taken at the middle of a step: radius 12 in 8 steps gives 0.75, 2.25 and so on
        // to 11.25, within the room shadowMargins reserves.
        const double grow = shadow.radius * (static_cast<double>(i) + 0.5) / steps;
        painter.drawPath(roundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow));
    }
}

}  // namespace

void paintShadow(QPainter& painter, const QRectF& rect, double radius, const Shadow& shadow, bool shapeIsOpaque) {
    if (shadow.color.a <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shapeIsOpaque) {
        // The shape's own fill will cover the shadow under it.
        paintShadowLayers(painter, rect, radius, shadow);
        painter.restore();
        return;
    }
    // Under a translucent shape the shadow must not show through: paint it
    // apart and clear the shape out of it (a clip path would make Qt's
    // raster engine hand every fill to worker threads).
    const QRectF area = rect.marginsAdded(shadowMargins(shadow) + QMarginsF(1, 1, 1, 1));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image(static_cast<int>(std::ceil(area.width() * dpr)), static_cast<int>(std::ceil(area.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-area.topLeft());
    paintShadowLayers(p, rect, radius, shadow);
    // Clear erases by coverage, so the black has no effect and the antialiased rim is partly kept.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(roundedRect(rect, radius), Qt::black);
    p.end();
    painter.drawImage(area.topLeft(), image);
    painter.restore();
}

namespace {

// Room around the shape in a tile: the shadow's reach and the focus ring.
QMargins panelMargins(const Panel& panel) {
    QMarginsF m = panel.shadow ? shadowMargins(*panel.shadow) : QMarginsF();
    // The ring runs 1.5 outside the shape with a pen 2 wide, so it ends 2.5 outside; 3 is the next
    // whole unit.
    if (panel.focusRing) m = QMarginsF(std::max(m.left(), 3.0), std::max(m.top(), 3.0), std::max(m.right(), 3.0),
                                       std::max(m.bottom(), 3.0));
    return {static_cast<int>(std::ceil(m.left())), static_cast<int>(std::ceil(m.top())),
            static_cast<int>(std::ceil(m.right())), static_cast<int>(std::ceil(m.bottom()))};
}

void paintPanelDirectly(QPainter& painter, const QRectF& shape, const Panel& panel) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (panel.shadow) paintShadow(painter, shape, panel.radius, *panel.shadow, panel.fill.alpha() == 255);
    fillRoundedRect(painter, shape, panel.radius, panel.fill, panel.border, panel.borderWidth);
    if (panel.focusRing) {
        painter.setPen(QPen(*panel.focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRect(shape.adjusted(-1.5, -1.5, 1.5, 1.5), panel.radius + 1.5));
    }
    painter.restore();
}

// Orders tiles by what changes their pixels. An absent shadow or ring compares as a default value,
// and the has_value flags keep it apart from a present one that equals it. A field added to Panel
// must go into the tuple too, or two looks would share a tile.
struct TileKey {
    Panel panel;
    qreal dpr;
    bool operator<(const TileKey& other) const {
        const auto tuple = [](const TileKey& k) {
            const Shadow s = k.panel.shadow.value_or(Shadow{});
            return std::tuple{k.panel.radius, k.panel.fill.rgba(), k.panel.border.rgba(), k.panel.borderWidth,
                              k.panel.shadow.has_value(), s.color.r, s.color.g, s.color.b, s.color.a, s.radius,
                              s.dx, s.dy, k.panel.focusRing.has_value(),
                              k.panel.focusRing ? k.panel.focusRing->rgba() : 0u, k.dpr};
        };
        return tuple(*this) < tuple(other);
    }
};

}  // namespace

void paintPanel(QPainter& painter, const QRectF& shape, const Panel& panel) {
    // The tile's shape: both corners plus a two-point uniform middle.
    const int corner = static_cast<int>(std::ceil(panel.radius));
    const int core = corner * 2 + 2;
    // Tiles are placed at whole coordinates, so a shape at a fraction is painted directly. A
    // radius of 7.5 gives corner 8 and core 18, the smallest side a tile can serve.
    const bool aligned = shape == QRectF(shape.toRect());
    if (!aligned || shape.width() < core || shape.height() < core) {
        paintPanelDirectly(painter, shape, panel);
        return;
    }
    const QMargins m = panelMargins(panel);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    static std::map<TileKey, QPixmap> tiles;
    const TileKey key{panel, dpr};
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        // Bounds the memory: with 257 tiles held, the next new look drops them all. The iterator
        // is set again below, so clearing leaves none in use.
        if (tiles.size() > 256) tiles.clear();
        const QSize size(core + m.left() + m.right(), core + m.top() + m.bottom());
        QPixmap tile(size * dpr);
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        paintPanelDirectly(p, QRectF(m.left(), m.top(), core, core), panel);
        p.end();
        it = tiles.emplace(key, tile).first;
    }
    // The corners come from the tile; edges and middle are stretched from
    // its uniform middle rows and columns.
    const QMargins slices(m.left() + corner, m.top() + corner, m.right() + corner, m.bottom() + corner);
    const QRect target = shape.toRect().marginsAdded(m);
    qDrawBorderPixmap(&painter, target, slices, it->second, QRect(QPoint(0, 0), it->second.deviceIndependentSize().toSize()),
                      slices, QTileRules(Qt::StretchTile));
}

// The offset moves room from one side to the other: radius 10 with dy 4 needs 6 above and 14
// below. An offset beyond the radius leaves 0 on the side it moves away from, not a negative
// margin.
QMarginsF shadowMargins(const Shadow& shadow) {
    const double r = shadow.radius;
    return {std::max(0.0, r - shadow.dx), std::max(0.0, r - shadow.dy), std::max(0.0, r + shadow.dx),
            std::max(0.0, r + shadow.dy)};
}

QImage tinted(const QImage& image, const QColor& color) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn keeps the image's alpha and takes the colour, whose own alpha is multiplied in.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

QImage shadowImage(const QImage& image, const QColor& color, int radius) {
    const int w = image.width() + 2 * radius;
    const int h = image.height() + 2 * radius;
    std::vector<float> alpha(static_cast<std::size_t>(w) * h, 0.0f);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) alpha[(y + radius) * w + x + radius] = qAlpha(line[x]) / 255.0f;
    }
    // Three box blurs in each direction approximate a Gaussian.
    const int box = std::max(1, radius / 2);
    std::vector<float> prefix;
    // Blurs rows or columns in place. The running sums of a line are complete before its values
    // are overwritten, and the difference of two sums gives a window's total at the same cost for
    // any radius.
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        prefix.assign(static_cast<std::size_t>(n) + 1, 0.0f);
        for (int l = 0; l < lines; ++l) {
            const auto index = [&](int i) { return horizontal ? l * w + i : i * w + l; };
            for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + alpha[index(i)];
            for (int i = 0; i < n; ++i) {
                const int lo = std::max(0, i - box);
                const int hi = std::min(n, i + box + 1);
                // Divided by the full window even at the edges, as if zeros lay outside the image.
                alpha[index(i)] = (prefix[hi] - prefix[lo]) / static_cast<float>(2 * box + 1);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Rounding in the sums can leave a value slightly outside 0 to 1, which could wrap
            // around when packed into a byte.
            const float a = std::clamp(alpha[y * w + x], 0.0f, 1.0f) * static_cast<float>(color.alphaF());
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), static_cast<int>(a * 255 + 0.5f)));
        }
    }
    return out;
}

}  // namespace dravik::DesignPainting

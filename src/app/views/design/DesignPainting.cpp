/*
 * Draws rounded shapes and soft shadows with QPainter paths and pixel loops. A rectangle's shadow
 * is stacked from faint translucent paths straight onto the painter, while an image's shadow is a
 * new image made by blurring its alpha. Shape painting goes through one path helper that limits
 * the corner radius. Painters passed in get their state back, input images stay as they were, and
 * nothing is kept between calls.
 */
#include "app/views/design/DesignPainting.h"

#include <QImage>
#include <QMarginsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/views/design/DesignContext.h"

namespace dravik::DesignPainting {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // Half the shorter side is the limit: a 40 by 20 rectangle asked for radius 16 gets 10, a full
    // pill. The clamp needs its upper bound to be at least 0, so width and height must not be
    // negative.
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
        // A pen straddles its path, so the path moves in by half the width to keep the stroke
        // inside rect. A border of 2 on radius 8 follows a path inset by 1 with radius 7, and its
        // outer edge meets the fill's.
        const double inset = borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, borderWidth));
        painter.drawPath(roundedRect(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    }
    painter.restore();
}

void paintShadow(QPainter& painter, const QRectF& rect, double radius, const Shadow& shadow) {
    if (shadow.color.a <= 0) return;
    const QRectF base = rect.translated(shadow.dx, shadow.dy);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(base.adjusted(-shadow.radius - 2, -shadow.radius - 2, shadow.radius + 2, shadow.radius + 2)
                        .united(rect));
    // With the shape cut out of the clip, no shadow shows through a translucent fill.
    painter.setClipPath(outside.subtracted(roundedRect(rect, radius)));
    painter.setPen(Qt::NoPen);
    // Nested shapes, each a little larger and equally faint: the opacity
    // builds up towards the shape and fades out over the blur radius, close
    // enough to a Gaussian at these sizes.
    const int steps = std::max(2, static_cast<int>(std::ceil(shadow.radius / 1.5)));
    QColor layer = DesignContext::toQColor(shadow.color);
    // Solves 1 - (1 - a)^steps = shadow alpha for a, so that the spot where all layers overlap
    // reaches the requested opacity. Alpha 0.5 with radius 6 gives 4 steps of about 0.16 each.
    layer.setAlphaF(static_cast<float>(1.0 - std::pow(1.0 - shadow.color.a, 1.0 / steps)));
    painter.setBrush(layer);
    for (int i = 0; i < steps; ++i) {
        // Sampled at the middle of each step: radius 6 in 4 steps grows by 0.75, 2.25, 3.75 and
        // 5.25. The corner radius grows by the same amount, which keeps the corners concentric.
        const double grow = shadow.radius * (static_cast<double>(i) + 0.5) / steps;
        painter.drawPath(roundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow));
    }
    painter.restore();
}

QMarginsF shadowMargins(const Shadow& shadow) {
    const double r = shadow.radius;
    // In the order left, top, right, bottom. An offset takes room from one side and adds it to the
    // other: radius 10 with dy 4 needs 6 above and 14 below. An offset beyond the radius leaves 0
    // on the far side.
    return {std::max(0.0, r - shadow.dx), std::max(0.0, r - shadow.dy), std::max(0.0, r + shadow.dx),
            std::max(0.0, r + shadow.dy)};
}

QImage tinted(const QImage& image, const QColor& color) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // SourceIn scales the new colour by the alpha already in the image, so soft edges survive
    // while the old colours go.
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
        // The cast relies on the conversion above, which gives 32-bit pixels with unpremultiplied
        // alpha.
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) alpha[(y + radius) * w + x + radius] = qAlpha(line[x]) / 255.0f;
    }
    // Three box blurs in each direction approximate a Gaussian.
    const int box = std::max(1, radius / 2);
    std::vector<float> prefix;
    // Blurs alpha in place along rows or columns. prefix[i] holds the sum of a line's first i
    // values, so each window costs one subtraction whatever its width, and the line can be
    // overwritten while it is being averaged.
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        prefix.assign(static_cast<std::size_t>(n) + 1, 0.0f);
        for (int l = 0; l < lines; ++l) {
            const auto index = [&](int i) { return horizontal ? l * w + i : i * w + l; };
            for (int i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + alpha[index(i)];
            for (int i = 0; i < n; ++i) {
                // The window is cut at the ends but still divided by its full width, so whatever
                // lies beyond the canvas counts as transparent. With box 3 the first pixel sums
                // four values and divides by 7.
                const int lo = std::max(0, i - box);
                const int hi = std::min(n, i + box + 1);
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
            const float a = std::clamp(alpha[y * w + x], 0.0f, 1.0f) * static_cast<float>(color.alphaF());
            // The output format is premultiplied, so the colour must be scaled by its alpha before
            // it is stored.
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), static_cast<int>(a * 255 + 0.5f)));
        }
    }
    return out;
}

}  // namespace dravik::DesignPainting

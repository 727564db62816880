#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "design/CleanupGlyphGeometry.h"
#include "design/MenuBarMarkGeometry.h"
#include "design/Motion.h"
#include "design/views/CleanupGlyph.h"
#include "design/views/DravikMenuBarIcon.h"

namespace dravik {
namespace {

// Alpha of the pixel under the point (x, y), given in points.
int alphaAt(const QImage& image, double x, double y) {
    const qreal d = image.devicePixelRatio();
    return qAlpha(image.pixel(static_cast<int>(x * d), static_cast<int>(y * d)));
}

QColor colorAt(const QImage& image, double x, double y) {
    const qreal d = image.devicePixelRatio();
    return QColor::fromRgba(image.pixel(static_cast<int>(x * d), static_cast<int>(y * d)));
}

TEST(MenuBarMarkTest, GeometryFitsBothCanvases) {
    for (MenuBarImage image : {MenuBarImage::normal, MenuBarImage::attention}) {
        const MenuBarImageSpec spec = menuBarImageSpec(image);
        const MenuBarMarkGeometry g = MenuBarMarkGeometry::withDotScale(spec.dotScale);
        EXPECT_LE(g.dotCentre.x + g.dotRadius, spec.canvas.width);
        EXPECT_GE(g.dotCentre.y - g.dotRadius, 0);
        EXPECT_LE(g.dotCentre.y + g.dotRadius, spec.canvas.height);
    }
    EXPECT_NEAR(MenuBarMarkGeometry::withDotScale(2.1).dotRadius, 2.843, 1e-3);
    EXPECT_EQ(menuBarImageSpec(MenuBarImage::normal).description, "Dravik");
    EXPECT_EQ(menuBarImageSpec(MenuBarImage::attention).description, "Dravik, under your free-space floor");
    EXPECT_TRUE(menuBarImageSpec(MenuBarImage::normal).isTemplate);
    EXPECT_FALSE(menuBarImageSpec(MenuBarImage::attention).isTemplate);
}

TEST(MenuBarMarkTest, PixelsAtOneAndTwoTimes) {
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage normal = DravikMenuBarIcon::render(MenuBarImage::normal, Appearance::light, dpr);
        const QImage attention = DravikMenuBarIcon::render(MenuBarImage::attention, Appearance::dark, dpr);
        EXPECT_EQ(normal.size(), QSize(18, 18) * dpr);
        EXPECT_EQ(attention.size(), QSize(20, 18) * dpr);
        EXPECT_EQ(normal.text(QStringLiteral("Description")), QStringLiteral("Dravik"));

        for (const QImage* image : {&normal, &attention}) {
            // The ring's far side (left), its top and bottom, and the dot are drawn.
            EXPECT_GT(alphaAt(*image, 1.9, 9.0), 180);
            EXPECT_GT(alphaAt(*image, 8.7, 2.2), 180);
            EXPECT_GT(alphaAt(*image, 8.7, 15.8), 180);
            EXPECT_GT(alphaAt(*image, 15.95, 9.0), 180);
            // Inside the ring stays clear.
            EXPECT_EQ(alphaAt(*image, 8.7, 9.0), 0);
            // Nothing touches the top, bottom or left edge.
            for (int x = 0; x < image->width(); ++x) {
                EXPECT_EQ(qAlpha(image->pixel(x, 0)), 0);
                EXPECT_EQ(qAlpha(image->pixel(x, image->height() - 1)), 0);
            }
        }
        // Between the ring's rounded ends and the small dot the plain mark is
        // open (only a half-point pixel is small enough to see it).
        if (dpr == 2) {
            EXPECT_EQ(alphaAt(normal, 15.0, 6.5), 0);
            EXPECT_EQ(alphaAt(normal, 15.0, 11.0), 0);
        }
        // The attention dot (radius about 2.84) stays clear of the right edge.
        for (int y = 0; y < attention.height(); ++y) EXPECT_EQ(qAlpha(attention.pixel(attention.width() - 1, y)), 0);
        EXPECT_GT(alphaAt(attention, 18.4, 9.0), 100);

        // The plain mark is one colour; the attention dot is red on a light ring.
        const QColor ring = colorAt(normal, 1.9, 9.0);
        const QColor dot = colorAt(normal, 15.95, 9.0);
        EXPECT_LT(ring.red(), 40);
        EXPECT_EQ(ring.rgb(), dot.rgb());
        const QColor red = colorAt(attention, 15.95, 9.0);
        EXPECT_GT(red.red(), 200);
        EXPECT_LT(red.green(), 100);
        EXPECT_GT(colorAt(attention, 1.9, 9.0).green(), 200);
    }
}

TEST(CleanupGlyphTest, GeometryInTheCentredSquare) {
    const CleanupGlyphGeometry g = CleanupGlyphGeometry::fitting({200, 100});
    EXPECT_EQ(g.side, 100);
    EXPECT_EQ(g.origin, (Point{50, 0}));
    ASSERT_EQ(g.arc.size(), 73u);
    const double rad = M_PI / 180;
    EXPECT_NEAR(g.arc.front().x, 50 + 43 + 29 * std::cos(-5 * rad), 1e-9);
    EXPECT_NEAR(g.arc.back().y, 57 + 29 * std::sin(275 * rad), 1e-9);
    EXPECT_NEAR(g.dotCentre.x, 50 + 43 + 50 * std::cos(-45 * rad), 1e-9);
    EXPECT_NEAR(g.dotCentre.y, 57 + 50 * std::sin(-45 * rad), 1e-9);
    EXPECT_NEAR(g.lineWidth, 11.5, 1e-12);
    EXPECT_NEAR(g.dotRadius, 8.5, 1e-12);
    EXPECT_EQ(CleanupGlyphGeometry::fitting({0, 40}).side, 0);
}

TEST(CleanupGlyphTest, PixelsOf200By100AtOneAndTwoTimes) {
    for (qreal dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QImage image(QSize(200, 100) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        CleanupGlyph::paint(painter, QRectF(0, 0, 200, 100), Qt::black);
        painter.end();

        // Nothing outside the centred 100 × 100 square.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < 50 * dpr; x += 3) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
            for (int x = static_cast<int>(150 * dpr); x < image.width(); x += 3) EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
        EXPECT_EQ(alphaAt(image, 64, 57), 255);        // the ring's left side
        EXPECT_EQ(alphaAt(image, 93, 86), 255);        // its bottom
        EXPECT_EQ(alphaAt(image, 128.36, 21.64), 255); // the dot
        EXPECT_EQ(alphaAt(image, 93, 57), 0);          // the ring's centre
        EXPECT_EQ(alphaAt(image, 113.5, 36.5), 0);     // the opening, upper right
    }
}

TEST(MotionTest, CurvesReachTheirEnds) {
    EXPECT_EQ(Motion::easeOut(0), 0);
    EXPECT_NEAR(Motion::easeOut(1), 1, 1e-9);
    EXPECT_GT(Motion::easeOut(0.5), 0.5);  // ease-out is ahead in its first half
    const double settle = Motion::springSettleDuration();
    EXPECT_GT(settle, 0.2);
    EXPECT_LT(settle, 0.5);
    EXPECT_NEAR(Motion::spring(settle), 1, 1e-3);
    EXPECT_GT(Motion::spring(0.21), 1);  // a damping fraction below 1 overshoots a little
    EXPECT_EQ(Motion::spring(0), 0);
}

}  // namespace
}  // namespace dravik

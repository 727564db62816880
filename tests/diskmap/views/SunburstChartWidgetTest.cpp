/*
 * Checks the ring chart through its pixels, hit testing, shared hover state, centre button and
 * render count, using small layouts whose angles can be worked out by hand. Ring images come from
 * a worker pool and are handed over through an executor that the test runs itself, so a new
 * picture is in place only after landRings(); hit testing follows the layout and doesn't wait for
 * it. The scanning sweep takes its angle from a manual clock, which makes it exact.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "../MapFixtures.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "design/views/DesignContext.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/SunburstLayout.h"
#include "diskmap/views/DiskSunburstChart.h"
#include "qt/QtTestSupport.h"

namespace dravik {
namespace {

using test::folder;

// Angles in the tests are written as offsets from this one. Widget coordinates grow downwards, so
// a positive offset turns clockwise.
constexpr double kTop = SunburstLayout::startRadians;
constexpr int kSide = 400;

// /a a quarter turn (five children, the last two slivers), /b the rest;
// /b/x holds a run of slivers at depth 2.
SunburstLayoutSnapshot sampleLayout(std::int64_t aSize = 250) {
    // The sizes add up: six slivers of 4 and one folder of 176 make the 200 of /b/x, and 200 + 400
    // + 150 make the 750 of /b. With the default `aSize` the root holds 1000, so /a covers
    // 250/1000, a quarter turn, and each sliver 4/1000, about 1.4 degrees.
    std::vector<DiskMapNode> bx;
    for (int i = 0; i < 6; ++i) bx.push_back(folder("/b/x/s" + std::to_string(i), 4));
    bx.push_back(folder("/b/x/big", 176));
    return SunburstLayoutSnapshot(
        folder("/", aSize + 750,
               {folder("/a", aSize,
                       {folder("/a/1", aSize / 2), folder("/a/2", aSize / 4), folder("/a/3", aSize / 8),
                        folder("/a/4", 1), folder("/a/5", 1)}),
                folder("/b", 750, {folder("/b/x", 200, std::move(bx)), folder("/b/y", 400), folder("/b/z", 150)})}),
        5);
}

// A larger map for the screenshots: ten top folders of falling sizes, each
// with a few subfolders and a tail of small files.
SunburstLayoutSnapshot screenshotLayout() {
    std::vector<DiskMapNode> top;
    const char* names[] = {"Library", "Movies", "Projects", "Music", "Pictures", "Downloads", "Documents",
                           "Applications", "Desktop", "Public"};
    for (int i = 0; i < 10; ++i) {
        const std::string path = std::string("/Users/me/") + names[i];
        std::vector<DiskMapNode> children;
        std::int64_t size = 0;
        for (int j = 0; j < 4; ++j) {
            std::vector<DiskMapNode> grand;
            std::int64_t sub = 0;
            for (int k = 0; k < 3 + j; ++k) {
                // Sizes fall with both the file and the top folder: the first folder gets 900, 450
                // and 300 MB, the second half of each. The number of large files grows with `j`
                // from 3 to 6.
                const std::int64_t bytes = std::int64_t{900'000'000} / (k + 1) / (i + 1);
                grand.push_back(folder(path + "/f" + std::to_string(j) + "/g" + std::to_string(k), bytes));
                sub += bytes;
            }
            for (int k = 0; k < 30; ++k) {
                // Thirty equal files form the tail, 3 MB each in the first top folder and 300 KB
                // each in the last.
                grand.push_back(folder(path + "/f" + std::to_string(j) + "/small" + std::to_string(k), 3'000'000 / (i + 1)));
                sub += 3'000'000 / (i + 1);
            }
            // `sub` is summed from the very numbers given to the children, so a folder is exactly
            // as large as its content and its ring segment is filled. The first subfolder of
            // Library gets 1650 + 90 = 1740 MB.
            children.push_back(folder(path + "/f" + std::to_string(j), sub, std::move(grand)));
            size += sub;
        }
        top.push_back(folder(path, size, std::move(children)));
    }
    std::int64_t total = 0;
    for (const auto& n : top) total += n.size;
    return SunburstLayoutSnapshot(folder("/Users/me", total, std::move(top)), 5);
}

// The chart refers to the hover state and the pool held here. Each test keeps its chart in a local
// variable, so the chart goes before the things it refers to.
class SunburstChartWidget : public ::testing::Test {
protected:
    test::DesignScope design;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    WorkerPool pool{2};
    // Owned outside the chart, so a test can read what the chart wrote and can also write to it,
    // as another view would.
    DiskMapHoverState hover;
    std::vector<std::string> opened;
    int wentBack = 0;

    std::unique_ptr<DiskSunburstChart> makeChart(SunburstLayoutSnapshot layout, bool withParent = false) {
        auto chart = std::make_unique<DiskSunburstChart>(hover, DiskSunburstChart::Services{&pool, executor, clock});
        // The inputs go in before the chart is sized and shown. The rings are landed last, so a
        // test starts with a picture that fits its layout and size.
        chart->setInputs(inputs(std::move(layout), withParent));
        chart->resize(kSide, kSide);
        chart->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
        landRings(*chart);
        return chart;
    }

    DiskSunburstChartInputs inputs(SunburstLayoutSnapshot layout, bool withParent = false) {
        DiskSunburstChartInputs in;
        in.layout = std::move(layout);
        // Without a parent the centre button has nowhere to go back to, and the tests use this
        // flag to switch between both states.
        if (withParent) in.parent = folder("/Users", 9'000);
        in.open = [this](const DiskMapNode& n) { opened.push_back(n.id); };
        in.goBack = [this] { ++wentBack; };
        return in;
    }

    // Runs the main thread's queue until the rings for the current inputs landed.
    void landRings(DiskSunburstChart& chart) {
        // The events come first in a round, since a resize or theme change may still have to
        // request its render. Then the finished image is awaited and delivered on this thread.
        // With 100 waits of at most 100 ms each, a render that never lands fails after about ten
        // seconds.
        for (int i = 0; i < 100 && !chart.rings().isCurrent(); ++i) {
            QCoreApplication::processEvents();
            if (executor->waitForJob(std::chrono::milliseconds(100))) executor->runPending();
        }
        ASSERT_TRUE(chart.rings().isCurrent());
        QCoreApplication::processEvents();
    }

    // A point of the chart square at `angle` and ring-relative radius `radius`.
    static QPoint at(double angle, double radius) {
        // A radius of 1 reaches the edge of the square, 200 pixels from the centre. With 0.3 at an
        // eighth of a turn past the top, r is 60 and the point is (242, 158). The size is always
        // `kSide`, also after a test has resized the chart.
        const double r = radius * kSide / 2;
        return QPoint(static_cast<int>(std::lround(kSide / 2 + r * std::cos(angle))),
                      static_cast<int>(std::lround(kSide / 2 + r * std::sin(angle))));
    }

    static QImage rendered(QWidget& widget) {
        // A fresh QImage has a device pixel ratio of 1, so a point from at() can be used directly
        // as a pixel position.
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        widget.render(&image);
        return image;
    }

    static void screenshot(QWidget& widget, const std::string& name) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        // The ground is the canvas colour of the current appearance, so that parts the chart
        // leaves unpainted fit the light and the dark picture.
        image.fill(DesignContext::shared().color(TXColor::canvas));
        widget.render(&image);
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png")));
    }
};

TEST_F(SunburstChartWidget, RingsStartAtTheTopAndRunClockwise) {
    const auto layout = sampleLayout();
    auto chart = makeChart(layout);
    const QImage image = rendered(*chart);
    // The rings fill the space between 0.23 and 0.95 of the half side. Half a ring's width past
    // 0.23 is the middle of the innermost ring, away from its borders; with three rings that is
    // 0.23 + 0.12 = 0.35.
    const double ring0 = 0.23 + (0.95 - 0.23) / layout.ringCount() / 2;
    auto hueAt = [&](double angle) { return image.pixelColor(at(angle, ring0)).hueF(); };
    auto paletteHue = [&](const char* id) {
        return DesignContext::toQColor(DiskMapPalette::color(layout.segmentsByID().at(id), false)).hueF();
    };
    // Halfway along /a, the first quarter turn from the top, clockwise: upper right.
    EXPECT_NEAR(hueAt(kTop + std::numbers::pi / 4), paletteHue("usage:///a"), 0.03);
    // The mirror image, upper left, lies in /b.
    EXPECT_NEAR(hueAt(kTop - std::numbers::pi / 4), paletteHue("usage:///b"), 0.03);
    // Guards the two checks above: if both folders had nearly the same hue, rings running the
    // wrong way round would pass as well.
    EXPECT_GT(std::abs(paletteHue("usage:///a") - paletteHue("usage:///b")), 0.2);
}

TEST_F(SunburstChartWidget, HoverSetsTheSharedNodeShowsThePopoverAndLeavingClearsBoth) {
    const auto layout = sampleLayout();
    auto chart = makeChart(layout, true);
    // Radius 0.3 lies just outside the hole, which ends at 0.23, and so in the innermost ring.
    const QPoint onA = at(kTop + std::numbers::pi / 4, 0.3);
    QTest::mouseMove(chart.get(), onA);
    QCoreApplication::processEvents();
    EXPECT_EQ(hover.nodeID().value(), "usage:///a");
    ASSERT_TRUE(chart->popover());
    EXPECT_EQ(chart->popover()->name, "a");
    EXPECT_EQ(chart->centreDisc().name, "a");
    // While a segment is hovered the disc describes that segment, so the back arrow goes although
    // there is a parent. It returns once the pointer has left.
    EXPECT_FALSE(chart->centreDisc().showsArrow);

    QTest::mouseMove(chart.get(), QPoint(kSide / 2, kSide / 2));  // the hole
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    EXPECT_FALSE(chart->popover());

    QTest::mouseMove(chart.get(), onA);
    // The event is sent by hand, as there is no neighbouring widget for the pointer to enter.
    // sendEvent() delivers it at once and doesn't take ownership, so it may live on the stack.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart.get(), &leave);
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    EXPECT_FALSE(chart->popover());
    EXPECT_TRUE(chart->centreDisc().showsArrow);

    // A browser row hovering a node of another layout lights nothing here.
    hover.set("usage:///elsewhere");
    // The shared state keeps the foreign ID; the chart just finds no segment for it and the disc
    // falls back to the root.
    EXPECT_EQ(chart->hoveredNode(), nullptr);
    EXPECT_EQ(chart->centreDisc().name, "/");
}

TEST_F(SunburstChartWidget, ResetsAndNewRingsUnderARestingPointer) {
    auto chart = makeChart(sampleLayout(), true);
    // 0.3 radians are about 17 degrees past the top, well inside the 90 degrees of /a.
    const QPoint onA = at(kTop + 0.3, 0.3);
    QTest::mouseMove(chart.get(), onA);
    ASSERT_EQ(hover.nodeID().value(), "usage:///a");

    // A rescan that shrinks /a to a sliver: the pointer now rests over /b.
    chart->setInputs(inputs(sampleLayout(10), true));
    // Now /a has 10 of 760, about 4.7 degrees, so the same 17 degrees fall into /b. Neither a
    // mouse event nor landRings() is needed: the new inputs alone make the chart look again under
    // the resting pointer.
    EXPECT_EQ(hover.nodeID().value(), "usage:///b");
    ASSERT_TRUE(chart->popover());
    EXPECT_EQ(chart->popover()->name, "b");

    // Another root clears at once.
    chart->setInputs(inputs(SunburstLayoutSnapshot(folder("/b", 750, {folder("/b/y", 400)}), 5), true));
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    // The pointer's position is forgotten too, otherwise the next inputs would bring back a hover
    // without any mouse movement.
    EXPECT_FALSE(chart->pointerLocation());

    chart->setInputs(inputs(sampleLayout(), true));
    // A point in the corner, outside the rings, comes first so that the return to /a is a real
    // change of position.
    QTest::mouseMove(chart.get(), QPoint(1, 1));
    QTest::mouseMove(chart.get(), onA);
    ASSERT_TRUE(hover.nodeID().value());
    chart->resize(kSide - 40, kSide - 40);
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    // at() still reckons with 400 pixels and gives (218, 143). From the centre of the 360-pixel
    // chart that is 38 right and 37 up, radius 0.29 and about 46 degrees, which is still /a in the
    // innermost ring.
    QTest::mouseMove(chart.get(), at(kTop + 0.3, 0.3));
    chart->hide();
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
}

TEST_F(SunburstChartWidget, ClicksOpenSegmentsAlsoSliversAndTheDiscGoesBack) {
    const auto layout = sampleLayout();
    auto chart = makeChart(layout, true);
    QTest::mouseClick(chart.get(), Qt::LeftButton, {}, at(kTop + 0.3, 0.3));
    // A sliver of /b/x at depth 2, too narrow to be painted on its own.
    const auto& sliver = layout.segmentsByID().at("usage:///b/x/s2");
    // Depth counts from 0, so the middle of the third ring is two and a half ring widths past the
    // hole.
    const double ring2 = 0.23 + (0.95 - 0.23) / layout.ringCount() * 2.5;
    // The click aims at the middle of the sliver's angle. With three rings the radius is 166
    // pixels and 4/1000 of a turn is about 4 pixels wide there, enough for at() to round to whole
    // pixels and still hit it.
    QTest::mouseClick(chart.get(), Qt::LeftButton, {}, at((sliver.startRadians + sliver.endRadians) / 2, ring2));
    QTest::mouseClick(chart.get(), Qt::LeftButton, {}, QPoint(2, 2));  // outside the rings
    EXPECT_EQ(opened, (std::vector<std::string>{"usage:///a", "usage:///b/x/s2"}));

    auto* disc = chart->centreButton();
    EXPECT_EQ(disc->toolTip(), "Back to Users");
    // The position is relative to the button, not to the chart.
    QTest::mouseClick(disc, Qt::LeftButton, {}, QPoint(disc->width() / 2, disc->height() / 2));
    EXPECT_EQ(wentBack, 1);
    EXPECT_EQ(test::a11y(disc).role, QAccessible::Button);
    EXPECT_EQ(test::a11y(disc).name, "Back to Users");

    chart->setInputs(inputs(layout, false));
    // The same button stays in place without a parent, but lets the mouse through, is hidden from
    // accessibility and shows only the root's name.
    EXPECT_TRUE(disc->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(test::a11y(disc).state.invisible);
    EXPECT_EQ(disc->toolTip(), "/");
    EXPECT_EQ(wentBack, 1);
}

TEST_F(SunburstChartWidget, AccessibilityReadsLabelValueAndHint) {
    auto chart = makeChart(sampleLayout(), true);
    auto in = inputs(sampleLayout(), true);
    in.isScanning = true;
    chart->setInputs(std::move(in));
    // Qt keeps this interface in its own cache, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Storage map for /");
    // The 1 KB is the root's size, 250 + 750 = 1000 bytes, counted in decimal units.
    EXPECT_EQ(a->text(QAccessible::Value), "Mapping folders, 1 KB across 14 mapped areas");
    EXPECT_EQ(a->text(QAccessible::Description),
              "Activate the center button to return to Users. Switch to List to browse all matched files.");
}

TEST_F(SunburstChartWidget, RingsRenderOnlyWhenTheirKeyChanges) {
    auto chart = makeChart(sampleLayout(), false);
    // makeChart() has already landed the rings, so the renders for the first inputs and the final
    // size are part of this number.
    const int first = chart->rings().renderCount();
    // A rebuilt layout of the same map, hover and a new parent: no render.
    chart->setInputs(inputs(sampleLayout(), true));
    hover.set("usage:///a");
    chart->repaint();
    EXPECT_EQ(chart->rings().renderCount(), first);

    design.setAppearance(AppearancePreference::dark);
    QCoreApplication::processEvents();
    // A render counts when it is requested. Its image hasn't been delivered yet, which is why the
    // next line can still take the light one for comparison.
    EXPECT_EQ(chart->rings().renderCount(), first + 1);
    const QImage light = chart->rings().image();
    landRings(*chart);
    EXPECT_NE(chart->rings().image(), light);
    EXPECT_TRUE(chart->rings().imageKey()->darkAppearance);
}

TEST_F(SunburstChartWidget, StaleAndOrphanedRendersAreDropped) {
    auto chart = makeChart(sampleLayout(), false);
    // Two requests in flight: only the last one's image may land.
    chart->setInputs(inputs(sampleLayout(100), false));
    chart->setInputs(inputs(sampleLayout(300), false));
    landRings(*chart);
    // A signature depends on the content of a layout, so one built anew with the same sizes can be
    // compared with the one that was rendered.
    EXPECT_EQ(chart->rings().imageKey()->signature, sampleLayout(300).signature());

    // The chart goes before its render comes back.
    chart->setInputs(inputs(sampleLayout(500), false));
    chart.reset();
    // The worker goes on without the chart and still posts its result. The executor belongs to the
    // fixture, so the job can be run here and has to cope with the chart being gone.
    ASSERT_TRUE(executor->waitForJob());
    EXPECT_GE(executor->runPending(), 1);
}

TEST_F(SunburstChartWidget, ZeroSizeChartPaintsAndHitsNothing) {
    auto chart = makeChart(sampleLayout(), false);
    chart->resize(0, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(chart->side(), 0);
    // Called directly, because a widget without any area has no point to which a mouse move could
    // be sent. The centre is also (0, 0) here, so neither an angle nor a ring may come out of it.
    chart->updatePointer(QPointF(0, 0));
    EXPECT_EQ(hover.nodeID().value(), std::nullopt);
    EXPECT_FALSE(chart->popover());
    chart->repaint();
}

TEST_F(SunburstChartWidget, SweepFollowsTheClockAndRestsUnderReduceMotion) {
    design.accessibility->set({.reduceMotion = false});
    auto chart = makeChart(sampleLayout(), false);
    auto in = inputs(sampleLayout(), false);
    in.isScanning = true;
    // One turn takes 3.6 seconds, so 360 seconds are exactly 100 turns and the sweep is back at
    // angle 0. The 0.9 seconds added below are a quarter turn.
    clock->setNow(Date::sinceReferenceDate(3.6 * 100));
    chart->setInputs(in);
    EXPECT_TRUE(chart->sweep().isTicking());
    // std::remainder folds whole turns away into the range from -pi to pi, so an angle just below
    // a full turn also counts as near 0.
    EXPECT_NEAR(std::remainder(chart->sweep().angle(), 2 * std::numbers::pi), 0, 1e-9);
    clock->setNow(Date::sinceReferenceDate(3.6 * 100 + 0.9));
    EXPECT_NEAR(std::remainder(chart->sweep().angle(), 2 * std::numbers::pi), std::numbers::pi / 2, 1e-9);
    EXPECT_TRUE(test::waitUntil([&] { return chart->sweep().opacity() == 1; }));

    design.accessibility->set({.reduceMotion = true});
    QCoreApplication::processEvents();
    EXPECT_FALSE(chart->sweep().isTicking());
    // A fixed resting angle: the clock still stands at a quarter turn, which would give 90 degrees
    // if it were read.
    EXPECT_NEAR(chart->sweep().angle(), 43.2 * std::numbers::pi / 180, 1e-12);
    EXPECT_TRUE(chart->sweep().isVisible());
    in.isScanning = false;
    chart->setInputs(in);
    EXPECT_FALSE(chart->sweep().isVisible());
}

TEST_F(SunburstChartWidget, ALongFolderNameStaysInsideTheDiscAndIsWholeInItsTooltip) {
    // There is no space at which the name could be broken into lines, so wrapping between words
    // can't make it fit.
    const std::string name = "a_folder_name_far_too_long_for_any_disc_without_a_single_space";
    auto chart = makeChart(SunburstLayoutSnapshot(folder("/Users/" + name, 500, {folder("/Users/" + name + "/x", 500)}), 5),
                           true);
    chart->resize(360, 360);
    landRings(*chart);
    SunburstCentreButton* disc = chart->centreButton();
    // The name is kept whole in the data; whatever is shortened is shortened only when the disc is
    // drawn.
    ASSERT_EQ(chart->centreDisc().name, name);
    // The disc alone, on a plain ground: every pixel of its text lies inside the circle.
    QImage image(disc->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. The ground stays fully transparent, so
    // any pixel with alpha was painted by the disc.
    disc->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // Half a pixel is added to measure from pixel centres, and one pixel of slack beyond the
    // radius allows for smoothed edges. The assertion ends the test at the first stray pixel
    // instead of reporting thousands.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > image.width() / 2.0 + 1) {
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "painted outside the disc at " << x << "," << y;
            }
    EXPECT_TRUE(disc->toolTip().contains(QString::fromStdString(name))) << disc->toolTip().toStdString();
    EXPECT_TRUE(test::a11y(disc).name.contains(QString::fromStdString(name)));
    screenshot(*chart, "sunburst-long-name");
}

TEST_F(SunburstChartWidget, Screenshots) {
    const auto layout = screenshotLayout();
    auto chart = makeChart(layout, true);
    chart->resize(528, 528);
    landRings(*chart);
    screenshot(*chart, "sunburst-light");

    // From the centre at (264, 264) this is 120 right and 110 up, a radius of about 0.62 and so in
    // the middle of the rings.
    QTest::mouseMove(chart.get(), QPoint(264 + 120, 264 - 110));
    ASSERT_TRUE(chart->popover());
    screenshot(*chart, "sunburst-hover");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart.get(), &leave);

    auto in = inputs(layout, true);
    in.isScanning = true;
    // Half a second into a turn of 3.6 seconds puts the sweep at 50 degrees, the same in each run.
    clock->setNow(Date::sinceReferenceDate(3.6 * 100 + 0.5));
    chart->setInputs(in);
    screenshot(*chart, "sunburst-scanning");

    in.isScanning = false;
    chart->setInputs(in);
    design.setAppearance(AppearancePreference::dark);
    // landRings() looks at isCurrent() before it processes any events, so the theme change has to
    // be delivered first.
    QCoreApplication::processEvents();
    landRings(*chart);
    screenshot(*chart, "sunburst-dark");
}

}  // namespace
}  // namespace dravik

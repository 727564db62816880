/*
 * Drives the timeline chart, scrub bar and section as real Qt widgets with synthetic mouse, key
 * and accessibility input, and checks what they write back. ChartFixture holds a chart alone and
 * records its writes. Page plays the owner of a whole section: a selection reported by the section
 * is stored and handed back as fresh inputs, so a test sees the full round trip. The last test
 * saves pictures of the section in several states.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "PointerEvents.h"
#include "QtTestSupport.h"
#include "StoryFixtures.h"
#include "design/views/SegmentButton.h"
#include "design/views/SegmentedControlBase.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikLinkButton.h"
#include "storage/StoryTimelineRange.h"
#include "storage/views/StorageStoryTimelineChart.h"
#include "storage/views/StoryScrubBar.h"
#include "storage/views/StoryStepButton.h"
#include "storage/views/StoryTimelineSection.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::point;
using Write = std::optional<std::string>;

constexpr double kDay = 86'400;

// Daily readings p0…p(n−1), one a day, each a gigabyte more used.
std::vector<StorageStoryCheckpoint> daily(int count, double start = 0) {
    // start shifts the whole series in seconds, so a negative value lets it end at the story's
    // start instead of beginning there.
    std::vector<StorageStoryCheckpoint> out;
    for (int i = 0; i < count; ++i)
        out.push_back(point("p" + std::to_string(i), start + i * kDay, 400 * kGB + i * kGB));
    return out;
}

void mouse(QWidget* widget, QEvent::Type type, double x, Qt::MouseButtons buttons) {
    const QPointF at(x, widget->height() / 2.0);
    // Qt reports no single button for a move; buttons held during a drag are passed in buttons
    // instead. A release accordingly names the left button while buttons is already empty.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the event can live on the stack and the caller can check the
    // effect on its next line.
    QApplication::sendEvent(widget, &event);
}

bool key(QWidget* widget, int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    // QWidget's default handler ignores a key press, so true means that the widget took the key
    // itself.
    return event.isAccepted();
}

// A chart 418 points wide: five daily points sit at x = 9, 109, …, 409.
struct ChartFixture {
    // Declared before the chart, so it exists before the callback can run and is destroyed after
    // the chart. The callback keeps this, so a fixture must not be copied or moved.
    std::vector<Write> writes;
    StorageStoryTimelineChart chart{StoryTimelineChartPresentation(daily(5), {}, {}, std::nullopt),
                                    [this](const Write& id) { writes.push_back(id); }};
    // 418 less two insets of 9 leaves 400, which the four gaps divide into steps of 100.
    ChartFixture() { chart.resize(418, 168); }
};

TEST(StoryTimelineWidget, ClickAndDragSelectTheNearestPoint) {
    test::DesignScope design;
    ChartFixture f;
    ASSERT_EQ(f.chart.coordinates()[1].x, 109);

    // 140 is nearest to p1 at 109, and 290 to p3 at 309. The drag jumps over p2, and a point that
    // was passed between two moves is not written.
    mouse(&f.chart, QEvent::MouseButtonPress, 140, Qt::LeftButton);
    mouse(&f.chart, QEvent::MouseMove, 290, Qt::LeftButton);
    mouse(&f.chart, QEvent::MouseMove, 300, Qt::LeftButton);  // still p3: nothing written
    mouse(&f.chart, QEvent::MouseMove, 500, Qt::LeftButton);  // past the end: the newest is now
    mouse(&f.chart, QEvent::MouseButtonRelease, 500, Qt::NoButton);
    mouse(&f.chart, QEvent::MouseButtonPress, 420, Qt::LeftButton);  // now again: nothing written
    EXPECT_EQ(f.writes, (std::vector<Write>{"p1", "p3", std::nullopt}));
    // The fixture's callback only records, so the chart has updated its own selection along the
    // way.
    EXPECT_EQ(f.chart.presentation().selectedID(), std::nullopt);
}

TEST(StoryTimelineWidget, PointerHoversTheNearestPointUntilItLeaves) {
    test::DesignScope design;
    ChartFixture f;
    mouse(&f.chart, QEvent::MouseMove, 200, Qt::NoButton);
    // 200 lies nearest to 209, the place of p2. Hovering alone must not select anything.
    EXPECT_EQ(f.chart.hoverIndex(), 2u);
    EXPECT_TRUE(f.writes.empty());
    EXPECT_TRUE(f.chart.presentation().showsHover(f.chart.hoverIndex()));
    mouse(&f.chart, QEvent::MouseMove, 400, Qt::NoButton);  // the selected newest: no hover drawn
    // The index is still tracked over the selected point; only the drawing of the hover is
    // suppressed.
    EXPECT_EQ(f.chart.hoverIndex(), 4u);
    EXPECT_FALSE(f.chart.presentation().showsHover(f.chart.hoverIndex()));
    test::leave(&f.chart);
    EXPECT_EQ(f.chart.hoverIndex(), std::nullopt);
}

TEST(StoryTimelineWidget, ArrowKeysStepAndAreConsumed) {
    test::DesignScope design(AppearancePreference::light, {.reduceMotion = false});
    ChartFixture f;
    f.chart.show();
    // Starting from the newest, p4, the keys go to p3, p2, p3 and then p4, which is written as a
    // cleared selection.
    EXPECT_TRUE(key(&f.chart, Qt::Key_Left));
    EXPECT_TRUE(key(&f.chart, Qt::Key_Left));
    EXPECT_TRUE(key(&f.chart, Qt::Key_Right));
    EXPECT_TRUE(key(&f.chart, Qt::Key_Right));
    EXPECT_TRUE(key(&f.chart, Qt::Key_Right));  // at now: handled, nothing written
    // An arrow the chart has no use for is left unaccepted, so a parent widget can still handle
    // it.
    EXPECT_FALSE(key(&f.chart, Qt::Key_Up));
    EXPECT_EQ(f.writes, (std::vector<Write>{"p3", "p2", "p3", std::nullopt}));
    EXPECT_EQ(f.chart.focusPolicy(), Qt::StrongFocus);
}

TEST(StoryTimelineWidget, OneAdjustableAccessibleElement) {
    test::DesignScope design;
    ChartFixture f;
    const auto read = test::a11y(&f.chart);
    EXPECT_EQ(read.name, "Storage timeline");
    // No children, so assistive technology meets a single element whose value carries the whole
    // summary.
    EXPECT_EQ(read.childCount, 0);
    EXPECT_EQ(read.value.toStdString(), f.chart.presentation().accessibilitySummary());
    EXPECT_TRUE(read.value.endsWith("point 5 of 5"));

    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&f.chart);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // Decrease moves to an older point and increase to a newer one: from p4 to p3, p2 and back to
    // p3, which reads as point 4 of 5.
    iface->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    iface->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    iface->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(f.writes, (std::vector<Write>{"p3", "p2", "p3"}));
    EXPECT_TRUE(iface->text(QAccessible::Value).endsWith("point 4 of 5"));
}

TEST(StoryTimelineWidget, EmptyNarrowAndCrowdedChartsPaint) {
    test::DesignScope design;
    struct Case {
        std::vector<StorageStoryCheckpoint> points;
        int width;
    };
    std::vector<StorageStoryCheckpoint> many;
    for (int i = 0; i < 10'000; ++i) many.push_back(point("m" + std::to_string(i), i * 60.0, 400 * kGB + (i % 9) * kGB));
    // The width of 12 is less than the two insets of 9 together, and the first case has no points
    // at all.
    const Case cases[] = {{{}, 300}, {daily(1), 300}, {daily(3), 140}, {daily(3), 12}, {many, 600}};
    for (const auto& c : cases) {
        StorageStoryTimelineChart chart(StoryTimelineChartPresentation(c.points, {}, {}, std::nullopt));
        chart.resize(c.width, 168);
        // Sent before painting so that the hover state is in place when the chart is drawn, even
        // with no point to hover.
        mouse(&chart, QEvent::MouseMove, 1, Qt::NoButton);
        EXPECT_FALSE(chart.grab().isNull());
        // Coordinates keep one place per point however crowded the chart is; thinning must not
        // reach this list, because indices into it name points.
        EXPECT_EQ(chart.coordinates().size(), c.points.size());
    }
}

// The page's side of the section: the stored checkpoints, the range and the
// selection, handed to the section again after every change.
struct Page {
    explicit Page(std::vector<StorageStoryCheckpoint> all, StoryTimelineRange shown = StoryTimelineRange::week,
                  Write selection = std::nullopt)
        : checkpoints(std::move(all)), range(shown), selectedPointID(std::move(selection)) {}

    std::vector<StorageStoryCheckpoint> checkpoints;
    StoryTimelineRange range;
    Write selectedPointID;
    std::optional<StorageStoryComparison> comparison;
    std::optional<DiskRunway> runway;
    std::vector<std::string> log;
    // Null until open() is called, so a comparison or runway has to be set before that to appear
    // at first. Being the last member it is destroyed first, while the fields its callbacks use
    // still exist.
    std::unique_ptr<StoryTimelineSection> section;

    StoryTimelineSectionInputs inputs() const {
        StoryTimelineSectionInputs in;
        in.analysis = StorageStoryAnalysis(checkpoints);
        // Only the points inside the range are shown, while the offered ranges below come from
        // every stored checkpoint; otherwise a short range would hide the longer ones.
        in.points = StoryTimelineRanges::points(range, checkpoints);
        in.selectedPointID = selectedPointID;
        // A selection outside the visible range falls back to the newest point. The range must
        // hold at least one point for back() to be valid.
        in.selected = in.points.back();
        for (const auto& p : in.points)
            if (selectedPointID && p.id == *selectedPointID) in.selected = p;
        in.comparison = comparison;
        in.ranges = StoryTimelineRanges::offered(checkpoints);
        in.range = range;
        in.runway = runway;
        return in;
    }

    void open(int width = 620) {
        section = std::make_unique<StoryTimelineSection>(
            inputs(), StoryTimelineSection::Actions{[this](StoryTimelineRange r) {
                                                        log.push_back("range " + std::string(StoryTimelineRanges::title(r)));
                                                        // Only stored here. The section follows a range
                                                        // choice with a selection write, and that callback
                                                        // hands over inputs with both changes.
                                                        range = r;
                                                    },
                                                    [this](const Write& id) {
                                                        log.push_back("select " + id.value_or("now"));
                                                        selectedPointID = id;
                                                        // Runs while the section is still inside its own
                                                        // callback, so setInputs has to cope with being
                                                        // called from there.
                                                        section->setInputs(inputs());
                                                    }});
        section->resize(width, section->sizeHint().height());
        section->show();
        // Applies the layout now, so the buttons have their final places before a test clicks them
        // without running the event loop.
        section->layout()->activate();
    }
};

std::vector<StorageStoryCheckpoint> story() {
    // Forty days from −39 to 0, so the newest is p39. The two maps replace the readings at indices
    // 30 and 36 with the same times and used space, 430 and 436 GB, which leaves the slope
    // unchanged.
    auto points = daily(40, -39 * kDay);
    points[30] = test::map("map-a", {.seconds = -9 * kDay, .used = 430 * kGB});
    points[36] = test::map("map-b", {.seconds = -3 * kDay, .used = 436 * kGB});
    return points;
}

TEST(StoryTimelineWidget, ScrubBarStepsAndComesBackToNow) {
    test::DesignScope design;
    Page page(story());
    page.open();
    StoryScrubBar* bar = page.section->scrubBar();
    EXPECT_TRUE(bar->earlierButton()->isEnabled());
    EXPECT_FALSE(bar->laterButton()->isEnabled());
    EXPECT_EQ(bar->laterButton()->opacity(), 0.35);
    // Asks whether the button would show inside the section, whatever the state of the window
    // around it.
    EXPECT_FALSE(bar->backToNowButton()->isVisibleTo(page.section.get()));
    EXPECT_EQ(bar->trailingText()->text(), "Drag across the chart to rewind");

    // p39 is the newest, so the clicks lead to p38, p37 and p38 again. The fourth reaches p39 and
    // clears the selection, which disables the later button before the fifth.
    QTest::mouseClick(bar->earlierButton(), Qt::LeftButton);
    QTest::mouseClick(bar->earlierButton(), Qt::LeftButton);
    QTest::mouseClick(bar->laterButton(), Qt::LeftButton);
    QTest::mouseClick(bar->laterButton(), Qt::LeftButton);  // onto the newest: cleared
    QTest::mouseClick(bar->laterButton(), Qt::LeftButton);  // disabled: ignored
    EXPECT_EQ(page.log, (std::vector<std::string>{"select p38", "select p37", "select p38", "select now"}));

    QTest::mouseClick(bar->earlierButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->backToNowButton()->isVisibleTo(page.section.get()));
    // p38 has 438 GB used and p39 has 439 GB, hence one gigabyte less free.
    EXPECT_EQ(bar->trailingText()->text(), "1 GB less free now");
    EXPECT_EQ(page.section->chart()->presentation().selectedID(), "p38");
    QTest::mouseClick(bar->backToNowButton(), Qt::LeftButton);
    EXPECT_EQ(page.log.back(), "select now");
    EXPECT_EQ(page.section->chart()->presentation().selectedID(), std::nullopt);
}

TEST(StoryTimelineWidget, ChoosingARangeClearsTheSelection) {
    test::DesignScope design;
    Page page(story(), StoryTimelineRange::week, "p38");
    page.open();
    auto* control = page.section->rangeControl();
    ASSERT_NE(control, nullptr);
    // The week, the month and the full 40 days each show more points than the one before, so none
    // is left out.
    ASSERT_EQ(control->segmentCount(), 3u);  // Week, Month, All
    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    // The order matters: the range is stored first, so the inputs built for the cleared selection
    // already use it.
    EXPECT_EQ(page.log, (std::vector<std::string>{"range Month", "select now"}));
    // The month reaches from day 39 back to day 9, and with both ends included that makes 31
    // points.
    EXPECT_EQ(page.section->chart()->presentation().points().size(), 31u);

    // One offered range: no control.
    Page single(daily(3));
    single.open();
    EXPECT_EQ(single.section->rangeControl(), nullptr);
}

// --- Screenshots ----------------------------------------------------------------

void screenshot(Page& page, const std::string& name) {
    // The height hint is asked for again here, because the content may have changed since the
    // section was opened.
    page.section->resize(620, page.section->sizeHint().height());
    // The directory macro has to be a string literal, since it is joined to the text beside it at
    // compile time.
    EXPECT_TRUE(test::grabPng(page.section.get(), DRAVIK_SCREENSHOT_DIR "/story-timeline-" + name + ".png")) << name;
}

TEST(StoryTimelineScreenshots, WeekRewoundSingleAndDark) {
    test::DesignScope design;
    DiskRunway filling;
    filling.state = DiskRunway::FillingUp{40, test::kStoryStart + 40 * kDay};
    filling.paceBytesPerDay = kGB;

    Page week(story());
    week.runway = filling;
    week.open();
    screenshot(week, "week");

    Page rewound(story(), StoryTimelineRange::month, "map-a");
    // Both ends are copied from the stored checkpoints before open(), so the first inputs already
    // carry the comparison.
    rewound.comparison = StorageStoryComparison{rewound.checkpoints[30], rewound.checkpoints[36]};
    rewound.open();
    auto* chart = rewound.section->chart();
    const auto& places = chart->coordinates();
    // The month starts at index 9 of the story, so place 20 is p29, just before the selected map-a
    // at place 21. Hovering the selected point itself would draw no hover.
    mouse(chart, QEvent::MouseMove, places[20].x, Qt::NoButton);
    ASSERT_EQ(chart->hoverIndex(), 20u);
    screenshot(rewound, "rewound");

    Page single(daily(3, -2 * kDay));
    single.open();
    screenshot(single, "single");

    // The light pages are already saved at this point; the dark one is opened after the switch.
    design.setAppearance(AppearancePreference::dark);
    // map-b is three days old and so inside the week. map-a, at nine days, would fall outside and
    // show the newest point instead.
    Page dark(story(), StoryTimelineRange::week, "map-b");
    dark.runway = filling;
    dark.open();
    screenshot(dark, "dark");
}

}  // namespace
}  // namespace dravik

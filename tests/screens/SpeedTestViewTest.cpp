/*
 * Drives the speed test page through a recording port. A test edits the port's inputs, lets the
 * event loop turn, then reads texts, geometry and presentation values from the widgets; clicks
 * travel the other way and are checked in the starts, stops and clears the port recorded. The
 * fixture owns the design scope, port, alert presenter and view, and the view exists only after
 * make(), so inputs needed by the first render are set before it and later ones go through
 * update(). Reduce motion is on by default, so values are final after a turn; tests with motion
 * wait for the springs to settle.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "RecordingSpeedTestPort.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/EmptyState.h"
#include "design/views/PageHeader.h"
#include "screens/views/speedtest/SpeedGauge.h"
#include "screens/views/speedtest/SpeedTestDetailText.h"
#include "screens/views/speedtest/SpeedTestButton.h"
#include "screens/views/speedtest/SpeedTestPanel.h"
#include "screens/views/speedtest/SpeedTestView.h"
#include "screens/views/speedtest/SpeedUseLadder.h"

namespace dravik::test {
namespace {

// Decimal megabytes: 450 * MB is 450,000,000 bytes per second, which the page shows as "450 MB/s".
constexpr double MB = 1'000'000;
// A fixed present, so relative texts such as "Tested 2 days ago" come out the same on each run.
const Date kNow = Date::since1970(1'800'000'000);

// Handling one event may post another, such as a layout request that leads to a paint, so several
// passes let the follow-ups run before a test looks at the widgets.
void speedTestTurn() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The default selection. It leaves isConnected at its default, which the page takes as connected;
// tests clear that flag to reach the empty state.
StorageVolume archive() {
    return {.id = "archive", .name = "Archive", .mountPath = "/media/me/Archive", .isRemovable = true,
            .connectsByCable = true, .isWritable = true};
}

// The date lies 2 * 86,400 s before kNow, which gives "Tested 2 days ago". With the default speeds
// the page keeps up with 4K editing but not 8K; the small-file figures stay at 48 and 31 MB/s
// whatever the arguments.
SpeedTestResult stored(double write = 450 * MB, double read = 980 * MB) {
    return {.date = kNow - 2 * 86'400.0, .sequentialWrite = write, .sequentialRead = read, .randomRead = 48 * MB,
            .randomWrite = 31 * MB};
}

// The page over a recording port, in a window of its own.
struct SpeedTestPageFixture {
    // Only fills the inputs and builds no view, so a test can still change port->inputs directly,
    // with no notification, until it calls make().
    explicit SpeedTestPageFixture(AccessibilityOptions options = {.reduceMotion = true})
        : design(AppearancePreference::light, options) {
        port->inputs.selected = archive();
        port->inputs.now = kNow;
    }

    // Builds the view from the inputs as they are now and shows it, because the visibility checks,
    // clicks and screenshots need a shown window. It has to run before panel(), button() or
    // shoot().
    SpeedTestView& make(int width = 1100, int height = 980) {
        view = std::make_unique<SpeedTestView>(port, SpeedTestView::Services{alerts});
        view->resize(width, height);
        view->show();
        speedTestTurn();
        return *view;
    }
    // Turns the event loop after the change, so the caller can assert on the rendered state right
    // away.
    void update(const std::function<void(SpeedTestPageInputs&)>& change) {
        port->update(change);
        speedTestTurn();
    }
    // The page in light and dark, after checking the texts that tell the state apart.
    void shoot(const std::string& name, const QStringList& texts) {
        // Both pictures come from the same view, so the second round also checks that a live page
        // follows a change of appearance. The state "ready" gives speed-test-ready-light.png and
        // speed-test-ready-dark.png.
        for (const auto& [preference, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                                 std::pair{AppearancePreference::dark, "-dark"}}) {
            design.setAppearance(preference);
            speedTestTurn();
            EXPECT_TRUE(screenshotShows(view.get(), DRAVIK_SCREENSHOT_DIR "/speed-test-" + name + suffix + ".png", texts));
        }
        // The loop ends in dark; going back to light lets the next state start from the appearance
        // the fixture was built with.
        design.setAppearance(AppearancePreference::light);
        speedTestTurn();
    }
    // Asked from the view on each call rather than kept, so a test gets the panel the view holds
    // now. It dereferences the view, so make() must have run.
    SpeedTestPanel& panel() { return *view->panel(); }
    SpeedTestButton& button() { return *panel().button(); }

    // Members are destroyed in reverse order: the view, declared last, goes first, while the
    // design scope, the port and the alert presenter are still there.
    DesignScope design;
    std::shared_ptr<RecordingSpeedTestPort> port = std::make_shared<RecordingSpeedTestPort>();
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::unique_ptr<SpeedTestView> view;
};

// One page is taken through the states in sequence, and each update builds on the inputs the
// previous one left. The result set for "tested", for instance, is still there in "busy" and
// "disconnected".
TEST(SpeedTestView, ScreenshotsOfEachState) {
    SpeedTestPageFixture page;
    page.make();
    page.shoot("ready", {"Speed Test", "How fast Archive reads and writes", "Ready to test",
                         "Writes a temporary file of up to 1 GB", "Start", "Speed also depends on the cable and port.",
                         "Keeps up with", "Not tested yet", "Small files"});

    // The volume under test has another id than the selected one, so the page stays at "Ready to
    // test" and gives the other disk as the reason it can't start.
    page.update([](SpeedTestPageInputs& in) {
        in.testing = StorageVolume{.id = "work", .name = "Work", .mountPath = "/media/me/Work", .isWritable = true};
    });
    page.shoot("blocked", {"Ready to test", "Another disk is being tested.", "Start"});

    // Now the volume under test is the selected one, so the page shows the run itself. With
    // nothing in measured, the gauge of the current step shows 412 MB/s and figures still to come
    // read "Not measured yet".
    page.update([](SpeedTestPageInputs& in) {
        in.testing = in.selected;
        in.progress = {.measured = {}, .step = SpeedTestStep::sequentialWrite, .fraction = 0.4, .bytesPerSecond = 412 * MB};
    });
    page.shoot("writing", {"Writing\u2026", "Large blocks, like copying a video", "Stop", "412 MB/s", "Not measured yet"});

    // The end of the run and its result arrive in one change, so the page never renders a moment
    // with neither.
    page.update([](SpeedTestPageInputs& in) {
        in.testing.reset();
        in.result = stored();
    });
    page.shoot("tested", {"SSD speed", "Keeps up with 4K editing. Too slow for 8K editing.", "Test again",
                          "Tested 2 days ago", "450 MB/s", "980 MB/s", "48 MB/s", "31 MB/s", "Keeps up", "Too slow"});

    page.update([](SpeedTestPageInputs& in) { in.mapIsScanning = true; });
    page.shoot("busy", {"Dravik is busy with another task, which can lower the result.", "Test again"});
    EXPECT_TRUE(page.button().isEnabled()) << "busy only warns";

    // The scan is ended in the same change, so only the lost connection sets this state apart from
    // the tested one.
    page.update([](SpeedTestPageInputs& in) {
        in.mapIsScanning = false;
        in.selected.isConnected = false;
    });
    page.shoot("disconnected", {"Archive isn\u2019t connected", "Connect it to test its speed."});
}

// The Tested label and the empty state are null when they don't apply, while the panel, ladder and
// cable note stay alive and are only hidden. That is why some checks here compare pointers and
// others ask isVisible().
TEST(SpeedTestView, ADisconnectedVolumeShowsOnlyTheHeaderAndTheEmptyState) {
    SpeedTestPageFixture page;
    page.port->inputs.result = stored();
    SpeedTestView& view = page.make();
    ASSERT_NE(view.testedLabel(), nullptr);
    EXPECT_EQ(view.testedLabel()->text(), "Tested 2 days ago");
    EXPECT_EQ(view.emptyState(), nullptr);

    page.update([](SpeedTestPageInputs& in) { in.selected.isConnected = false; });
    ASSERT_NE(view.emptyState(), nullptr);
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.testedLabel(), nullptr) << "no Tested text though a result exists";
    EXPECT_FALSE(view.panel()->isVisible());
    EXPECT_FALSE(view.ladder()->isVisible());
    EXPECT_FALSE(view.cableNote()->isVisible());

    // The same view has to recover from the inputs alone; nothing is rebuilt by the test.
    page.update([](SpeedTestPageInputs& in) { in.selected.isConnected = true; });
    EXPECT_EQ(view.emptyState(), nullptr);
    EXPECT_TRUE(view.panel()->isVisible());
}

TEST(SpeedTestView, StartTestsTheVolumeSelectedAtTheClickAndStopAsksTheRunToEnd) {
    SpeedTestPageFixture page;
    page.make();
    // The selection changes without a render in between: the click reads it afresh.
    page.port->inputs.selected.id = "other";
    // The point has to lie inside the round hit area; one near the corner would not count as a
    // click on the button.
    QTest::mouseClick(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_EQ(page.port->started.size(), 1u);
    EXPECT_EQ(page.port->started[0].id, "other");

    // The test plays the running state by naming the selected volume as the one under test. Empty
    // progress is enough for the button to turn into Stop.
    page.update([](SpeedTestPageInputs& in) {
        in.testing = in.selected;
        in.progress = {};
    });
    EXPECT_EQ(page.button().presentation().mode, SpeedTestButtonPresentation::Mode::stop);
    QTest::mouseClick(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(page.port->stops, 2) << "a second Stop is harmless";
    // In stop mode neither click became a start, so the count is still the one from before the
    // run.
    EXPECT_EQ(page.port->started.size(), 1u);

    // The circle is the hit area: its corner is not.
    QTest::mouseClick(&page.button(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(page.port->stops, 2);
}

// A result is stored as well, so the blocker meets the "Test again" state. The blocker then shows
// in the dimmed button and its tool tip, and must not replace the summary title of the earlier
// result.
TEST(SpeedTestView, ABlockedButtonIsDimmedShowsTheBlockerAndDoesNothing) {
    SpeedTestPageFixture page;
    page.port->inputs.result = stored();
    page.port->inputs.blocker = "Archive is read-only, so there\u2019s nowhere to write the test file.";
    page.make();
    SpeedTestButton& button = page.button();
    EXPECT_FALSE(button.isEnabled());
    EXPECT_DOUBLE_EQ(button.presentation().opacity, 0.45);
    // The expected text goes through plainToolTip too, because the button holds its tool tip in
    // the form that helper returns.
    EXPECT_EQ(button.toolTip(), plainToolTip("Archive is read-only, so there\u2019s nowhere to write the test file."));
    EXPECT_EQ(button.text(), "Test again");
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(page.port->started.empty());
    // The summary keeps the class and the sentence.
    EXPECT_EQ(page.panel().title()->text(), "SSD speed");
}

// Follows an error through its whole life: set in the inputs, presented once, left alone by
// unrelated changes, cleared by OK, and presented again when a new error comes.
TEST(SpeedTestView, AFailureShowsOneAlertWhoseOKClearsIt) {
    SpeedTestPageFixture page;
    page.make();
    EXPECT_TRUE(page.alerts->alerts.empty());
    page.update([](SpeedTestPageInputs& in) {
        in.error = "Archive ran low on space during the test, so it stopped. The test file was removed.";
    });
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    // This refers into the presenter's list, which is empty after the press on OK below, so it
    // must not be read past that point.
    const Alert& alert = page.alerts->alerts[0];
    EXPECT_EQ(alert.title, "Dravik couldn\u2019t finish the test");
    EXPECT_EQ(alert.message, "Archive ran low on space during the test, so it stopped. The test file was removed.");
    ASSERT_EQ(alert.buttons.size(), 1u);
    EXPECT_EQ(alert.buttons[0].title, "OK");
    EXPECT_EQ(alert.buttons[0].role, AlertButton::Role::cancel) << "Escape presses it";

    page.port->changed();  // another change while the alert shows presents no second one
    speedTestTurn();
    EXPECT_EQ(page.alerts->alerts.size(), 1u);

    page.alerts->press("OK");
    speedTestTurn();
    // OK goes back through the port: one clear takes the error out of the inputs, and the alert
    // leaves the presenter.
    EXPECT_EQ(page.port->clears, 1);
    EXPECT_EQ(page.port->inputs.error, std::nullopt);
    EXPECT_TRUE(page.alerts->alerts.empty());

    // A later failure shows again.
    page.update([](SpeedTestPageInputs& in) { in.error = "Archive stopped responding during the test."; });
    EXPECT_EQ(page.alerts->alerts.size(), 1u);
}

// The error is already in the inputs at the first render, so the page has to present it from its
// initial state and not only in answer to a change.
TEST(SpeedTestView, AnErrorSetWhileThePageWasAwayShowsOnReturn) {
    SpeedTestPageFixture page;
    page.port->inputs.error = "Needs 805.3 MB free on Archive.";
    page.make();
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_EQ(page.alerts->alerts[0].message, "Needs 805.3 MB free on Archive.");
}

TEST(SpeedTestView, ProgressReportsRepaintTheGaugesAndTheButtonOnly) {
    SpeedTestPageFixture page;
    // The run is on from the first render, so the reports below change only the progress and any
    // rebuilt header or face would be down to them.
    page.port->inputs.testing = archive();
    page.make();
    SpeedGauge& write = *page.panel().writeGauge();
    // The baseline is taken after the first paint, so the count below covers only the progress
    // reports.
    const int faces = write.faceRenders();
    PageHeader* header = page.view->header();
    // All three speeds lie above 100 MB/s, so the 100 MB label lights with the first report and
    // the next two leave the face as it is. The fractions are 0.3, 0.325 and 0.35.
    for (double speed : {120.0, 130.0, 140.0}) {
        page.update([speed](SpeedTestPageInputs& in) {
            in.progress = {.measured = {}, .step = SpeedTestStep::sequentialWrite, .fraction = speed / 400,
                           .bytesPerSecond = speed * MB};
        });
        QApplication::processEvents();
    }
    // Compares the pointer, so a header rebuilt with the same text would fail too.
    EXPECT_EQ(page.view->header(), header) << "the header is kept";
    EXPECT_EQ(write.presentation().accessibilityValue, "140 MB/s");
    EXPECT_TRUE(write.presentation().reading.isLive);
    EXPECT_NEAR(write.shownPosition(), gaugePosition({140 * MB, true}), 1e-9) << "at once under reduce motion";
    EXPECT_DOUBLE_EQ(write.shownGlow(), 0.45);
    EXPECT_EQ(write.faceRenders(), faces + 1) << "the face is drawn again only when the 100 MB label lit";
    // The first step fills a quarter of the ring: 140 / 400 is 0.35 of the step, and 0.35 * 0.25
    // is 0.0875 of the whole.
    EXPECT_DOUBLE_EQ(page.button().shownProgress(), 140.0 / 400 * 0.25);
}

// Needs motion, since the partial repaints come from the springs moving the needle. After three
// moves, the pixels left in the window are compared with a fresh paint of the whole page.
TEST(SpeedTestView, ANeedleRepaintedInPartsLeavesThePageAsAWholePaintWould) {
    SpeedTestPageFixture page({.reduceMotion = false});
    page.port->inputs.testing = archive();
    page.make();
    SpeedGauge& write = *page.panel().writeGauge();
    // Up past a label, back down, and a small step: each spring repaints what it swept.
    for (double speed : {600.0, 40.0, 45.0}) {
        page.update([speed](SpeedTestPageInputs& in) {
            in.progress = {.measured = {}, .step = SpeedTestStep::sequentialWrite, .fraction = 0.3,
                           .bytesPerSecond = speed * MB};
        });
        const double target = gaugePosition({speed * MB, true});
        // Each spring has to come to rest before the next speed is set; otherwise the sweeps would
        // run together and the page could still be moving when it is captured.
        ASSERT_TRUE(waitUntil([&] { return std::abs(write.shownPosition() - target) < 1e-9; }));
    }
    speedTestTurn();
    // Reads the pixels the window has gathered from its partial repaints, while grab() below
    // renders the whole page anew. Only the first can hold a leftover arc.
    const QImage shown = page.view->screen()->grabWindow(page.view->winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    // Converted to the same pixel format so that the two are compared like with like. The sizes
    // must match as well, because the loops index both images by the size of the first.
    const QImage whole = page.view->grab().toImage().convertToFormat(shown.format());
    ASSERT_EQ(shown.size(), whole.size());
    // Blending a clipped part may round a shade differently; a stale arc would differ by far more.
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            // Keeps the largest difference of any channel at any pixel, so one wrong spot is
            // enough to fail. Colours (10, 20, 30) and (12, 20, 25) give 5, which still passes the
            // limit of 8.
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(largest, 8) << "the window holds what a whole paint draws";
}

TEST(SpeedTestView, AssistiveTechnologiesReadTheFigures) {
    SpeedTestPageFixture page;
    // Only the read speed is lowered, from 980 to 70 MB/s. That alone drops the ladder to its
    // first step: Backups keep up, and the second step is already too slow.
    page.port->inputs.result = stored(450 * MB, 70 * MB);
    page.make();
    const A11y write = a11y(page.panel().writeGauge());
    EXPECT_EQ(write.name, "Write");
    EXPECT_EQ(write.value, "450 MB/s");
    // A gauge is a single element for a screen reader, with its figure in the value and no inner
    // labels to read one by one.
    EXPECT_EQ(write.childCount, 0);
    const A11y small = a11y(page.panel().smallFileWrite());
    EXPECT_EQ(small.name, "Small file write");
    EXPECT_EQ(small.value, "31 MB/s");
    EXPECT_EQ(a11y(page.panel().smallFileRead()).name, "Small file read");
    const A11y backups = a11y(page.view->ladder()->step(0));
    EXPECT_EQ(backups.name, "Backups");
    EXPECT_EQ(backups.value, "Keeps up");
    EXPECT_EQ(a11y(page.view->ladder()->step(1)).value, "Too slow");
    EXPECT_EQ(a11y(&page.button()).name, "Test again");
}

TEST(SpeedTestView, LongNamesKeepTitlesOnOneLineAndLetBlockersWrap) {
    SpeedTestPageFixture page;
    // Two hazards in one name: a line break that could add a second line, and a 300-letter word
    // with no space to wrap at.
    const std::string name = "Line\nBreak " + std::string(300, 'x');
    page.port->inputs.selected.name = name;
    page.port->inputs.blocker = name + " is read-only, so there\u2019s nowhere to write the test file.";
    SpeedTestView& view = page.make();
    DesignLabel* title = page.panel().title();
    // Measured from the title's own font, so the limit holds for whatever font the machine
    // supplies; the 2 extra pixels allow for rounding.
    const int line = QFontMetrics(title->font()).height();
    EXPECT_LE(title->height(), line + 2) << "the title stays one line";
    SpeedTestDetailText* detail = page.panel().detail();
    EXPECT_GE(detail->lineCount(), 3) << "the blocker wraps, inside the long word too";
    // The label must be at least as tall as its text needs at the present width, or the last lines
    // would be cut off.
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    // The right edge is mapped into the page's coordinates, so an overflow shows however deeply
    // the label is nested.
    EXPECT_LE(detail->mapTo(&view, QPoint(detail->width(), 0)).x(), view.width()) << "nothing widens the page";
    EXPECT_LE(page.panel().width(), view.width());
    // The volume's name goes into the subtitle too, and the break has to be gone from the text
    // itself, not just from its drawing.
    EXPECT_EQ(view.presentation().subtitle.find('\n'), std::string::npos);

    // Disconnected: the empty state's title is cut on one line too.
    page.update([](SpeedTestPageInputs& in) { in.selected.isConnected = false; });
    ASSERT_NE(view.emptyState(), nullptr);
    EXPECT_LE(view.emptyState()->mapTo(&view, QPoint(view.emptyState()->width(), 0)).x(), view.width());
    // The labels are measured one by one, since the empty state can fit the page while a label
    // inside it is wider.
    for (DesignLabel* label : view.emptyState()->findChildren<DesignLabel*>())
        EXPECT_LE(label->width(), view.width());
}

TEST(SpeedTestView, FiguresFromADamagedStoreAreClampedAndDrawn) {
    SpeedTestPageFixture page;
    // Each field is bad in its own way: negative, not a number, far beyond the scale, and zero.
    page.port->inputs.result = SpeedTestResult{.date = kNow, .sequentialWrite = -5,
                                               .sequentialRead = std::numeric_limits<double>::quiet_NaN(),
                                               .randomRead = 1e300, .randomWrite = 0};
    page.make();
    // Positions run from 0 to 1. The negative write and the NaN read both have to land on 0, since
    // a NaN let through would spoil any geometry computed from it.
    EXPECT_DOUBLE_EQ(page.panel().writeGauge()->shownPosition(), 0);
    EXPECT_DOUBLE_EQ(page.panel().readGauge()->shownPosition(), 0);
    EXPECT_EQ(page.panel().title()->text(), "Slower than a hard drive");
    // With no usable speed there is no use the disk keeps up with, so the ladder has no top step.
    EXPECT_EQ(page.view->ladder()->presentation().top, std::nullopt);
    // grab() paints the page at once, so the drawing code itself has to cope with these figures.
    EXPECT_FALSE(page.view->grab().isNull());

    page.update([](SpeedTestPageInputs& in) { in.result->sequentialWrite = in.result->sequentialRead = 1e300; });
    EXPECT_DOUBLE_EQ(page.panel().writeGauge()->shownPosition(), 1) << "stops at the scale's end";
    EXPECT_FALSE(page.view->grab().isNull());
}

TEST(SpeedTestView, WithMotionTheGaugeSpringsAndTheLadderCascades) {
    SpeedTestPageFixture page({.reduceMotion = false});
    page.port->inputs.testing = archive();
    page.make();
    SpeedGauge& write = *page.panel().writeGauge();
    page.update([](SpeedTestPageInputs& in) {
        in.progress = {.measured = {}, .step = SpeedTestStep::sequentialWrite, .fraction = 0.5,
                       .bytesPerSecond = 2'000 * MB};
    });
    const double target = gaugePosition({2'000 * MB, true});
    // Read right after the update, which turns the event loop only a few times, so the spring
    // can't have arrived yet.
    EXPECT_LT(write.shownPosition(), target) << "the needle moves, not jumps";
    EXPECT_TRUE(waitUntil([&] { return std::abs(write.shownPosition() - target) < 1e-6; }));

    page.update([](SpeedTestPageInputs& in) {
        in.testing.reset();
        in.result = stored(1'500 * MB, 1'600 * MB);
    });
    SpeedUseLadder& ladder = *page.view->ladder();
    // Steps fill from 0 to 1 one after another, and index 4 is the last, so it is the one sure to
    // be unfinished here.
    EXPECT_LT(ladder.stepProgress(4), 1) << "the last step waits for its turn";
    EXPECT_TRUE(waitUntil([&] {
        for (std::size_t i = 0; i < kSpeedTestUses.size(); ++i)
            if (ladder.stepProgress(i) < 1) return false;
        return true;
    }));

    // A press shrinks the button; released, it grows back.
    QTest::mousePress(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    // A spring nears its end value gradually, so the bounds here and after the release sit just
    // short of the pressed and resting sizes.
    EXPECT_TRUE(waitUntil([&] { return page.button().shownScale() < 0.951; }));
    QTest::mouseRelease(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(waitUntil([&] { return page.button().shownScale() > 0.999; }));
}

// The values are read straight after each change with no waitUntil, so even a short animation
// would fail these checks.
TEST(SpeedTestView, UnderReduceMotionNothingAnimates) {
    SpeedTestPageFixture page;
    page.make();
    page.update([](SpeedTestPageInputs& in) { in.result = stored(1'500 * MB, 1'600 * MB); });
    for (std::size_t i = 0; i < kSpeedTestUses.size(); ++i) EXPECT_DOUBLE_EQ(page.view->ladder()->stepProgress(i), 1);
    // The flag is false because this is a finished result; the running tests pass true for a live
    // reading.
    EXPECT_DOUBLE_EQ(page.panel().writeGauge()->shownPosition(), gaugePosition({1'500 * MB, false}));
    QTest::mousePress(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_DOUBLE_EQ(page.button().shownScale(), 1) << "the button does not shrink";
    QTest::mouseRelease(&page.button(), Qt::LeftButton, {}, QPoint(50, 50));
}

}  // namespace
}  // namespace dravik::test

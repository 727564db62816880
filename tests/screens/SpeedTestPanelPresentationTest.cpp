/*
 * Checks how a panel state becomes what the panel shows. The tests build a ready, testing or
 * tested state, pass it to presentSpeedTestPanel and compare the returned texts, colours, button,
 * gauges and readings; speedClass and the equality of states are checked directly. The helpers
 * finished and progress supply the payloads, so a test names just the figures it cares about. No
 * widget and no running speed test is involved, and the tests share no mutable state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "screens/speedtest/SpeedTestPanelPresentation.h"
#include "screens/speedtest/SpeedTestUse.h"

namespace dravik {
namespace {

// Decimal, not 2^20: 450 * MB has to come out as exactly "450 MB/s" in the expected texts.
constexpr double MB = 1'000'000;
using Mode = SpeedTestButtonPresentation::Mode;

// Mind the argument order: the sequential pair is write then read, but the random pair is read
// then write. The date is a constant so that two results with the same figures compare equal,
// which the equality test at the end depends on.
SpeedTestResult finished(double write, double read, double randomRead = 40 * MB, double randomWrite = 30 * MB) {
    return {.date = Date::since1970(1'700'000'000), .sequentialWrite = write, .sequentialRead = read,
            .randomRead = randomRead, .randomWrite = randomWrite};
}

// The running figure belongs to the given step, while `measured` holds the steps that already have
// a final figure. Left out, it is empty, as in a test whose first step is still under way.
SpeedTestProgress progress(SpeedTestStep step, double fraction, double running,
                           std::map<SpeedTestStep, double> measured = {}) {
    return {.measured = std::move(measured), .step = step, .fraction = fraction, .bytesPerSecond = running};
}

// The detail line has one neutral look in all these rows. That includes the last one, where a
// blocker is given after a test: it must not replace the sentence about the result or colour it.
TEST(SpeedTestPanel, SummaryOfEachStateAndStep) {
    struct Case {
        const char* name;
        SpeedTestPanelState state;
        const char* title;
        const char* detail;
    };
    // In the testing rows the step alone decides the texts, so the same 9 MB/s serves them all. In
    // the tested rows the slower figure is 400 MB/s, which reaches the 300 MB/s of 4K editing but
    // not the 1 GB/s of 8K editing; the default random read of 40 MB/s is enough for running apps,
    // so that use is not named as too slow.
    const Case cases[] = {
        {"ready", SpeedTestPanelState::ready(), "Ready to test",
         "Writes a temporary file of up to 1 GB, reads it back and deletes it. About 20 seconds."},
        {"write", SpeedTestPanelState::testing(progress(SpeedTestStep::sequentialWrite, 0.2, 9 * MB)), "Writing\u2026",
         "Large blocks, like copying a video"},
        {"read", SpeedTestPanelState::testing(progress(SpeedTestStep::sequentialRead, 0.2, 9 * MB)), "Reading\u2026",
         "Large blocks, like copying a video"},
        {"random read", SpeedTestPanelState::testing(progress(SpeedTestStep::randomRead, 0.2, 9 * MB)),
         "Reading small files\u2026", "4 KB at a time, like opening apps"},
        {"random write", SpeedTestPanelState::testing(progress(SpeedTestStep::randomWrite, 0.2, 9 * MB)),
         "Writing small files\u2026", "4 KB at a time, like opening apps"},
        {"tested", SpeedTestPanelState::tested(finished(500 * MB, 400 * MB)), "SSD speed",
         "Keeps up with 4K editing. Too slow for 8K editing."},
        {"tested with a blocker", SpeedTestPanelState::tested(finished(500 * MB, 400 * MB), "Data isn\u2019t connected."),
         "SSD speed", "Keeps up with 4K editing. Too slow for 8K editing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeedTestPanelPresentation p = presentSpeedTestPanel(c.state);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.detail, c.detail);
        EXPECT_FALSE(p.detailIsBlocker);
        EXPECT_EQ(p.detailColor, TXColor::secondary);
        EXPECT_EQ(p.detailSymbol, std::nullopt);
        EXPECT_EQ(p.smallFilesTitle, "Small files");
    }
}

// Before a first result there is no sentence to protect, so the blocker takes the place of the
// detail text. It also becomes the tooltip, because the dimmed button has to explain itself.
TEST(SpeedTestPanel, ReadyWithABlockerShowsItAndDisablesStart) {
    const SpeedTestPanelPresentation p = presentSpeedTestPanel(SpeedTestPanelState::ready("Another disk is being tested."));
    EXPECT_EQ(p.title, "Ready to test");
    EXPECT_EQ(p.detail, "Another disk is being tested.");
    EXPECT_TRUE(p.detailIsBlocker);
    EXPECT_EQ(p.detailColor, TXColor::review);
    EXPECT_EQ(p.detailSymbol, "exclamationmark.circle");
    EXPECT_EQ(p.button.mode, Mode::start);
    EXPECT_FALSE(p.button.enabled);
    EXPECT_DOUBLE_EQ(p.button.opacity, 0.45);
    EXPECT_EQ(p.button.tooltip, "Another disk is being tested.");
}

TEST(SpeedTestPanel, ButtonByState) {
    const auto ready = presentSpeedTestPanel(SpeedTestPanelState::ready()).button;
    EXPECT_EQ(ready.mode, Mode::start);
    EXPECT_EQ(ready.symbol, "play.fill");
    EXPECT_EQ(ready.text, "Start");
    EXPECT_EQ(ready.tooltip, "Start");
    EXPECT_EQ(ready.accessibilityLabel, "Start test");
    EXPECT_TRUE(ready.enabled);
    EXPECT_DOUBLE_EQ(ready.opacity, 1);
    EXPECT_TRUE(ready.isFilled);
    EXPECT_EQ(ready.contentColor, TXColor::onAccent);

    // Even the very first report, with fraction 0 and no speed, gives an enabled Stop button, so a
    // test can be ended from its start.
    const auto stop = presentSpeedTestPanel(SpeedTestPanelState::testing(progress(SpeedTestStep::sequentialWrite, 0, 0))).button;
    EXPECT_EQ(stop.mode, Mode::stop);
    EXPECT_EQ(stop.symbol, "stop.fill");
    EXPECT_EQ(stop.text, "Stop");
    EXPECT_EQ(stop.accessibilityLabel, "Stop");
    EXPECT_TRUE(stop.showsRing);
    EXPECT_FALSE(stop.isFilled);
    EXPECT_TRUE(stop.enabled);

    // Tested with a blocker: the class and the sentence stay, the button is dimmed with the blocker as its tooltip.
    const auto tested = presentSpeedTestPanel(SpeedTestPanelState::tested(finished(90 * MB, 95 * MB), "Data is read-only."));
    // The slower figure, 90 MB/s, lies between the 80 MB/s of a photo library and the 200 MB/s of
    // running apps, which gives both this title and the sentence below.
    EXPECT_EQ(tested.title, "Hard drive speed");
    EXPECT_EQ(tested.detail, "Keeps up with a photo library. Too slow for running apps.");
    EXPECT_EQ(tested.button.mode, Mode::again);
    EXPECT_EQ(tested.button.symbol, "arrow.clockwise");
    EXPECT_EQ(tested.button.text, "Test again");
    EXPECT_EQ(tested.button.accessibilityLabel, "Test again");
    EXPECT_TRUE(tested.button.hasBorder);
    EXPECT_FALSE(tested.button.enabled);
    EXPECT_DOUBLE_EQ(tested.button.opacity, 0.45);
    EXPECT_EQ(tested.button.tooltip, "Data is read-only.");
}

// The four steps count as equal quarters: overall = (step index + fraction) / 4. Half of the
// sequential read is (1 + 0.5) / 4 = 0.375, and 0.99 of the random write is (3 + 0.99) / 4 =
// 0.9975. The fraction is limited before it is added, so 7 counts as 1 and the ring ends at (3 +
// 1) / 4 = 1.
TEST(SpeedTestPanel, OverallProgressOnTheStopButton) {
    struct Case {
        SpeedTestStep step;
        double fraction;
        double overall;
    };
    const Case cases[] = {
        {SpeedTestStep::sequentialWrite, 0, 0},
        {SpeedTestStep::sequentialRead, 0.5, 0.375},
        {SpeedTestStep::randomRead, 0, 0.5},
        {SpeedTestStep::randomWrite, 0.99, 0.9975},
        {SpeedTestStep::randomWrite, 7, 1},  // a fraction out of range is held to the step
    };
    for (const Case& c : cases) {
        const auto button = presentSpeedTestPanel(SpeedTestPanelState::testing(progress(c.step, c.fraction, 0))).button;
        EXPECT_DOUBLE_EQ(button.progress, c.overall) << static_cast<int>(c.step) << " " << c.fraction;
    }
}

// One fast direction cannot lift the class: 500 MB/s write with 70 MB/s read is judged as 70. The
// edge at 80 MB/s is inclusive, so 79.9 falls below a hard drive and 80 counts as one.
TEST(SpeedTestPanel, SpeedClassByTheSlowerSequentialFigure) {
    struct Case {
        double write, read;
        const char* title;
    };
    const Case cases[] = {
        {500 * MB, 70 * MB, "Slower than a hard drive"},
        {79.9 * MB, 900 * MB, "Slower than a hard drive"},
        {80 * MB, 80 * MB, "Hard drive speed"},
        {300 * MB, 310 * MB, "SSD speed"},
        {1'500 * MB, 1'600 * MB, "Fast SSD speed"},
    };
    for (const Case& c : cases) EXPECT_EQ(speedClass(finished(c.write, c.read)), c.title) << c.write << " " << c.read;
}

TEST(SpeedTestPanel, TheFirstReportOfANewTest) {
    const SpeedTestPanelPresentation p =
        presentSpeedTestPanel(SpeedTestPanelState::testing(progress(SpeedTestStep::sequentialWrite, 0, 0)));
    EXPECT_EQ(p.title, "Writing\u2026");
    // Both gauges show the same empty reading although one is active. A running speed of 0 means
    // no figure yet, so it must not be drawn or read out as a measured zero.
    for (const SpeedGaugePresentation* g : {&p.writeGauge, &p.readGauge}) {
        EXPECT_EQ(g->reading, SpeedReading{});
        EXPECT_FALSE(g->showsArc);
        EXPECT_EQ(g->accessibilityValue, "Not measured yet");
    }
    // The glow follows the current step rather than a figure, so it is there before any speed is
    // known.
    EXPECT_TRUE(p.writeGauge.isActive) << "the write gauge glows";
    EXPECT_FALSE(p.readGauge.isActive);
    EXPECT_EQ(p.writeGauge.caption, "WRITE");
    EXPECT_EQ(p.writeGauge.symbol, "arrow.up.circle.fill");
    EXPECT_EQ(p.readGauge.symbol, "arrow.down.circle.fill");
    EXPECT_DOUBLE_EQ(p.button.progress, 0);
    EXPECT_EQ(p.smallFileWrite.value, "\u2014");
    EXPECT_EQ(p.smallFileRead.accessibilityValue, "Not measured yet");
}

TEST(SpeedTestPanel, ReadingsLiveThenFinalAndCarriedOver) {
    // A running figure of exactly 0 is not measured; the first above 0 is live.
    auto at = [](const SpeedTestProgress& pr, SpeedTestStep step) {
        return presentSpeedTestPanel(SpeedTestPanelState::testing(pr)).readings[static_cast<std::size_t>(step)];
    };
    EXPECT_EQ(at(progress(SpeedTestStep::sequentialRead, 0, 0), SpeedTestStep::sequentialRead), SpeedReading{});
    // There is no lower limit for a live figure: one byte per second is enough to replace the
    // empty reading.
    EXPECT_EQ(at(progress(SpeedTestStep::sequentialRead, 0.1, 1), SpeedTestStep::sequentialRead),
              (SpeedReading{1.0, true}));

    // In the random read: both sequential figures final, the running one live, the random write unmeasured.
    const SpeedTestProgress late = progress(SpeedTestStep::randomRead, 0.4, 30 * MB,
                                            {{SpeedTestStep::sequentialWrite, 400 * MB},
                                             {SpeedTestStep::sequentialRead, 500 * MB}});
    const SpeedTestPanelPresentation p = presentSpeedTestPanel(SpeedTestPanelState::testing(late));
    EXPECT_EQ(p.writeGauge.reading, (SpeedReading{400 * MB, false}));
    EXPECT_EQ(p.readGauge.reading, (SpeedReading{500 * MB, false}));
    EXPECT_FALSE(p.writeGauge.isActive);
    EXPECT_FALSE(p.readGauge.isActive) << "neither gauge glows during the small-file steps";
    // Index 2 is the random read, the third step. It is marked active here even though it has no
    // gauge to glow.
    EXPECT_TRUE(p.isActive[2]);
    EXPECT_EQ(p.smallFileRead.reading, (SpeedReading{30 * MB, true}));
    EXPECT_EQ(p.smallFileRead.value, "30 MB/s");
    // The colour tells a live figure from a settled one: the running value is secondary, while the
    // dash of the unmeasured write keeps the normal text colour.
    EXPECT_EQ(p.smallFileRead.valueColor, TXColor::secondary);
    EXPECT_EQ(p.smallFileWrite.value, "\u2014");
    EXPECT_EQ(p.smallFileWrite.valueColor, TXColor::text);
    EXPECT_EQ(p.smallFileWrite.accessibilityLabel, "Small file write");
    EXPECT_EQ(p.smallFileRead.accessibilityLabel, "Small file read");

    // The report that closes a step carries its figure in `measured`: final, no glow.
    const SpeedTestProgress closing = progress(SpeedTestStep::sequentialWrite, 1, 400 * MB,
                                               {{SpeedTestStep::sequentialWrite, 400 * MB}});
    // The step is still the sequential write and a running figure is still present, yet the entry
    // in `measured` wins. Otherwise the finished figure would stay marked as live until the next
    // step reports.
    const SpeedTestPanelPresentation c = presentSpeedTestPanel(SpeedTestPanelState::testing(closing));
    EXPECT_EQ(c.writeGauge.reading, (SpeedReading{400 * MB, false}));
    EXPECT_FALSE(c.writeGauge.isActive);
}

TEST(SpeedTestPanel, TestedFiguresAreFinal) {
    // The four figures differ, so a swapped pair would show up. 2,345 MB/s passes 1,000 MB/s and
    // is therefore given in GB/s with one decimal, as 2.3.
    const SpeedTestPanelPresentation p =
        presentSpeedTestPanel(SpeedTestPanelState::tested(finished(450 * MB, 2'345 * MB, 60 * MB, 25 * MB)));
    EXPECT_EQ(p.writeGauge.accessibilityValue, "450 MB/s");
    EXPECT_EQ(p.readGauge.accessibilityValue, "2.3 GB/s");
    EXPECT_EQ(p.smallFileRead.value, "60 MB/s");
    EXPECT_EQ(p.smallFileWrite.value, "25 MB/s");
    for (const SpeedReading& r : p.readings) EXPECT_FALSE(r.isLive);
    for (bool active : p.isActive) EXPECT_FALSE(active);
}

// The blocker text is part of the payload: a ready state with one differs from a ready state
// without. For tested states a single differing figure, here a read of 2 against 3 bytes per
// second, is enough to make them unequal.
TEST(SpeedTestPanel, StatesAreEqualOnlyInTheSameCaseWithEqualPayloads) {
    EXPECT_EQ(SpeedTestPanelState::ready(), SpeedTestPanelState::ready());
    EXPECT_NE(SpeedTestPanelState::ready(), SpeedTestPanelState::ready("x"));
    EXPECT_NE(SpeedTestPanelState::ready(), SpeedTestPanelState::testing({}));
    EXPECT_EQ(SpeedTestPanelState::tested(finished(1, 2), "b"), SpeedTestPanelState::tested(finished(1, 2), "b"));
    EXPECT_NE(SpeedTestPanelState::tested(finished(1, 2)), SpeedTestPanelState::tested(finished(1, 3)));
}

}  // namespace
}  // namespace dravik

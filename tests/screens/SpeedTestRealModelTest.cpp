/*
 * Drives the Speed Test page through real mouse clicks, over models that write to temporary
 * folders, and checks the page, the stored results, the alerts and the files left behind.
 * RealSpeedTestPage wires the fixture, the speed-test model, the adapter and the view together. A
 * test clicks or changes a model, then lets the queued work through with turn() or runUntil()
 * before it looks at the view, which otherwise still shows the earlier state. Its destructor stops
 * a test that is still running, so a test body may end at any point.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "QuickConfiguration.h"
#include "RecordingAlertPresenter.h"
#include "TempTree.h"
#include "health/SpeedTestModel.h"
#include "screens/speedtest/SpeedTestUse.h"
#include "screens/speedtest/SpeedTestModelAdapter.h"
#include "screens/views/speedtest/SpeedGauge.h"
#include "screens/views/speedtest/SpeedTestButton.h"
#include "screens/views/speedtest/SpeedTestPanel.h"
#include "screens/views/speedtest/SpeedTestView.h"
#include "screens/views/speedtest/SpeedUseLadder.h"

namespace dravik::test {
namespace {

// The Speed Test page over the real central model and a real speed-test
// model: the fixture's own, whose test runs until it is stopped, or one
// with the quick configuration on a folder of its own.
struct RealSpeedTestPage {
    enum class Model { endless, quick };

    // The configuration matters for the quick kind alone; the endless kind takes the fixture's
    // model as it is. The volume is renamed before fixture.make(), because the expected heading
    // and alert texts contain "System".
    explicit RealSpeedTestPage(Model kind, SpeedTestConfiguration configuration = quickConfiguration()) {
        fixture.volumes[0].name = "System";
        if (kind == Model::quick) {
            // The callbacks ignore what the real volume would say: the size answered is 2^40 bytes
            // for any volume, and the same configuration is returned whatever number is passed.
            // The path callback captures this, so the page object must stay where it is while the
            // model lives. Its file name ending is what testFileRemains() searches for, so the two
            // have to change together.
            speedTest = SpeedTestModel::create(
                nullptr, {.executor = fixture.executor, .watchMounts = {}, .volumes = nullptr},
                [](const StorageVolume&) { return std::int64_t{1} << 40; },
                [this](const StorageVolume& v) { return folder.root() + "/" + v.id + " Dravik Speed Test"; },
                [configuration](std::int64_t) { return configuration; });
            // Assigned ahead of fixture.make(), so that the dependencies already hold the page's
            // own model when the central model is made.
            fixture.dependencies.speedTest = speedTest;
        } else {
            speedTest = fixture.speedTest;
        }
        fixture.make();
        fixture.settle();
        // The clock pointer is built from an empty owner plus the address of the system clock. It
        // therefore owns nothing and deletes nothing when released, which a plain shared_ptr to
        // that object would try to do.
        view = std::make_unique<SpeedTestView>(
            // The runner dates its results by the real clock, and so the page reads it.
            std::make_shared<SpeedTestModelAdapter>(fixture.modelPointer(), speedTest, compression,
                                                  std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system())),
            SpeedTestView::Services{alerts});
        view->resize(1100, 980);
        view->show();
        turn();
    }
    // The order matters. The view goes first, so it does not react to the cancelled test. The
    // cancel must come before the wait, since an endless test would keep waitUntilIdle() from
    // returning; the token is null-checked before it is used. The last runPending() handles what
    // the ending task queued while the folders and models still exist.
    ~RealSpeedTestPage() {
        view.reset();
        if (speedTest->cancellation()) speedTest->cancellation()->cancel();
        speedTest->tasks().waitUntilIdle();
        fixture.executor->runPending();
    }

    // Both main threads: the model's queue, then Qt's.
    void turn() {
        fixture.executor->runPending();
        // Repeated, because handling one event can queue further ones.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // The executor is drained before each check, as a condition on the model could otherwise stay
    // false for ever. It returns false when the time limit passes, so callers assert on it, and
    // they call turn() afterwards where the view must have caught up.
    bool runUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            fixture.executor->runPending();
            return done();
        }, 20'000);
    }
    // One button serves as Start, Stop and Test again, so what a click does depends on the state
    // the page is in.
    void click() { QTest::mouseClick(view->panel()->button(), Qt::LeftButton, {}, QPoint(50, 50)); }
    // Looks in the page's own folder and in the fixture's store folder, so that one check serves
    // both kinds of model. Only direct entries are examined; a file in a subfolder would go
    // unnoticed.
    bool testFileRemains() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder.root()))
            if (entry.path().filename().string().ends_with("Dravik Speed Test")) return true;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.storeFolder.root()))
            if (entry.path().filename().string().ends_with("Dravik Speed Test")) return true;
        return false;
    }

    // Members are destroyed from the bottom up, so the declaration order is part of the teardown:
    // the folder is declared before the fixture and the models and thus outlives them.
    DesignScope design;
    TempTree folder;
    FixtureModel fixture;
    std::shared_ptr<SpeedTestModel> speedTest;
    std::shared_ptr<Observable<CompressionPhase>> compression = std::make_shared<Observable<CompressionPhase>>();
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    std::unique_ptr<SpeedTestView> view;
};

TEST(SpeedTestRealModel, StartRunsARealTestToItsResult) {
    RealSpeedTestPage page(RealSpeedTestPage::Model::quick);
    EXPECT_EQ(page.view->presentation().panel, SpeedTestPanelState::ready());
    page.click();
    page.turn();
    EXPECT_TRUE(page.speedTest->isRunning());
    ASSERT_TRUE(page.runUntil([&] { return !page.speedTest->isRunning(); }));
    page.turn();

    const auto& results = page.speedTest->results().value();
    ASSERT_EQ(results.size(), 1u);
    const SpeedTestResult& result = results.begin()->second;
    EXPECT_EQ(page.view->presentation().panel, SpeedTestPanelState::tested(result));
    for (const SpeedReading& reading : page.view->panel()->presentation().readings) {
        ASSERT_TRUE(reading.bytesPerSecond);
        EXPECT_GT(*reading.bytesPerSecond, 0);
        EXPECT_FALSE(reading.isLive);
    }
    EXPECT_EQ(page.view->ladder()->presentation(), presentSpeedUseLadder(result));
    // Which uses the disk keeps up with depends on its speed at the moment
    // (a loaded machine may write under the slowest use's 30 MB/s): the
    // ladder is lit exactly when the measured speeds reach that use.
    EXPECT_EQ(page.view->ladder()->presentation().top.has_value(), keepsUp(result, SpeedTestUse::backups))
        << "write " << result.sequentialWrite << " B/s, read " << result.sequentialRead << " B/s";
    EXPECT_FALSE(page.testFileRemains());
    EXPECT_TRUE(page.alerts->alerts.empty());
    EXPECT_EQ(page.view->panel()->button()->text(), "Test again");

    // The same finished page is captured in both appearances. The turn() after the switch lets the
    // view take on the new colours before the picture is made.
    for (const auto& [preference, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                             std::pair{AppearancePreference::dark, "-dark"}}) {
        page.design.setAppearance(preference);
        page.turn();
        EXPECT_TRUE(screenshotShows(page.view.get(), DRAVIK_SCREENSHOT_DIR "/speed-test-real" + std::string(suffix) + ".png",
                                    {"How fast System reads and writes", "Test again", "Tested just now",
                                     QString::fromStdString(speedClass(result))}));
    }
}

TEST(SpeedTestRealModel, StopEndsARunningTestWithoutAnAlertAndKeepsTheEarlierResult) {
    RealSpeedTestPage page(RealSpeedTestPage::Model::endless);
    const StorageVolume selected = page.fixture.model().volume().selectedVolume().value();
    // Dated an hour back and with fixed figures, so it cannot be mistaken for a result of the run
    // that is stopped below.
    const SpeedTestResult earlier{.date = Date::now() - 3'600.0, .sequentialWrite = 90e6,
                                  .sequentialRead = 95e6, .randomRead = 9e6, .randomWrite = 7e6};
    page.speedTest->remember(earlier, selected.id);
    page.turn();
    page.click();
    // Waits for a first write figure and not just for the testing state, so the stop hits a test
    // that is really measuring.
    ASSERT_TRUE(page.runUntil([&] {
        return page.view->presentation().isTesting &&
               page.view->panel()->presentation().readings[0].bytesPerSecond.has_value();
    }));
    // A run that does not return keeps the testing state; the page stays responsive.
    EXPECT_EQ(page.view->panel()->button()->presentation().mode, SpeedTestButtonPresentation::Mode::stop);
    // During a test the earlier result is withdrawn from the ladder and the date label, though the
    // model still keeps it.
    EXPECT_EQ(page.view->presentation().ladderResult, std::nullopt);
    EXPECT_EQ(page.view->testedLabel(), nullptr);
    page.turn();
    EXPECT_TRUE(page.speedTest->isRunning());

    // The model's queue is not run between the two presses, so the second arrives before the page
    // has been told of the first one's outcome. It must neither start a new test nor raise an
    // alert.
    page.click();
    page.click();  // Stop pressed twice
    ASSERT_TRUE(page.runUntil([&] { return !page.speedTest->isRunning(); }));
    page.turn();
    EXPECT_TRUE(page.alerts->alerts.empty()) << "a cancel shows no alert";
    EXPECT_EQ(page.view->presentation().panel, SpeedTestPanelState::tested(earlier));
    EXPECT_FALSE(page.testFileRemains());
}

TEST(SpeedTestRealModel, RunningLowOnSpaceEndsInTheAlertAndRemovesTheFile) {
    SpeedTestConfiguration configuration = quickConfiguration();
    configuration.minimumFree = std::int64_t{1} << 62;  // above any folder's free space
    RealSpeedTestPage page(RealSpeedTestPage::Model::quick, configuration);
    page.click();
    ASSERT_TRUE(page.runUntil([&] { return !page.speedTest->isRunning(); }));
    page.turn();
    ASSERT_EQ(page.alerts->alerts.size(), 1u);
    EXPECT_EQ(page.alerts->alerts[0].title, "Dravik couldn\u2019t finish the test");
    EXPECT_EQ(page.alerts->alerts[0].message,
              "System ran low on space during the test, so it stopped. The test file was removed.");
    EXPECT_FALSE(page.testFileRemains());
    // Dismissing the alert has to clear the error in the model too; if it stayed there, the page
    // would have a reason to show the alert again.
    page.alerts->press("OK");
    page.turn();
    EXPECT_EQ(page.speedTest->error().value(), std::nullopt);
    EXPECT_EQ(page.view->presentation().alert, std::nullopt);
}

TEST(SpeedTestRealModel, TheBusyNoteFollowsTheModelsAroundTheTest) {
    RealSpeedTestPage page(RealSpeedTestPage::Model::quick);
    EXPECT_FALSE(page.view->busyNote()->isVisible());
    // Compression elsewhere is a warning, not a blocker: the note appears but the button stays
    // enabled.
    page.compression->set(CompressionPhase::compressing);
    page.turn();
    EXPECT_TRUE(page.view->busyNote()->isVisible());
    EXPECT_TRUE(page.view->panel()->button()->isEnabled());
    page.compression->set(CompressionPhase::idle);
    page.turn();
    EXPECT_FALSE(page.view->busyNote()->isVisible());
}

}  // namespace
}  // namespace dravik::test

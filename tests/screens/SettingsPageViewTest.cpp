// The Settings page over the real model, with a real update checker and
// feed engine where the update rows matter.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

#include "FakeEngineServer.h"
#include "FixtureModel.h"
#include "InMemoryUserDefaults.h"
#include "ScriptedUpdatePrompter.h"
#include "QtTestSupport.h"
#include "ScriptedUpdateEngine.h"
#include "core/PreferencesStore.h"
#include "design/views/DesignLabel.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SegmentButton.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "screens/settings/SettingsModelAdapter.h"
#include "screens/views/settings/GeneralSettingsPane.h"
#include "screens/views/settings/SettingsHeading.h"
#include "screens/views/settings/SettingsSymbolButton.h"
#include "screens/views/settings/SettingsView.h"
#include "screens/views/settings/UpdateNoticeBanner.h"
#include "screens/views/settings/UpdateSettingsRows.h"
#include "settings/FeedUpdateEngine.h"
#include "settings/UpdateChecker.h"

namespace dravik {
namespace {

using ScriptedPrompter = test::ScriptedUpdatePrompter;

// One release, 9.9, which is newer than the "1.0" that checker() reports as installed, so a check
// that reaches this feed finds an update. Its notesURL is the address the What's new button must
// open.
const std::string kFeed =
    R"({"releases": [{"version": "9.9", "notesURL": "https://dravik.example/releases/9.9"}]})";

// Builds the page in steps that each test puts together itself: checker() makes an update engine
// against the loopback server, services() wraps it for the page, and page() shows the view over
// the fixture's model. Work then moves only when a test pumps it, through turn() for what is
// already queued or until() for a reply still on its way. The checker's openURL captures the
// fixture, so a checker must stay local to its test.
class SettingsPageView : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences and the notice provider are put in place before f.make(), so the model is
        // built with them. A change to the order would leave the model starting from other
        // preferences.
        AppPreferences p;
        p.completedOnboarding = true;
        f.storePreferences(p);
        // No notice ships beside a test program.
        f.dependencies.privacyNotice = [] { return std::optional<std::string>(); };
        f.make();
        f.settle();
        // Only this path is routed here. Any other path, such as /missing.json, has no answer
        // prepared, which is how a failed check is produced.
        server.route("GET", "/feed.json", 200, kFeed);
    }

    // With no feed address the engine is still created and started, which is the state of a build
    // without updates. Each call replaces the fixture's engine, while updaterSettings, prompter
    // and f.defaults are shared by every checker made in the same test.
    std::shared_ptr<UpdateChecker> checker(std::optional<std::string> feed, std::chrono::milliseconds delay = {}) {
        // The slow route exists only when a delay is given. A delay of 5000 ms outlasts the total
        // timeout of 2 set below, so that check ends by timing out and not by reading the feed.
        if (delay.count() > 0) server.route("GET", "/slow.json", 200, kFeed, delay);
        FeedUpdateEngine::Dependencies d;
        d.mainExecutor = f.executor;
        d.clock = clock();
        d.settings = updaterSettings;
        d.prompter = prompter;
        // The engine's own opener reports success and records nothing. Only addresses opened
        // through the UpdateChecker land in `opened`.
        d.openURL = [](const std::string&) { return true; };
        d.currentVersion = "1.0";
        d.feedAddress = std::move(feed);
        d.limits.totalTimeout = 2;
        engine = FeedUpdateEngine::create(std::move(d));
        // Turned off before start(), so that the engine doesn't begin a check by itself. The tests
        // count on their click being what starts one.
        engine->setAutomaticChecks(false);
        engine->start();
        return UpdateChecker::create({.engine = engine,
                                      .currentVersion = "1.0",
                                      .defaults = f.defaults,
                                      .openURL = [this](const std::string& url) { opened.push_back(url); },
                                      .bringToFront = {}});
    }

    // Leaves the clock unset on purpose for page() to fill in. An empty server name goes with an
    // empty feed.
    static SettingsServices services(std::shared_ptr<UpdateChecker> updates, std::optional<std::string> server) {
        SettingsServices s;
        s.updates = std::move(updates);
        s.updateServer = std::move(server);
        return s;
    }

    // The fixed version and build give the row text "Dravik 1.0 (12)". The view is shown, not just
    // built, because isVisible() is false for a child of a hidden window and the screenshots need
    // a laid-out page.
    std::unique_ptr<SettingsView> page(SettingsServices services = {}) {
        if (!services.clock) services.clock = clock();
        services.bundleShortVersion = "1.0";
        services.bundleBuildVersion = "12";
        auto view = std::make_unique<SettingsView>(std::make_shared<SettingsModelAdapter>(f.modelPointer()),
                                                   std::move(services));
        view->resize(1000, 820);
        view->show();
        turn();
        return view;
    }

    std::shared_ptr<Clock> clock() { return f.home.sharedClock(); }
    // Settles the model first, then lets Qt deliver what that caused. The second pass gives work
    // queued during the first a chance to run before a test reads the widgets.
    void turn() {
        f.settle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Runs both main threads until `done` holds.
    bool until(const std::function<bool()>& done) {
        // The engine reports back through f.executor, so its queue has to be run on every poll.
        // Waiting on Qt alone would never see the result. The return value tells whether the
        // condition was met, hence the ASSERT_TRUE around each call.
        return test::waitUntil([&] {
            f.executor->runPending();
            return done();
        });
    }
    // Checks the same texts in both themes and writes one picture for each: "settings-general"
    // becomes settings-general-light.png and settings-general-dark.png. The appearance is global
    // to the design scope, so turn() must run between the switch and the picture.
    void shoot(QWidget& view, const std::string& name, const QStringList& texts) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                          std::pair{AppearancePreference::dark, "-dark"}}) {
            design.setAppearance(appearance);
            turn();
            // The directory macro has to expand to a string literal, since it is joined to "/" by
            // literal concatenation before `name` is added.
            EXPECT_TRUE(test::screenshotShows(&view, DRAVIK_SCREENSHOT_DIR "/" + name + suffix + ".png", texts));
        }
        // Back to light, so that the rest of the test doesn't go on in dark.
        design.setAppearance(AppearancePreference::light);
    }

    // Members are destroyed in reverse order: the fixture lets go of the engine before the server
    // it asks and before the model whose executor it uses, and the design scope goes last.
    test::DesignScope design;
    test::FixtureModel f;
    test::FakeEngineServer server{test::FakeEngineServer::Loopback{}};
    std::shared_ptr<test::InMemoryUserDefaults> updaterSettings = std::make_shared<test::InMemoryUserDefaults>();
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::shared_ptr<FeedUpdateEngine> engine;
    std::vector<std::string> opened;
};

TEST_F(SettingsPageView, TheGeneralPaneDescribesTheDiskAndChecksForUpdatesThroughTheFeed) {
    auto updates = checker(server.origin() + "/feed.json");
    // serverName() reduces the origin to the host, which is why the automatic row below says
    // 127.0.0.1.
    auto view = page(services(updates, FeedUpdateEngine::serverName(server.origin())));
    GeneralSettingsPane* general = view->generalPane();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(view->picker()->segmentCount(), 4u);
    EXPECT_EQ(general->currentDiskCard()->systemImage(), "internaldrive");
    EXPECT_EQ(general->accessSymbol()->symbol(), "checkmark.circle");
    EXPECT_EQ(general->accessRow()->titleLabel()->text(), "Writable disk");
    EXPECT_EQ(general->appearancePicker()->currentText(), "System");
    EXPECT_EQ(general->appearancePicker()->width(), 150);
    UpdateSettingsRows* rows = general->updateRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->versionRow()->titleLabel()->text(), "Dravik 1.0 (12)");
    EXPECT_EQ(rows->versionRow()->detailLabel()->text(), "Not checked for updates yet");
    EXPECT_EQ(rows->automaticRow()->detailLabel()->text(),
              "Once a day, Dravik asks 127.0.0.1 for the newest version. Nothing about your files is sent.");
    EXPECT_FALSE(general->releaseNotesButton()->isEnabled()) << "no web site in a test build";
    shoot(*view, "settings-general", {"Settings", "Color theme", "Current disk", "Writable disk", "About Dravik",
                                      "Dravik 1.0 (12)", "Not checked for updates yet"});

    // The button is disabled within the click itself, before any reply can have arrived, so the
    // next line needs no pumping.
    QTest::mouseClick(rows->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(rows->checkButton()->isEnabled()) << "one check at a time";
    // The prompt is the sign that the reply came in. The turn() after it lets the rows take up the
    // new state.
    ASSERT_TRUE(until([&] { return !prompter->prompts.empty(); }));
    turn();
    EXPECT_EQ(rows->versionRow()->detailLabel()->text(), "Dravik 9.9 is available.");
    EXPECT_TRUE(rows->releaseBlock()->isVisible());
    EXPECT_TRUE(rows->updateButton()->isEnabled());
    EXPECT_TRUE(rows->checkButton()->isEnabled());
    EXPECT_FALSE(updates->notice()) << "the prompt shows it; no banner as well";
    QTest::mouseClick(rows->whatsNewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://dravik.example/releases/9.9"});
    shoot(*view, "settings-general-update",
          {"Dravik 9.9 is available.", "Update", "What’s new", "Check for updates automatically"});
}

TEST_F(SettingsPageView, WithoutAFeedNothingChecksButTheNotesStillOpen) {
    // A release remembered from an earlier run, with no feed any more.
    f.defaults->setData(UpdateChecker::kLatestReleaseKey, AvailableRelease{"9.9", "https://dravik.example/9.9"}.encoded());
    // Created after the release was stored, so it starts with a known release although it has no
    // feed. That separates the two buttons: Update needs a feed, What's new needs only the notes
    // address.
    auto updates = checker(std::nullopt);
    auto view = page(services(updates, std::nullopt));
    UpdateSettingsRows* rows = view->generalPane()->updateRows();
    EXPECT_FALSE(rows->checkButton()->isEnabled());
    EXPECT_FALSE(rows->updateButton()->isEnabled());
    EXPECT_TRUE(rows->whatsNewButton()->isEnabled());
    EXPECT_EQ(rows->automaticRow()->detailLabel()->text(),
              "No update feed is set up, so Dravik doesn’t check for updates.");
    // The banner is built by hand from the remembered release, to show that it follows the same
    // rule as the rows. latest() holds a value here only because of the data stored above.
    UpdateNoticeBanner banner(*updates->latest().value(), updates);
    EXPECT_FALSE(banner.updateButton()->isEnabled());
    EXPECT_TRUE(banner.whatsNewButton()->isEnabled());

    updates->dismiss("9.9");
    // Both checkers read the same defaults. Without this removal the second one would start with
    // 9.9 again, and its row would not be back to "Not checked for updates yet".
    f.defaults->remove(UpdateChecker::kLatestReleaseKey);
    auto fresh = checker(std::nullopt);
    auto second = page(services(fresh, std::nullopt));
    EXPECT_EQ(second->generalPane()->updateRows()->versionRow()->detailLabel()->text(), "Not checked for updates yet");
}

TEST_F(SettingsPageView, AFailedOrStalledCheckChangesNothingButDisablesWhileItRuns) {
    // Two ways to fail: the first path has no route, and the second answers too late. Both must
    // end with the same prompt and the same unchanged rows.
    for (const char* route : {"/missing.json", "/slow.json"}) {
        SCOPED_TRACE(route);
        // The prompter is shared by both rounds. A prompt left from the first would end the wait
        // at once in the second, and prompts[0] would be the old one.
        prompter->prompts.clear();
        auto updates = checker(server.origin() + route, std::chrono::milliseconds(5000));
        auto view = page(services(updates, "127.0.0.1"));
        UpdateSettingsRows* rows = view->generalPane()->updateRows();
        QTest::mouseClick(rows->checkButton(), Qt::LeftButton);
        EXPECT_FALSE(rows->checkButton()->isEnabled());
        ASSERT_TRUE(until([&] { return !prompter->prompts.empty(); }));
        turn();
        EXPECT_EQ(prompter->prompts[0].title, "Dravik couldn’t check for updates.");
        EXPECT_EQ(rows->versionRow()->detailLabel()->text(), "Not checked for updates yet");
        // A failed check doesn't count as a check, so no time is recorded and the row keeps its
        // first text.
        EXPECT_FALSE(updates->lastCheckedAt().value());
        EXPECT_TRUE(rows->checkButton()->isEnabled());
    }
}

TEST_F(SettingsPageView, ADisconnectedDiskSaysSoAndALongNameStaysOnOneLine) {
    StorageVolume data = test::FixtureModel::dataVolume();
    // The line break and the 300 extra letters test two things: the title must drop the break, and
    // the row must not grow wider than the page.
    data.name = "Photos\nof 2024 " + std::string(300, 'x');
    f.volumes = {test::FixtureModel::startupVolume(), data};
    // The model has to learn of the new list before a disk in it can be selected by its ID.
    f.model().volume().refreshVolumes();
    f.model().volume().selectVolume(test::FixtureModel::kDataID);
    turn();
    auto view = page();
    GeneralSettingsPane* general = view->generalPane();
    EXPECT_EQ(general->currentDiskCard()->systemImage(), "externaldrive");
    DesignLabel* name = general->volumeRow()->titleLabel();
    EXPECT_FALSE(name->text().contains('\n'));
    // One line of the label's own font, with 4 pixels to spare. A wrapped name would need at least
    // twice the font height.
    EXPECT_LE(name->height(), name->fontMetrics().height() + 4) << "one line";
    EXPECT_LE(general->volumeRow()->width(), view->width());

    // The selected disk vanishes from the list but stays selected, so the pane shows it as
    // disconnected and doesn't fall back to the startup disk.
    f.volumes = {test::FixtureModel::startupVolume()};
    f.model().volume().refreshVolumes();
    turn();
    EXPECT_EQ(general, view->generalPane()) << "the pane follows the model in place";
    EXPECT_EQ(general->currentDiskCard()->systemImage(), "externaldrive.badge.xmark");
    EXPECT_EQ(general->accessSymbol()->symbol(), "externaldrive.badge.xmark");
    EXPECT_EQ(general->accessSymbol()->colorToken(), TXColor::secondary);
    EXPECT_EQ(general->volumeRow()->detailLabel()->text(), "Disconnected");
    EXPECT_EQ(general->accessRow()->titleLabel()->text(), "Reconnect this disk to continue");
    EXPECT_EQ(general->accessRow()->detailLabel()->text(), "Then refresh disks. Records are kept.");
    EXPECT_TRUE(general->refreshButton()->isEnabled());
    shoot(*view, "settings-general-disconnected",
          {"Disconnected", "Reconnect this disk to continue", "Then refresh disks. Records are kept."});

    // Compared with the count before the click, because the earlier refreshes already called the
    // provider.
    const int calls = f.providerCalls;
    QTest::mouseClick(general->refreshButton(), Qt::LeftButton);
    EXPECT_GT(f.providerCalls, calls);
}

TEST_F(SettingsPageView, ThePaneLivesInTheModelAndEachOpensAtItsTop) {
    auto view = page();
    view->resize(1000, 360);  // the General pane scrolls
    turn();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // If the page didn't scroll, the check for position 0 at the end would hold without proving
    // anything.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Watched, not compared by address: a new area may take the old one's memory.
    QPointer<QScrollArea> before = view->scrollArea();

    // Segments follow the order of the panes: 0 is General, 2 is agents and 3 is local data.
    QTest::mouseClick(view->picker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(f.model().navigation().settingsPane().value(), SettingsPane::agents);
    EXPECT_EQ(view->shownPane(), SettingsPane::agents);
    // The QPointer becomes null when the old area is deleted. If it still exists, it must at least
    // not be the one on show.
    EXPECT_TRUE(before.isNull() || before.data() != view->scrollArea());
    QTest::mouseClick(view->picker()->segment(0), Qt::LeftButton);
    turn();
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);

    // Set on the model while no click is involved, then the view is destroyed. The new view can
    // know the pane only from the model.
    f.model().navigation().setSettingsPane(SettingsPane::localData);
    view.reset();
    auto again = page();
    EXPECT_EQ(again->shownPane(), SettingsPane::localData);
    EXPECT_EQ(again->picker()->highlightedIndex(), 3u);
    EXPECT_EQ(again->flags().showExclusions, false);
}

TEST_F(SettingsPageView, TheColorThemeIsSavedAtOnceAndAMissingNoticeIsTheModelsError) {
    auto view = page();
    QComboBox* picker = view->generalPane()->appearancePicker();
    picker->setCurrentIndex(2);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex(), so the
    // test sends it by hand. Index 2 is Dark.
    emit picker->activated(2);
    EXPECT_EQ(f.model().settings().preferences().appearance, AppearancePreference::dark);
    // A second store reads the same defaults, which shows that the choice was written and not only
    // held by the model.
    EXPECT_EQ(PreferencesStore(*f.defaults, {}).load().appearance, AppearancePreference::dark);

    // Kept to show that an error leaves the pane in place. SetUp() supplies no notice, so the
    // click below ends in the model's error message.
    QWidget* pane = view->pane();
    QTest::mouseClick(view->generalPane()->privacyButton(), Qt::LeftButton);
    turn();
    EXPECT_EQ(f.model().navigation().errorMessage().value(), "The bundled privacy notice could not be opened.");
    EXPECT_EQ(view->pane(), pane);
    EXPECT_EQ(view->generalPane()->appearancePicker()->currentText(), "Dark");
}

// Uses an engine that sends events on request, so each state of the banner is reached directly,
// with no server and no waiting.
TEST(UpdateNoticeBanner, OffersTheReleaseAndClosesUntilTheNextStart) {
    test::DesignScope design;
    auto engine = std::make_shared<test::ScriptedUpdateEngine>();
    std::vector<std::string> opened;
    auto updates = UpdateChecker::create({.engine = engine,
                                          .currentVersion = "1.0",
                                          .defaults = std::make_shared<test::InMemoryUserDefaults>(),
                                          .openURL = [&](const std::string& url) { opened.push_back(url); },
                                          .bringToFront = {}});
    const AvailableRelease release{"9.9", "https://dravik.example/releases/9.9"};
    engine->send(update::Found{release, false});
    ASSERT_EQ(updates->notice(), release);

    QWidget column;
    auto* banner = new UpdateNoticeBanner(release, updates, &column);
    // heightForWidth() is -1 for a widget whose height doesn't depend on its width. In that case
    // the size hint gives the height.
    column.resize(760, banner->heightForWidth(760) > 0 ? banner->heightForWidth(760) : banner->sizeHint().height());
    banner->resize(column.size());
    column.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(banner->title()->text(), "Dravik 9.9 is available");
    EXPECT_EQ(test::a11y(banner->title()).role, QAccessible::Heading);
    EXPECT_EQ(banner->closeButton()->accessibleName(), "Close update notice");
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                      std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(appearance);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::screenshotShows(banner, DRAVIK_SCREENSHOT_DIR "/update-banner" + std::string(suffix) + ".png",
                                          {"Dravik 9.9 is available", "Update", "What’s new",
                                           "Update opens its download page, where you get the new version. Your "
                                           "settings and history are kept."}));
    }

    engine->send(update::CanCheckChanged{false});
    EXPECT_FALSE(banner->updateButton()->isEnabled());
    // Enabled again before the Update click further down, since a disabled button ignores the
    // mouse.
    engine->send(update::CanCheckChanged{true});
    QTest::mouseClick(banner->whatsNewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{release.notesURL});
    QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
    // The Update button works by asking the engine for a check, and one click asks once.
    EXPECT_EQ(engine->checks, 1);
    EXPECT_FALSE(updates->notice()) << "installing puts the notice aside";

    engine->send(update::Found{AvailableRelease{"10.0", release.notesURL}, false});
    ASSERT_TRUE(updates->notice());
    // The banner is given the new release explicitly, so that closing it applies to 10.0 and not
    // to the 9.9 it was built with.
    banner->setRelease(*updates->notice());
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(updates->notice());
    EXPECT_EQ(updates->latest().value()->version, "10.0") << "the settings rows still show it";
}

}  // namespace
}  // namespace dravik

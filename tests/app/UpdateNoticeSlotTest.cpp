// The update notice above the pages: when it shows, what its buttons do,
// and the whole road on the real model, root view and feed engine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <filesystem>

#include "FakeEngineServer.h"
#include "FixtureModel.h"
#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "QtTestSupport.h"
#include "ScriptedUpdateEngine.h"
#include "TempTree.h"
#include "agent/views/AgentSettingsView.h"
#include "app/AppearanceFollowing.h"
#include "app/ShellModelAdapter.h"
#include "app/views/TessikRootView.h"
#include "app/views/UpdateNoticeSlot.h"
#include "design/views/DesignContext.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SegmentButton.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "design/views/DesignLabel.h"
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

using Work = ContainerStorageModel::Work;

// Higher than the 1.0 the checkers here run, so it counts as an update. The slot tests hand it to
// the engine directly, while the feed served in RootViewUpdates names the same version and notes
// address.
const AvailableRelease kRelease{"9.9", "https://dravik.example/releases/9.9"};

// A checker running 1.0 over an engine the test scripts.
std::shared_ptr<UpdateChecker> checkerOver(std::shared_ptr<test::ScriptedUpdateEngine> engine) {
    // The two callbacks stay empty because the tests over this checker press just the update and
    // close buttons. The in-memory defaults are new for each checker, so a version put aside in
    // one test cannot keep the notice away in another.
    return UpdateChecker::create({.engine = std::move(engine),
                                  .currentVersion = "1.0",
                                  .defaults = std::make_shared<test::InMemoryUserDefaults>(),
                                  .openURL = {},
                                  .bringToFront = {}});
}

// Qt events are delivered on both sides of the settle: first what a click or signal has queued, so
// the model sees it, then what the settling model has posted to the widgets. Without the last pass
// a check right after this could read the old widgets.
void turn(test::FixtureModel& f) {
    QCoreApplication::processEvents();
    f.settle();
    QCoreApplication::processEvents();
}

TEST(UpdateNoticeSlot, ShowsTheReleaseOnlyWhileNothingKeepsItAway) {
    test::DesignScope design;
    test::FixtureModel f;  // the welcome shows until onboarding is done
    f.make();
    f.settle();
    auto engine = std::make_shared<test::ScriptedUpdateEngine>();
    auto updates = checkerOver(engine);
    // The test holds both observables itself and pushes values into them, so no compression or
    // container work has to run to reach these states.
    auto phase = std::make_shared<Observable<CompressionPhase>>(CompressionPhase::idle);
    auto work = std::make_shared<Observable<std::optional<Work>>>();
    UpdateNoticeSlot slot({std::make_shared<ShellModelAdapter>(f.modelPointer()), updates, phase, work});
    slot.resize(900, 200);
    engine->send(update::Found{kRelease, false});
    turn(f);
    EXPECT_FALSE(slot.visibleRelease()) << "not over the welcome";
    EXPECT_TRUE(slot.isHidden());

    // The engine sends nothing more here. The release found during the welcome has to be
    // remembered and shown once onboarding ends.
    f.model().workspaceActions().completeOnboardingWithoutScan();
    turn(f);
    EXPECT_EQ(slot.visibleRelease(), kRelease);
    ASSERT_NE(slot.banner(), nullptr);
    EXPECT_FALSE(slot.isHidden());

    // Takes a turn before it looks, so each change of phase or work can be checked in one line. It
    // is true when the slot has both a release and a banner, and false as soon as either is
    // missing.
    const auto shows = [&] {
        turn(f);
        return slot.visibleRelease().has_value() && slot.banner() != nullptr;
    };
    // Measuring leaves the notice up and compressing takes it away. The phase goes back to idle
    // before the container work is tried, so that each source is seen to hide the notice by
    // itself.
    phase->set(CompressionPhase::measuring);
    EXPECT_TRUE(shows());
    phase->set(CompressionPhase::compressing);
    EXPECT_FALSE(shows());
    EXPECT_TRUE(slot.isHidden()) << "no room taken while it shows nothing";
    phase->set(CompressionPhase::idle);
    work->set(Work::startingOrStopping);
    EXPECT_TRUE(shows());
    work->set(Work::cleaning);
    EXPECT_FALSE(shows());
    work->set(std::nullopt);
    EXPECT_TRUE(shows());

    // The release came from the script and not from a check, so the counter is still 0 here and
    // the click accounts for the one check expected.
    QTest::mouseClick(slot.banner()->updateButton(), Qt::LeftButton);
    EXPECT_EQ(engine->checks, 1) << "one install, one check";
    EXPECT_FALSE(shows()) << "installing puts the notice aside";
}

TEST(UpdateNoticeSlot, FadesInAndOutUnlessMotionIsReduced) {
    test::DesignScope design(AppearancePreference::light, AccessibilityOptions{});  // motion allowed
    test::FixtureModel f;
    AppPreferences p;
    p.completedOnboarding = true;
    // Stored before make(), so that the model starts with onboarding done and the welcome does not
    // hold the notice back.
    f.storePreferences(p);
    f.make();
    f.settle();
    auto engine = std::make_shared<test::ScriptedUpdateEngine>();
    auto updates = checkerOver(engine);
    QWidget window;
    window.resize(900, 300);
    // The window owns the slot. Compression phase and container work are both null here: the slot
    // accepts that and shows the release as if neither were in the way.
    auto* slot =
        new UpdateNoticeSlot({std::make_shared<ShellModelAdapter>(f.modelPointer()), updates, nullptr, nullptr}, &window);
    slot->resize(900, 200);
    window.show();
    // The release is sent after the window is on screen, so the fade runs on a slot that can
    // really be seen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    engine->send(update::Found{kRelease, false});
    turn(f);
    EXPECT_TRUE(slot->isFading());
    ASSERT_TRUE(test::waitUntil([&] { return !slot->isFading(); }));
    EXPECT_EQ(slot->banner()->graphicsEffect(), nullptr) << "a settled banner paints directly";

    QTest::mouseClick(slot->banner()->closeButton(), Qt::LeftButton);
    turn(f);
    EXPECT_TRUE(slot->isFading());
    EXPECT_NE(slot->banner(), nullptr) << "it fades out first";
    ASSERT_TRUE(test::waitUntil([&] { return slot->banner() == nullptr; }));
    EXPECT_TRUE(slot->isHidden());

    AccessibilityOptions reduced;
    reduced.reduceMotion = true;
    // Changed while the slot is already built, so the slot has to respect the option at its next
    // change and not just the value it was created with.
    design.accessibility->set(reduced);
    updates->dismiss("");  // another version put aside: 9.9 comes back
    turn(f);
    EXPECT_FALSE(slot->isFading()) << "at once under reduce motion";
    EXPECT_NE(slot->banner(), nullptr);
}

// The main window over the real model, with the feed engine on a clock of its own.
class RootViewUpdates : public ::testing::Test {
protected:
    // The order matters: preferences and files are in place before the model is made, and the feed
    // has its answer before an engine knows the address.
    void SetUp() override {
        AppPreferences p;
        p.completedOnboarding = true;
        f.storePreferences(p);
        f.home.folder("Library/Caches/com.alpha", 12 * test::FixtureHome::kMiB, 30);  // something to clean up
        f.make();
        f.settle();
        server.route("GET", "/feed.json", 200,
                     R"({"releases": [{"version": "9.9", "notesURL": "https://dravik.example/releases/9.9"}]})");
        FeedUpdateEngine::Dependencies d;
        d.mainExecutor = f.executor;
        // The engine sleeps on a clock of its own. A test can jump to the first scheduled check
        // without moving the time that the model and the root view read from the fixture's home.
        d.clock = updateClock;
        d.settings = std::make_shared<test::InMemoryUserDefaults>();
        d.prompter = std::make_shared<NoPrompts>();
        d.currentVersion = "1.0";
        d.feedAddress = server.origin() + "/feed.json";
        engine = FeedUpdateEngine::create(std::move(d));
        updates = UpdateChecker::create(
            {.engine = engine, .currentVersion = "1.0", .defaults = f.defaults, .openURL = {}, .bringToFront = {}});
    }

    // A prompt fails the test and is left unanswered: in these tests a found release has to show
    // through the notice and the settings rows.
    struct NoPrompts final : UpdatePrompter {
        void present(const Prompt&, std::function<void(std::size_t)>) override { ADD_FAILURE() << "no prompt"; }
    };

    // Builds the root view over the fixture and takes one turn, so its page is in place on return.
    // The caller owns the view, and as a local of the test it is destroyed before the fixture
    // members it uses.
    std::unique_ptr<TessikRootView> root(std::function<QWidget*(QWidget*)> agentSettings = {}) {
        auto view = std::make_unique<TessikRootView>(TessikRootView::Dependencies{
            .model = f.modelPointer(),
            .mainExecutor = f.executor,
            .clock = f.home.sharedClock(),
            .watchMounts = {},
            .announcer = f.announcer,
            .alerts = nullptr,
            .workspace = f.workspace,
            .agentProposals = nullptr,
            .containerDisks = nullptr,
            .updates = updates,
            .updateServer = FeedUpdateEngine::serverName(server.origin()),
            .openAtLoginRow = {},
            .agentSettings = std::move(agentSettings),
            .containers = nullptr});
        view->resize(1280, 800);
        view->show();
        turn(f);
        return view;
    }
    // Runs the executor's queue before each look at the condition. The feed's answer comes over a
    // real loopback connection, and what follows from it is handed to that executor, so waiting
    // alone would not be enough.
    bool until(const std::function<bool()>& done) {
        return test::waitUntil([&] {
            f.executor->runPending();
            return done();
        });
    }

    // Members are destroyed in reverse order: the checker and the engine go first, then the server
    // they read from, then the model, and the design scope last.
    test::DesignScope design;
    test::FixtureModel f;
    test::FakeEngineServer server{test::FakeEngineServer::Loopback{}};
    std::shared_ptr<test::ManualClock> updateClock = std::make_shared<test::ManualClock>();
    std::shared_ptr<FeedUpdateEngine> engine;
    std::shared_ptr<UpdateChecker> updates;
};

TEST_F(RootViewUpdates, AScheduledCheckBringsTheNoticeACleanupHidesItAndClosingLeavesItInSettings) {
    auto view = root();
    UpdateNoticeSlot* slot = view->updateNotice();
    updates->start();
    // The engine must already be asleep on the clock when it is advanced. Were the clock moved
    // first, the sleep would start from the later time and the check would not come due.
    updateClock->waitForSleepers(1);
    updateClock->advance(FeedUpdateEngine::kFirstCheckDelay);
    ASSERT_TRUE(until([&] { return slot->banner() != nullptr; })) << "the scheduled check found 9.9";
    EXPECT_EQ(slot->banner()->title()->text(), "Dravik 9.9 is available");
    // The banner's position is relative to the slot, and mapTo carries it over to the root view,
    // so the sum is the page's top padding plus the space the slot keeps above the banner.
    EXPECT_EQ(slot->mapTo(view.get(), slot->banner()->pos()).y(), TessikRootView::kDetailTopPadding +
                                                                     UpdateNoticeSlot::kTopSpace);

    // A cleanup keeps it away until it ends.
    f.publishScan();
    TessikModel& m = f.model();
    std::set<Uuid> ids;
    // Takes the first selectable candidate and no other, which is enough for a plan. The folder
    // laid out in SetUp is there to provide one.
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.isSelectable() && ids.empty()) ids.insert(c.id);
    ASSERT_FALSE(ids.empty());
    m.review().setActivePlan(m.volume().planner()->makePlan(m.scan().snapshot().value(), ids, CleanupOrigin::manual));
    m.cleanup().executeActivePlan(false);
    ASSERT_NE(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    // Events are delivered without settling the model, since settling would let the cleanup run to
    // its end before the hidden notice could be checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(slot->banner(), nullptr);
    f.settle();
    turn(f);
    ASSERT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    ASSERT_NE(slot->banner(), nullptr) << "back once the cleanup ended";

    QTest::mouseClick(slot->banner()->closeButton(), Qt::LeftButton);
    turn(f);
    EXPECT_EQ(slot->banner(), nullptr);
    m.review().closeCleanupSheet();
    m.navigation().setSection(AppSection::settings);
    turn(f);
    auto* settings = qobject_cast<SettingsView*>(view->page());
    ASSERT_NE(settings, nullptr);
    UpdateSettingsRows* rows = settings->generalPane()->updateRows();
    // Closing the notice puts away the banner and not the finding: the checker still holds 9.9,
    // and the settings rows read it from there.
    EXPECT_EQ(rows->versionRow()->detailLabel()->text(), "Dravik 9.9 is available.");
    EXPECT_TRUE(rows->releaseBlock()->isVisible());
}

TEST_F(RootViewUpdates, TheAgentsPaneIsTheAgentsOwnViewBuiltAfreshEachTime) {
    test::TempTree home;
    int built = 0;
    // Captures the counter and the temporary home by reference. Both are declared before the view,
    // so they outlive it and each call it makes to this factory.
    auto view = root([&](QWidget* parent) -> QWidget* {
        ++built;
        return new AgentSettingsView({.mainExecutor = f.executor,
                                      .clock = f.home.sharedClock(),
                                      .executablePath = "/usr/bin/dravik",
                                      .homeFolder = home.root(),
                                      .mailbox = AgentMailbox(home.path("support/Agent"), f.home.clock()),
                                      .drainBridge = [] {},
                                      .shell = AgentShell("/bin/bash", AgentShell::kDefaultTimeout)},
                                     parent);
    });
    // The pane is chosen before the section, so Settings opens directly on the agents and the
    // factory runs once.
    f.model().navigation().setSettingsPane(SettingsPane::agents);
    f.model().navigation().setSection(AppSection::settings);
    turn(f);
    auto* settings = qobject_cast<SettingsView*>(view->page());
    ASSERT_NE(settings, nullptr);
    auto* agents = qobject_cast<AgentSettingsView*>(settings->pane());
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(built, 1);
    ASSERT_TRUE(until([&] { return agents->pane().state().value().statuses.size() == 3; }));
    turn(f);
    // Puts the pictures in a folder beside the screenshot folder: with out/shots as the setting
    // they go to out/screens.
    const std::filesystem::path folder = std::filesystem::path(DRAVIK_SCREENSHOT_DIR).parent_path() / "screens";
    std::filesystem::create_directories(folder);
    for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                      std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(appearance);
        turn(f);
        EXPECT_TRUE(test::screenshotShows(settings, (folder / ("settings-agents" + std::string(suffix) + ".png")).string(),
                                          {"Settings", "Agents", "Copy command"}));
    }
    design.setAppearance(AppearancePreference::light);

    // Leaves the agents pane for the first one and comes back. The count goes from 1 to 2, so the
    // earlier view was not kept, and no turn is needed because the picker changes the pane within
    // the click.
    QTest::mouseClick(settings->picker()->segment(0), Qt::LeftButton);
    QTest::mouseClick(settings->picker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(built, 2) << "its state starts fresh each time it shows";
}

TEST_F(RootViewUpdates, TheColorThemeIsSavedAndTheWindowFollows) {
    // Held in a local for the whole test, because the design context follows the saved theme
    // through this observation.
    Observation following = followAppearance(f.model(), DesignContext::shared(), f.executor);
    auto view = root();
    f.model().navigation().setSection(AppSection::settings);
    turn(f);
    auto* settings = qobject_cast<SettingsView*>(view->page());
    ASSERT_NE(settings, nullptr);
    QComboBox* picker = settings->generalPane()->appearancePicker();
    // Setting the index from code does not emit activated, which Qt sends for a choice made by the
    // user, so the test emits it as well.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    turn(f);
    // Two separate results: the choice has reached the saved preferences, and the observation has
    // carried it on to the design context.
    EXPECT_EQ(f.model().settings().preferences().appearance, AppearancePreference::dark);
    EXPECT_EQ(DesignContext::shared().appearancePreference(), AppearancePreference::dark);
}

}  // namespace
}  // namespace dravik

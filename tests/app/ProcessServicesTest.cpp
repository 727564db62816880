#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FixtureModel.h"
#include "ManualClock.h"
#include "QtTestSupport.h"
#include "app/AppearanceFollowing.h"
#include "app/ModelCleanupQuitting.h"
#include "app/ProcessServices.h"
#include "design/views/DesignContext.h"

namespace dravik {
namespace {

// Stands in for three services at once. The counters record each call, while the flags and
// `attached` record the lasting effect, so repeated wiring can raise a counter without changing
// what the tests compare. The model is held weakly, so this object does not keep it alive.
struct Counting final : AgentBridging, DriveHealthMonitoring, StoryMapStarting {
    int attaches = 0, driveStarts = 0, storyStarts = 0, terminations = 0;
    std::weak_ptr<TessikModel> attached;
    bool driveStarted = false, storyStarted = false;

    // Each real service starts once however often it is asked.
    void attach(const std::shared_ptr<TessikModel>& model) override {
        ++attaches;
        // The first model stays attached while it lives; a later one takes its place only after
        // the first has gone.
        if (attached.expired()) attached = model;
    }
    void applicationWillTerminate() override { ++terminations; }
    void start() override {
        ++driveStarts;
        driveStarted = true;
    }
    void startIdleStoryMaps(const std::shared_ptr<TessikModel>&) override {
        ++storyStarts;
        storyStarted = true;
    }
};

struct Target final : MaintainClickTarget {
    int reviews = 0;
    void reviewFloorCleanup() override { ++reviews; }
};

// No container cleanup or machine removal runs in these tests.
class QuitsAtOnce final : public QuitConfirming {
public:
    // Answers before returning, so a quit in these tests is not held up by a question.
    void confirmQuit(std::function<void(bool)> answer) override { answer(true); }
};

class NoContainerWork final : public FinishingWork {
public:
    // Null tells the caller that there is no work to wait for.
    std::shared_ptr<WorkCompletion> finishingWork(double) override { return nullptr; }
};

class ProcessServicesTest : public ::testing::Test {
protected:
    ProcessServicesTest() {
        fixture.make();
        fixture.settle();
        delegate = std::make_unique<DravikAppDelegate>(DravikAppDelegate::Dependencies{
            .mainExecutor = fixture.executor,
            .clock = std::make_shared<test::ManualClock>(),
            .partitioning = std::make_shared<QuitsAtOnce>(),
            .containers = std::make_shared<NoContainerWork>(),
            .cleanup = std::make_shared<ModelCleanupQuitting>(fixture.executor, std::make_shared<test::ManualClock>()),
            .offerMove = {},
            .startUpdater = {},
            .installNotificationDelegate = {},
            .relaunch = {},
        });
        // The three service pointers share ownership of the one Counting object, each pointing at
        // the base that is needed. The terminate callback only counts, so the test process keeps
        // running.
        services = std::make_unique<ProcessServices>(ProcessServices::Dependencies{
            .delegate = delegate.get(),
            .clicks = &clicks,
            .mainExecutor = fixture.executor,
            .agentBridge = std::shared_ptr<AgentBridging>(counting, counting.get()),
            .driveHealth = std::shared_ptr<DriveHealthMonitoring>(counting, counting.get()),
            .storyMaps = std::shared_ptr<StoryMapStarting>(counting, counting.get()),
            .clickTarget =
                [this](const std::shared_ptr<TessikModel>&) {
                    ++targetsMade;
                    return target;
                },
            .terminate = [this] { ++terminations; },
        });
    }

    test::FixtureModel fixture;
    MaintainNotificationClicks clicks;
    std::shared_ptr<Counting> counting = std::make_shared<Counting>();
    std::shared_ptr<Target> target = std::make_shared<Target>();
    std::unique_ptr<DravikAppDelegate> delegate;
    // Holds plain pointers to `delegate` and `clicks`, so it is declared after both and destroyed
    // before them.
    std::unique_ptr<ProcessServices> services;
    int targetsMade = 0, terminations = 0;
};

TEST_F(ProcessServicesTest, MenuWiringConnectsTheModelWithoutAWindow) {
    clicks.clicked("tessik.maintain.floor");  // a click that came before any model
    services->menuAppeared(fixture.modelPointer());
    EXPECT_TRUE(delegate->hasModel());
    EXPECT_EQ(counting->attached.lock(), fixture.modelPointer());
    EXPECT_TRUE(counting->driveStarted);
    EXPECT_TRUE(counting->storyStarted);
    EXPECT_EQ(target->reviews, 1);  // the waiting click is handled now
    EXPECT_FALSE(clicks.waiting());
    // The menu's wiring does not end a background start.
    delegate->didFinishLaunching({"dravik", "--launched-at-login"});
    // Runs whatever the wiring may have posted. Without this pass the check below could succeed
    // only because the end of the background start was still waiting.
    fixture.executor->runPending();
    EXPECT_TRUE(delegate->launchedAtLogin());
}

TEST_F(ProcessServicesTest, WiringAgainOnEveryAppearanceIsHarmless) {
    delegate->didFinishLaunching({"dravik", "--agent-launch"});
    services->menuAppeared(fixture.modelPointer());
    services->windowAppeared(fixture.modelPointer());
    EXPECT_TRUE(delegate->launchedAtLogin());  // the end of the background start waits for the next pass
    fixture.executor->runPending();
    EXPECT_FALSE(delegate->launchedAtLogin());
    services->windowAppeared(fixture.modelPointer());  // closed and reopened
    services->menuAppeared(fixture.modelPointer());
    fixture.executor->runPending();

    EXPECT_EQ(counting->attached.lock(), fixture.modelPointer());
    EXPECT_EQ(targetsMade, 1);  // one click target for the one model
    clicks.clicked("tessik.maintain.floor");
    // Still one review after two window and two menu appearances, so repeated wiring did not
    // register the click handler more than once.
    EXPECT_EQ(target->reviews, 1);
}

TEST_F(ProcessServicesTest, TheModelsRelaunchSetsTheFlagAndAsksToQuit) {
    services->windowAppeared(fixture.modelPointer());
    // The test does not touch the delegate's flag itself: the request has to travel from the model
    // through the wiring to the delegate and the terminate callback.
    fixture.model().workspaceActions().relaunchApp();
    EXPECT_TRUE(delegate->relaunchAfterQuit());
    EXPECT_EQ(terminations, 1);
}

TEST(AppearanceFollowing, TheWindowFollowsTheStoredPreferenceAtOnce) {
    test::FixtureModel fixture;
    AppPreferences stored;
    stored.appearance = AppearancePreference::dark;
    fixture.storePreferences(stored);
    fixture.make();
    fixture.settle();
    // Both the scope and the desktop start out light, so the dark result below can come only from
    // the stored preference.
    test::DesignScope scope(AppearancePreference::light);
    scope.appearance->set({.bestMatch = Appearance::light});  // the desktop is light
    DesignContext& context = DesignContext::shared();
    // The dark check follows without a runPending(), so the stored value has to be applied within
    // this call. Later edits get a runPending() before they are checked.
    Observation following = followAppearance(fixture.model(), context, fixture.executor);
    EXPECT_EQ(context.appearance(), Appearance::dark);

    struct Case {
        AppearancePreference preference;
        Appearance shown;
    };
    // System comes first and moves the window from dark to the desktop's light. The step from
    // system to light leaves the shown appearance as it was, so the preference is compared as
    // well.
    for (const Case& c : {Case{AppearancePreference::system, Appearance::light},
                          Case{AppearancePreference::light, Appearance::light},
                          Case{AppearancePreference::dark, Appearance::dark}}) {
        fixture.model().settings().editPreferences([&](AppPreferences& p) { p.appearance = c.preference; });
        fixture.executor->runPending();
        EXPECT_EQ(context.appearancePreference(), c.preference);
        EXPECT_EQ(context.appearance(), c.shown);
    }
}

TEST_F(ProcessServicesTest, TheQuitPathTellsTheAgentBridge) {
    services->menuAppeared(fixture.modelPointer());
    services->willTerminate();
    EXPECT_EQ(counting->terminations, 1);
}

}  // namespace
}  // namespace dravik

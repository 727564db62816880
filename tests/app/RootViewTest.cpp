/*
 * Runs the real root view in a main window over a fixture model, with fakes for the disks, the
 * mount watcher, the container engines and the alerts. A test changes the model or calls the view,
 * lets the event loop and the fixture's executor run, and then reads the page, the sidebar, the
 * notices or the count of renders. Time comes from the fixture's clock, which moves only when a
 * test advances it, so delays are checked to the tenth of a second. The window is made by each
 * test itself, because some must prepare the model or the stored state before the view first reads
 * it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "ReadOnlyPartitioning.h"
#include "RecordingAlertPresenter.h"
#include "ModelEventLoop.h"
#include "ModelQueues.h"
#include "app/views/MainWindow.h"
#include "app/views/TessikRootView.h"
#include "app/views/TessikSidebar.h"
#include "app/views/UnbuiltPage.h"
#include "cleanup/HistoryStore.h"
#include "containers/ContainerStorageModel.h"
#include "containers/FakeContainerService.h"
#include "containers/FakeVirtualMachineService.h"
#include "containers/views/ContainerGroupTiles.h"
#include "containers/views/ContainerStorageView.h"
#include "storage/views/HistoryView.h"
#include "maintain/views/MaintainModeView.h"
#include "diskmap/views/ExploreView.h"
#include "screens/views/clean/CleanView.h"
#include "screens/views/health/DriveHealthView.h"
#include "screens/views/makeroom/MakeRoomView.h"
#include "screens/views/partitioning/PartitioningView.h"
#include "screens/views/speedtest/SpeedTestView.h"
#include "screens/views/settings/SettingsView.h"
#include "storage/views/OverviewView.h"

namespace dravik {
namespace {

// A machine without disks.
class NoDisks final : public DiskLayoutReading {
public:
    std::vector<DiskLayout> disks() const override { return {}; }
    std::optional<VolumeLocation> location(const std::string&) const override { return std::nullopt; }
};

// Stands in for the system's watcher: the test emits by hand.
class FakeMountWatcher final : public MountWatcher {
public:
    // Counts itself in through a reference and out again in the destructor, so a test can see when
    // the view lets its watcher go. The counter must outlive the watcher.
    FakeMountWatcher(Changed changed, int& alive) : changed(std::move(changed)), m_alive(alive) { ++m_alive; }
    ~FakeMountWatcher() override { --m_alive; }
    // Public so that a test can call it as the system would on a mount or a rename.
    Changed changed;

private:
    int& m_alive;
};

// Every section is listed, as the tests that loop over this array promise to visit each page. A
// section added to the enum has to be added here and to the file names below.
constexpr AppSection kSections[] = {
    AppSection::overview, AppSection::clean,      AppSection::explore,  AppSection::speedTest,
    AppSection::partitioning, AppSection::driveHealth, AppSection::containers, AppSection::compress,
    AppSection::makeRoom, AppSection::maintain,  AppSection::history,  AppSection::settings};

// The screenshot names, in the order of the sections.
const char* const kFileNames[] = {"overview", "clean",    "explore",  "speedTest", "partitioning", "driveHealth",
                                  "containers", "compress", "makeRoom", "maintain",  "history",      "settings"};

// Holds what outlives the window: a test keeps the window in a local variable, so the view and its
// watcher are gone before these members are destroyed. Members go in reverse order, which leaves
// the design scope in place until the model and the fixture have been torn down.
class RootViewTest : public ::testing::Test {
protected:
    // Leaves a settled model and a container model ready, but no window. Tests that need other
    // preferences or stored data set them after this and then call window().
    void SetUp() override {
        fixture.make();
        fixture.settle();
        model = fixture.modelPointer();
        // The welcome sheet would cover the pages.
        model->navigation().setShowOnboarding(false);
        // No engine and no machine anywhere.
        auto service = std::make_shared<test::FakeContainerService>();
        // An empty list, set before the container model is created, so its first discovery already
        // finds nothing.
        service->setEngines({});
        // The container model shares the fixture's executor and clock, so settling the fixture
        // moves its work along too.
        const auto clock = fixture.home.sharedClock();
        containers = ContainerStorageModel::create(
            service, nullptr,
            {fixture.executor, clock, nullptr, fixture.workspace.get(),
             VirtualMachineStorageModel::create(
                 {std::make_shared<test::FakeVirtualMachineService>(), nullptr, fixture.executor, {}, clock}),
             nullptr});
    }

    // Builds and shows the window with a new root view in it. The caller owns the window; the root
    // pointer kept in the fixture is good only as long as that window lives.
    std::unique_ptr<MainWindow> window() {
        auto w = std::make_unique<MainWindow>();
        // The unique_ptr owns the window. If closing deleted it as well, it would be destroyed
        // twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Created with the window as its Qt parent, which deletes it; nothing here may delete the
        // view.
        root = new TessikRootView(
            {.model = model,
             .mainExecutor = fixture.executor,
             .clock = fixture.home.sharedClock(),
             .watchMounts = [this](MountWatcher::Changed changed) -> std::unique_ptr<MountWatcher> {
                 // The view gets the ownership and the fixture keeps a bare pointer, so that a
                 // test can reach the callback the view handed over.
                 auto watcher = std::make_unique<FakeMountWatcher>(std::move(changed), watchers);
                 mountWatcher = watcher.get();
                 return watcher;
             },
             .announcer = fixture.announcer,
             .alerts = alerts,
             .workspace = fixture.workspace,
             .agentProposals = nullptr,
             .containerDisks = nullptr,
             .partitioning = test::readOnlyPartitioning(
                 std::make_shared<NoDisks>(), fixture.executor,
                 fixture.home.sharedClock(),
                 fixture.storeFolder.makeDir("partitioning")),
             .openAtLoginLink = {},
             .containers = containers},
            w.get());
        w->setCentralWidget(root);
        w->resize(1280, 800);
        w->show();
        return w;
    }

    // One full round. The first pass delivers the queued events, such as a render after a change
    // of section; settling then runs the work a new page has started; the last pass draws what
    // that work brought. Without it a test could read a page that doesn't yet show its results.
    void turn() {
        QCoreApplication::processEvents();
        fixture.settle();
        QCoreApplication::processEvents();
    }

    test::DesignScope design;
    test::FixtureModel fixture;
    std::shared_ptr<TessikModel> model;
    std::shared_ptr<ContainerStorageModel> containers;
    TessikRootView* root = nullptr;
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    // Dangles once the window is destroyed; from then on only the count below may be read.
    FakeMountWatcher* mountWatcher = nullptr;
    int watchers = 0;
};

// Walks through the sections in one window, so each page also has to replace the one before it.
// The type of the page proves which one was built.
TEST_F(RootViewTest, EachSectionShowsOnlyItsOwnFreshlyBuiltPage) {
    auto w = window();
    for (AppSection section : kSections) {
        model->navigation().setSection(section);
        turn();
        // Searches everything beneath the root, not just the current page, so a placeholder left
        // over from another section would be found too.
        const auto pages = root->findChildren<UnbuiltPage*>();
        if (section == AppSection::clean) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<CleanView*>(root->page()), nullptr);
        } else if (section == AppSection::explore) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<ExploreView*>(root->page()), nullptr);
        } else if (section == AppSection::makeRoom) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<MakeRoomView*>(root->page()), nullptr);
        } else if (section == AppSection::maintain) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<MaintainModeView*>(root->page()), nullptr);
        } else if (section == AppSection::overview) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<OverviewView*>(root->page()), nullptr);
        } else if (section == AppSection::containers) {
            // The page over a computer with no engine and no machine: the add tile alone,
            // once the engines are discovered and the machines scanned.
            ASSERT_TRUE(fixture.executor->runUntilIdle([&] {
                return containers->tasks().runningCount() > 0 || containers->virtualMachines().working().value();
            }));
            // The discovery ended after the last round, so the page needs another to show its
            // outcome.
            turn();
            EXPECT_TRUE(pages.isEmpty());
            auto* page = qobject_cast<ContainerStorageView*>(root->page());
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->presentation().tiles.empty());
            EXPECT_TRUE(page->grid()->addTile()->isVisible());
            EXPECT_FALSE(page->paneCard()->isVisible());
        } else if (section == AppSection::history) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<HistoryView*>(root->page()), nullptr);
        } else if (section == AppSection::driveHealth) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<DriveHealthView*>(root->page()), nullptr);
        } else if (section == AppSection::speedTest) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<SpeedTestView*>(root->page()), nullptr);
        } else if (section == AppSection::partitioning) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<views::PartitioningView*>(root->page()), nullptr);
        } else if (section == AppSection::settings) {
            EXPECT_TRUE(pages.isEmpty());
            EXPECT_NE(qobject_cast<SettingsView*>(root->page()), nullptr);
        } else {
            // Compress is the one section that gets here: it has no branch above and shows the
            // placeholder, which must know its own section.
            ASSERT_EQ(pages.size(), 1) << id(section);
            EXPECT_EQ(pages[0]->section(), section);
            EXPECT_EQ(root->page(), pages[0]);
        }
        EXPECT_TRUE(root->sidebar()->button(section)->row().isSelected);
    }
    model->navigation().setSection(AppSection::explore);
    turn();
    // A QPointer turns null when its widget is destroyed, which tells a deleted page from one that
    // is merely hidden.
    QPointer<QWidget> explore = root->page();
    model->navigation().setSection(AppSection::history);
    turn();
    EXPECT_TRUE(explore.isNull()) << "the page is deleted when another is chosen";
    model->navigation().setSection(AppSection::explore);
    turn();
    EXPECT_NE(root->page(), nullptr);
    EXPECT_NE(root->page(), explore.data());
}

// The numbers are in the root's own coordinates, hence the mapTo() calls: the sidebar and the page
// may sit inside other widgets, whose offsets geometry() would leave out.
TEST_F(RootViewTest, TheLayoutKeepsTheSidebarColumnAndTheTitleStrip) {
    auto w = window();
    turn();
    const QRect sidebar = root->sidebar()->geometry();
    EXPECT_EQ(sidebar.width(), TessikSidebar::kWidth);
    EXPECT_EQ(root->sidebar()->mapTo(root, QPoint(0, 0)), QPoint(8, 8));
    // 16 is the margin of 8 above and 8 below.
    EXPECT_EQ(root->sidebar()->height(), root->height() - 16);
    // Starts at x = 100 and runs to the right edge: 1180 wide in a root of 1280.
    EXPECT_EQ(root->titleStrip()->geometry(), QRect(100, 0, root->width() - 100, 48));
    // The left margin, the sidebar's width and the gap after it add up to x = 284; the page starts
    // at y = 48, right where the title strip ends.
    EXPECT_EQ(root->page()->mapTo(root, QPoint(0, 0)), QPoint(8 + 268 + 8, 48));
    // x = 150 lies within the sidebar's column too (8 to 276), so this also shows that the strip
    // is on top there. x = 50 is left of the strip and has to reach something else.
    EXPECT_EQ(root->childAt(150, 20), root->titleStrip());
    EXPECT_FALSE(root->titleStrip()->isAncestorOf(root->childAt(50, 20)) || root->childAt(50, 20) == root->titleStrip())
        << "the strip's first 100 points are left to what lies beneath";
}

TEST_F(RootViewTest, TheStoredPageIsWrittenOnlyWhenItChanges) {
    auto w = window();
    ASSERT_EQ(model->settings().preferences().lastSection, AppSection::overview);
    // Taken once the window is up, so writes made while it was built don't count.
    int writes = fixture.defaults->writeCount();
    model->navigation().setSection(AppSection::overview);
    // Lets writes that are still queued finish first; otherwise an unwanted one could land after
    // the count was read.
    test::drainStoreWrites(*model);
    EXPECT_EQ(fixture.defaults->writeCount(), writes) << "the stored page again writes nothing";

    model->navigation().setSection(AppSection::history);
    fixture.settle();
    EXPECT_EQ(model->settings().preferences().lastSection, AppSection::history);
    // Greater, not exactly one more: the test asks that the change is stored, not in how many
    // writes.
    EXPECT_GT(fixture.defaults->writeCount(), writes);
    writes = fixture.defaults->writeCount();
    model->navigation().setSection(AppSection::history);
    fixture.settle();
    EXPECT_EQ(fixture.defaults->writeCount(), writes);
}

TEST_F(RootViewTest, BecomingActiveReadsTheVolumesAtOnceThenTheAuthorizationLater) {
    // The user has turned notifications off outside the application, while the preferences below
    // still ask for automatic work after a notice. The view can learn of the clash only by asking
    // again.
    fixture.notifications->authorization = MaintainNotificationAuthorization::denied;
    model->settings().editPreferences([](AppPreferences& p) {
        p.maintainMode.enabled = true;
        p.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
    });
    auto w = window();
    turn();
    // Read after the first round, so the calls made at start-up are left out.
    const int asked = fixture.providerCalls;
    const auto before = model->maintain().maintainNotificationAuthorization().value();
    // No event is processed between this call and the next checks, so whatever they see was done
    // inside the call itself.
    root->sceneBecameActive();
    EXPECT_EQ(fixture.providerCalls, asked + 1);
    EXPECT_EQ(model->maintain().maintainNotificationAuthorization().value(), before) << "asked on a later turn";
    turn();
    EXPECT_EQ(model->maintain().maintainNotificationAuthorization().value(), MaintainNotificationAuthorization::denied);
    // With the permission gone no notice can be given before automatic work, so the mode drops to
    // reminders only and the window says why.
    EXPECT_EQ(model->settings().preferences().maintainMode.operation, MaintainModeOperation::remindersOnly);
    EXPECT_EQ(model->navigation().notice().value(), MaintainAccess::kNotificationPermissionLostNotice);
}

TEST_F(RootViewTest, AMountOrRenameReadsTheVolumesAgainWhileTheViewLives) {
    auto w = window();
    ASSERT_NE(mountWatcher, nullptr);
    EXPECT_EQ(watchers, 1);
    const int asked = fixture.providerCalls;
    // The volumes are read inside the callback, so the count is already up without a turn of the
    // loop.
    mountWatcher->changed();
    EXPECT_EQ(fixture.providerCalls, asked + 1);
    // Destroys the window, the root view with it and then the view's watcher, whose destructor
    // brings the count from 1 back to 0.
    w.reset();
    EXPECT_EQ(watchers, 0) << "the watcher goes with the window";
}

TEST_F(RootViewTest, ManyChangesInOneTurnReRenderTheWindowOnce) {
    auto w = window();
    // Gets the renders of the start-up out of the way, so that the count below stands still until
    // something changes.
    turn();
    const int renders = root->renderCount();
    // Four changes with no event processed in between. They are only noted; one render in the next
    // pass covers them all.
    model->navigation().setSection(AppSection::history);
    model->navigation().setExploreFocusPath("/home");
    model->navigation().setNotice("Hello");
    model->navigation().setSection(AppSection::clean);
    EXPECT_EQ(root->renderCount(), renders);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->renderCount(), renders + 1);
    // That render shows the last state: History was chosen and left again within the turn, so the
    // page is Clean.
    EXPECT_EQ(root->pageSection(), AppSection::clean);
}

// The first start after a cleanup was cut off: the word that it stopped is
// the first notice the window shows, for its whole four seconds, though the
// Clean page's refresh at start-up reports meanwhile; that report shows next.
TEST_F(RootViewTest, TheWordThatTheLastCleanupStoppedShowsFirstForItsWholeTime) {
    constexpr const char* kStopped = "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.";
    constexpr const char* kScanned = "Scan complete. Review the findings before anything changes.";
    // The last run: a scan, then a cleanup cut off after its first item.
    fixture.home.folder("Library/Caches/com.alpha", 6 * test::FixtureHome::kMiB, 30);
    // Leaves a stored scan behind, which the second start loads before it makes a new one.
    model->scan().beginScan(ScanPurpose::manual(), false, false);
    fixture.settle();
    // Kept to tell the stored results from those of the refresh after the restart.
    const Uuid scanned = model->scan().snapshot()->id;
    fixture.home.clock().advance(60);
    // The record of a cleanup that got through one item and not the next: one file in the trash to
    // recover, one failure for the item it never reached.
    CleanupRecord cut;
    cut.id = Uuid::random();
    cut.planID = Uuid::random();
    cut.completedAt = fixture.home.clock().now();
    cut.volumeID = test::FixtureSystem::kStartupID;
    RecoveryItem moved;
    moved.id = Uuid::random();
    moved.displayName = "com.beta";
    moved.originalPath = fixture.home.path("Library/Caches/com.beta");
    moved.recoveryPath = fixture.home.trashItem("com.beta", 4096, 0);
    cut.recoveryItems = {moved};
    cut.failures = {{Uuid::random(), "com.gamma", "Dravik stopped before this item was moved."}};
    // Written as a journal straight into the store's folder, where the next model finds it as the
    // trace of an unfinished cleanup.
    HistoryStore(fixture.storeFolder.root()).saveJournal(CleanupJournal::cleanup(cut));

    // Both shared pointers have to go, the test's and the fixture's, or the first model would live
    // on beside the second. Settling then runs what it left on the executor.
    model.reset();
    fixture.modelPointer().reset();
    fixture.settle();
    AppPreferences preferences;
    preferences.completedOnboarding = true;
    // Starting on the Clean page is what sets off the refresh whose report competes for the first
    // notice.
    preferences.lastSection = AppSection::clean;
    fixture.storePreferences(preferences);
    fixture.dependencies.loadInitialState = true;
    fixture.make();
    model = fixture.modelPointer();
    auto w = window();  // on screen while the stored state loads
    // Waits for three things at once: results with another id, no scan running and nothing left on
    // the executor. The id alone could change while work was still to come.
    ASSERT_TRUE(test::settleWithEvents(fixture, [&] {
        return model->scan().snapshot()->id != scanned && !model->activity().isScanning().value() &&
               fixture.executor->pendingCount() == 0;
    })) << "the Clean page refreshed the results";
    turn();

    // The start may announce other things; only these two texts matter here, in the order they
    // were spoken.
    std::vector<std::string> shown;
    for (const auto& [text, priority] : fixture.announcer->announcements)
        if (text == kStopped || text == kScanned) shown.push_back(text);
    EXPECT_EQ(shown, std::vector<std::string>{kStopped});
    // 3.9 seconds in, the first notice must still stand; 0.1 more makes the full 4.0 and lets the
    // next one through.
    fixture.home.clock().advance(3.9);
    turn();
    EXPECT_EQ(model->navigation().notice().value(), kStopped);
    fixture.home.clock().advance(0.1);
    ASSERT_TRUE(test::settleWithEvents(fixture, [&] { return model->navigation().notice().value() != kStopped; }));
    EXPECT_EQ(model->navigation().notice().value(), kScanned);
    // Gathered again from the whole list, so the result also proves that neither text was
    // announced twice, and that the report was spoken only once it was shown.
    shown.clear();
    for (const auto& [text, priority] : fixture.announcer->announcements)
        if (text == kStopped || text == kScanned) shown.push_back(text);
    EXPECT_EQ(shown, (std::vector<std::string>{kStopped, kScanned}));
}

// Takes a picture of each page in both appearances and looks for texts that are cut off. The scan
// is published before the window is made, so the pages have findings to lay out.
TEST_F(RootViewTest, EverySectionAfterAScanInLightAndDark) {
    fixture.publishScan();
    fixture.settle();
    auto w = window();
    // The window's own default size: what a person sees first.
    w->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
    for (const auto& [preference, name] :
         {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        design.setAppearance(preference);
        for (AppSection section : kSections) {
            model->navigation().setSection(section);
            turn();
            // Indexed by the enum's own value, not by the position in the loop, so the order of
            // the names has to follow the enum. Were they to differ, a picture would get another
            // page's name.
            const std::string file = kFileNames[static_cast<int>(section)];
            EXPECT_TRUE(test::grabPng(w.get(), DRAVIK_SCREENSHOT_DIR "/window-" + file + "-" + name + ".png"));
            EXPECT_EQ(test::cutTexts(w.get()), QStringList()) << file << ": cut where there is room";
        }
    }
}

}  // namespace
}  // namespace dravik

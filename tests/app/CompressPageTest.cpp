// The Compress page in the main window on this system: the real
// compression model over the real store, whose temporary home lies off
// Btrfs and so cannot hold compressed files, so the page says so.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "app/views/MainWindow.h"
#include "app/views/TessikRootView.h"
#include "compression/CompressionModel.h"
#include "compression/views/CompressView.h"

namespace dravik {
namespace {

TEST(CompressPageInTheWindow, TheSystemStoreShowsTheUnavailableState) {
    test::DesignScope design;
    test::FixtureModel fixture;
    AppPreferences preferences;
    preferences.completedOnboarding = true;  // no welcome sheet over the page
    // Preferences are stored before make() so that the model is built with them already in place.
    fixture.storePreferences(preferences);
    fixture.make();
    fixture.settle();
    auto clock = fixture.home.sharedClock();

    CompressionModel::Dependencies d;
    // The roots derive from the fixture's home, which keeps the model away from the home of
    // whoever runs the test.
    d.roots = CompressionRoots::standard(fixture.model().startupHomeURL());
    d.defaults = fixture.defaults;
    d.openAppPaths = [] { return std::vector<std::string>{}; };
    // An empty optional means the access is not known, which differs from a denied false.
    d.fullDiskAccess = [] { return std::optional<bool>(); };
    d.executor = fixture.executor;
    d.clock = clock;
    auto compression = CompressionModel::create(std::move(d));
    // Guards the premise: with the temporary home on a Btrfs volume the test would stop here
    // rather than fail on the page's contents.
    ASSERT_FALSE(compression->available());

    MainWindow window;
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Parented to the window and then made its central widget, so Qt destroys it and the test must
    // not. The designated initializers have to follow the order in which the fields are declared.
    auto* root = new TessikRootView({.model = fixture.modelPointer(),
                                     .mainExecutor = fixture.executor,
                                     .clock = clock,
                                     .watchMounts = {},
                                     .announcer = fixture.announcer,
                                     .alerts = std::make_shared<test::RecordingAlertPresenter>(),
                                     .workspace = fixture.workspace,
                                     .agentProposals = nullptr,
                                     .containerDisks = nullptr,
                                     .compression = compression},
                                    &window);
    window.setCentralWidget(root);
    window.resize(1280, 800);
    window.show();
    fixture.model().navigation().setSection(AppSection::compress);
    // Handling events can queue work on the executor, and settling that can post new events, so
    // the two alternate for a few rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        fixture.settle();
    }

    // The cast yields null when another page is showing, so it is asserted before use; the card
    // pointer below is checked likewise.
    auto* page = qobject_cast<CompressView*>(root->page());
    ASSERT_NE(page, nullptr);
    const auto* state = page->presentation().card<CompressEmptyState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, CompressEmptyState::Kind::unavailable);
    EXPECT_EQ(page->presentation().status.kind, CompressHeaderStatus::Kind::none);
    EXPECT_TRUE(test::screenshotShows(&window, std::string(DRAVIK_SCREENSHOT_DIR) + "/compress.png",
                                      {"Compress", "Compression needs a Btrfs volume."}));
}

}  // namespace
}  // namespace dravik

/*
 * Puts the ExploreView page on screen and drives it with clicks, key presses and direct calls to
 * its parts. A recording port stands in for the model: the tests set its fields, call publish() to
 * announce a change and read back the calls it logged. The map data takes another path, through a
 * real DiskMapSession that the harness feeds with an inventory. Where a change reaches the page
 * later, settle() turns both the session's queue and Qt's event loop until the expected state
 * shows.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <filesystem>

#include "../MapFixtures.h"
#include "../RecordingExplorePort.h"
#include "../SessionTestSupport.h"
#include "FakeWorkspace.h"
#include "design/views/EmptyState.h"
#include "design/views/InlineNotice.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "diskmap/views/DiskAnalyzerView.h"
#include "diskmap/views/ExploreLargestItems.h"
#include "diskmap/views/ExploreView.h"
#include "diskmap/views/MapViewParts.h"
#include "qt/QtTestSupport.h"

namespace dravik {
namespace {

using test::dataVolume;
using test::folder;

// Saves a PNG of the page once the widgets it just built are shown.
bool screenshot(QWidget* page, const std::string& name) {
    QCoreApplication::processEvents();
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    return test::grabPng(page, std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png");
}

// A node without children. The candidate stays null unless one is passed, as for the movie in
// map(); the list shows such a node too.
DiskMapNode file(const std::string& path, std::int64_t size, std::shared_ptr<const ScanCandidate> c = {}) {
    DiskMapNode n = folder(path, size);
    n.candidate = std::move(c);
    return n;
}

// The members depend on their order: makeSession() works on `h`, and the port takes the session,
// so `h` must come before `session` and `session` before `model`.
class ExplorePageWidget : public ::testing::Test {
protected:
    test::DesignScope design;
    test::SessionHarness h;
    DiskMapSession& session = makeSession();
    std::shared_ptr<test::RecordingExplorePort> model = std::make_shared<test::RecordingExplorePort>(session);
    test::FakeWorkspace workspace;
    ScanCandidate iso = test::candidate("/Volumes/Data/Users/me/disk.iso", 800'000'000, "~/disk.iso");

    // A terabyte volume, so that the map holds items of hundreds of megabytes.
    DiskMapSession& makeSession() {
        // Only the storage figures differ from the harness's own dependencies. The new session and
        // its tasks are put back into the harness, so that h.pumpUntil() drives this session and
        // not another one.
        auto d = h.dependencies();
        d.storageSnapshot = [](const std::string&) { return StorageSnapshot{1'000'000'000'000, 400'000'000'000}; };
        h.session = DiskMapSession::create(std::move(d));
        h.tasks = h.session->tasks();
        return *h.session;
    }

    void SetUp() override {
        model->volume = dataVolume();
        model->volume.total = 1'000'000'000'000;
        model->volume.available = 400'000'000'000;
        model->scan.status = ScanStatus::ready;
        // The port knows the ISO as its one scan candidate, while the movie exists only in the
        // session's map.
        model->scan.candidates = {iso};
    }

    // Runs the session's main thread and Qt's event loop until `done` holds.
    bool settle(const std::function<bool()>& done) {
        // Qt's events are processed on each check of the condition, because a job from the
        // session's queue can cause Qt work that has to run before `done` can hold.
        return h.pumpUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    std::unique_ptr<ExploreView> show() {
        auto view = std::make_unique<ExploreView>(model, nullptr, DescribeStorageArea{}, workspace);
        view->resize(1180, 900);
        view->show();
        // EXPECT and not ASSERT, since an ASSERT returns without a value and can't be used in a
        // function that returns the view.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // The session maps the volume: two folders, the ISO and a movie.
    void map() {
        // The first child of the inventory's root gets new content: 800 MB for the ISO and 1.6 GB
        // for the movie add up to the 2.4 GB of their folder. Both callers show the view first, as
        // it is the map card that starts the session.
        auto s = test::inventory(h.now(), DiskMapSnapshotProvenance::validated, 900'000'000'000);
        s.root.children[0].children = {
            folder("/Volumes/Data/Users/me", 2'400'000'000,
                   {file(iso.path, iso.size, std::make_shared<const ScanCandidate>(iso)),
                    file("/Volumes/Data/Users/me/film.mov", 1'600'000'000)}),
        };
        h.scans.yield(s);
        h.scans.end();
        // An idle session alone doesn't prove that the inventory arrived, so the ISO's node must
        // be found as well. A failure here only returns from map(); the calling test goes on.
        ASSERT_TRUE(settle([&] { return !session.isScanning().value() && session.root() && session.root()->node(iso.path); }));
    }
};

TEST_F(ExplorePageWidget, EmptyStatesForADisconnectedAndAnUnscannedVolume) {
    model->volume.isConnected = false;
    auto view = show();
    EXPECT_EQ(view->presentation().content, ExplorePagePresentation::Content::reconnect);
    EXPECT_TRUE(view->switchControl());
    EXPECT_TRUE(screenshot(view.get(), "explore-reconnect"));

    model->volume.isConnected = true;
    model->usable = false;
    // The view exists by now, so the port has to announce the change. The disconnected state above
    // needed no publish(), being set before the view was built.
    model->publish();
    ASSERT_TRUE(settle([&] { return view->presentation().content == ExplorePagePresentation::Content::scan; }));
    EXPECT_FALSE(view->switchControl());
    auto* empty = view->secondRow()->findChild<EmptyState*>();
    ASSERT_TRUE(empty && empty->button());
    QTest::mouseClick(empty->button(), Qt::LeftButton);
    // The whole log is compared: one click validates first and then begins a manual scan, and
    // nothing was called before it.
    EXPECT_EQ(model->calls, (std::vector<std::string>{"validate", "beginScan manual"}));
    EXPECT_TRUE(screenshot(view.get(), "explore-scan"));
}

TEST_F(ExplorePageWidget, TheMapCardShowsTheSessionAndTheSelectionBar) {
    // A cancelled scan doesn't take the map away; the card is shown together with a notice.
    model->scan.status = ScanStatus::cancelled;
    auto view = show();
    ASSERT_TRUE(view->map());
    EXPECT_TRUE(view->secondRow()->findChild<InlineNotice*>());
    EXPECT_TRUE(settle([&] { return h.scans.calls().size() == 1; }));  // the card started the session
    map();
    // map() waits for the session only. The card's header follows later, so its item count is
    // awaited before the picture is taken.
    ASSERT_TRUE(settle([&] { return view->map()->header().itemCountText != "0 items"; }));
    EXPECT_EQ(view->map()->chartSlot()->objectName(), "diskMapChartSlot");
    EXPECT_EQ(view->map()->mapArea()->height(), 540);
    EXPECT_TRUE(screenshot(view.get(), "explore-map"));

    // Opens the ISO through the card instead of hunting for its segment with the mouse. render()
    // then brings the selection bar at once, and the map area gives up 90 pixels for it, from 540
    // to 450.
    view->map()->card().open(file(iso.path, iso.size, std::make_shared<const ScanCandidate>(iso)));
    view->map()->render();
    ASSERT_TRUE(view->map()->selectionBar());
    EXPECT_EQ(view->map()->mapArea()->height(), 450);
    ASSERT_TRUE(view->map()->selectionToggle());
    EXPECT_EQ(view->map()->selectionToggle()->title(), "Add to cleanup");
    QTest::mouseClick(view->map()->selectionToggle(), Qt::LeftButton);
    EXPECT_EQ(model->calls.back(), "setInCleanup 1 on");
    // The click is logged by the port, but the button's title follows only when the port
    // publishes.
    model->publish();
    ASSERT_TRUE(settle([&] { return view->map()->selectionToggle()->title() == "Remove from cleanup"; }));
    EXPECT_TRUE(screenshot(view.get(), "explore-selection"));
}

TEST_F(ExplorePageWidget, TheListFiltersPerKeyAndShowOnMapSwitchesAndFocuses) {
    auto view = show();
    map();
    view->choose(ExplorePresentation::list);
    ASSERT_TRUE(view->list());
    // This pointer is good only while the list is the chosen presentation. After showRowOnMap()
    // below the view must be asked again.
    ExploreLargestItems* list = view->list();
    ASSERT_TRUE(list->list()) << static_cast<int>(list->presentation().state) << " " << list->presentation().countText;
    EXPECT_EQ(list->list()->model()->rowCount(), 2);
    EXPECT_EQ(list->presentation().countText, "2 items");
    EXPECT_TRUE(screenshot(view.get(), "explore-list"));

    // Each key filters at once, without settle(). "FI" finds film.mov, so case doesn't matter, and
    // disk.iso drops out.
    QTest::keyClicks(list->searchField(), "FI");
    EXPECT_EQ(list->presentation().countText, "1 item");
    QTest::keyClick(list->searchField(), Qt::Key_Backspace);
    QTest::keyClick(list->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(list->presentation().countText, "2 items");
    QTest::keyClicks(list->searchField(), "zz");
    EXPECT_TRUE(list->presentation().nothingMatches);
    list->searchField()->clear();
    // Read after the search was cleared, so that the walks caused by typing are already counted
    // and just the render with a new selection is measured.
    const std::size_t walks = list->cache().walks();
    model->selected = {iso.id};
    list->render();
    EXPECT_EQ(list->cache().walks(), walks);  // the selection alone walks nothing
    ASSERT_EQ(list->presentation().rows.size(), 2u);
    // Rows run from the largest down: the movie with 1.6 GB is row 0 and the ISO with 800 MB is
    // row 1.
    EXPECT_EQ(list->presentation().rows[1].actionTitle, "Remove from cleanup");

    list->revealRow(0);
    ASSERT_EQ(workspace.revealed().size(), 1u);
    EXPECT_EQ(workspace.revealed()[0], (std::vector<std::string>{"/Volumes/Data/Users/me/film.mov"}));

    list->showRowOnMap(0);
    ASSERT_TRUE(settle([&] { return view->map() != nullptr; }));
    EXPECT_EQ(model->focusPath, std::nullopt);
    // The root, its first child and the `me` folder are three levels in the tree from map(), hence
    // at least three breadcrumb nodes.
    ASSERT_TRUE(settle([&] {
        const auto& p = session.presentation().value();
        // The breadcrumb ends at the item's folder, or at the item.
        return p && p->currentNode && p->currentNode->path.starts_with("/Volumes/Data/Users/me") &&
               p->breadcrumbNodes.size() >= 3;
    })) << [&] {
        // This lambda is called on the spot, but GoogleTest evaluates streamed text only when the
        // assertion fails, so it describes the state at the moment settle() gave up.
        const auto& p = session.presentation().value();
        std::string shown = !p ? "no presentation" : !p->currentNode ? "no current node" : p->currentNode->path;
        if (p) shown += ", " + std::to_string(p->breadcrumbNodes.size()) + " breadcrumb nodes";
        return shown + ", " + std::to_string(h.scans.calls().size()) + " scans, focus path " +
               model->focusPath.value_or("none") + ", scanning " + (session.isScanning().value() ? "yes" : "no");
    }();
    // Back to the list: built anew, with an empty search.
    view->choose(ExplorePresentation::list);
    ASSERT_TRUE(view->list());
    EXPECT_TRUE(view->list()->searchField()->text().isEmpty());
}

}  // namespace
}  // namespace dravik

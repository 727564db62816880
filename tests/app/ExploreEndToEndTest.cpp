/*
 * Runs the Explore page against files on disk and checks that a finished scan reaches both the
 * list of largest items and the column browser. Each test first calls selectFilmVolume, since the
 * view is built from the fixture's model pointer, then shows the view and waits in mapped until
 * the session holds the film's folder. Later steps act on the view and wait again through settle,
 * because their results arrive while events are processed and not within the call.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QTest>

#include <chrono>
#include <optional>
#include <thread>

#include "FixtureModel.h"
#include "ModelEventLoop.h"
#include "diskmap/DiskMapWorker.h"
#include "diskmap/views/DiskAnalyzerView.h"
#include "diskmap/views/DiskMapBrowserColumn.h"
#include "diskmap/views/DiskMapBrowserRowDelegate.h"
#include "diskmap/views/DiskMapColumnBrowser.h"
#include "diskmap/views/ExploreLargestItems.h"
#include "diskmap/views/ExploreView.h"
#include "model/ExploreModelAdapter.h"
#include "qt/QtTestSupport.h"

namespace dravik {
namespace {

// The Explore page over the real model, map session and whole-disk scanner:
// the selected volume is a folder holding the fixture home, with a 600 MB
// film in its Movies folder.
class ExploreEndToEnd : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the design scope outlives the fixture declared
    // after it.
    test::DesignScope design;
    test::FixtureModel fixture{test::FixtureModel::MapScans::real};

    bool settle(const std::function<bool()>& done) { return test::settleWithEvents(fixture, done); }

    // The fixture home, with a 600 MB film in its Movies folder, as the
    // selected volume, scanned.
    void selectFilmVolume() {
        // The file has to be there before the scan, and mapped uses the same 600 MiB as its lower
        // bound.
        fixture.home.file("Movies/film.mov", 600 * test::FixtureHome::kMiB, 40);
        StorageVolume volume = test::FixtureModel::startupVolume();
        volume.mountPath = fixture.home.tree().root();
        // The copied volume still carries the startup volume's identity. It is derived again from
        // the new mount path with the worker's own function, so that the two agree.
        volume.id = DiskMapWorker::defaultVolumeIdentity(volume.mountPath);
        fixture.volumes = {volume};
        TessikModel& model = fixture.make();
        model.volume().refreshVolumes();
        fixture.publishScan();
        // A failed ASSERT only returns from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(model.volume().selectedVolume().value().mountPath, volume.mountPath);
    }

    // Runs until the page's session mapped the film's folder.
    bool mapped() {
        DiskMapSession& session = fixture.session();
        // The map holds folders: the file's bytes are its folder's.
        const std::string movies = fixture.home.path("Movies");
        return settle([&] {
            const DiskMapNode* root = session.root();
            const DiskMapNode* node = root ? root->node(movies) : nullptr;
            // An idle session alone proves little, as there may be no map yet, so the folder must
            // be found too. The size is a lower bound because the folder counts everything in it.
            return !session.isScanning().value() && node && node->size >= 600 * test::FixtureHome::kMiB;
        });
    }
};

TEST_F(ExploreEndToEnd, ARealScanMapsTheVolumeListsTheLargeFileAndShowsItsFolder) {
    ASSERT_NO_FATAL_FAILURE(selectFilmVolume());
    ExploreView view(std::make_shared<ExploreModelAdapter>(fixture.modelPointer()), nullptr, DescribeStorageArea{},
                     *fixture.workspace);
    view.resize(1180, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.map());
    DiskMapSession& session = fixture.session();
    const std::string movies = fixture.home.path("Movies");
    ASSERT_TRUE(mapped()) << "the page did not map the volume";

    view.choose(ExplorePresentation::list);
    ExploreLargestItems* list = view.list();
    ASSERT_TRUE(list);
    // The list object can exist before its rows do, so the wait is for the first row. The checks
    // below read front(), which needs one.
    ASSERT_TRUE(settle([&] { return list->list() && !list->presentation().rows.empty(); }));
    ASSERT_TRUE(list->presentation().rows.front().node);
    // Inside the home the map keeps files as items, so the list names the film itself.
    EXPECT_EQ(list->presentation().rows.front().node->path, movies + "/film.mov");
    EXPECT_EQ(list->presentation().rows.front().displayedPath, "~/Movies/film.mov");

    // Row 0 is the film, as checked above. The call leaves the list for the map, so the next line
    // waits for view.map() to be set again before the breadcrumb is read.
    list->showRowOnMap(0);
    ASSERT_TRUE(settle([&] { return view.map() != nullptr; }));
    ASSERT_TRUE(settle([&] {
        const auto& p = session.presentation().value();
        return p && !p->breadcrumbNodes.empty() &&
               (p->breadcrumbNodes.back()->path == fixture.home.home() || p->breadcrumbNodes.back()->path == movies);
    })) << "the breadcrumb does not end at the item's folder";
}

TEST_F(ExploreEndToEnd, AColumnBrowserRowClickOpensItsFolderInASecondColumn) {
    ASSERT_NO_FATAL_FAILURE(selectFilmVolume());
    ExploreView view(std::make_shared<ExploreModelAdapter>(fixture.modelPointer()), nullptr, DescribeStorageArea{},
                     *fixture.workspace);
    view.resize(1180, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(mapped()) << "the page did not map the volume";

    // The browser shows the map's root alone; a folder row with children opens.
    ASSERT_TRUE(view.map() && view.map()->browser());
    DiskMapColumnBrowser* browser = view.map()->browser();
    ASSERT_TRUE(settle([&] { return browser->columns().size() == 1 && browser->columns()[0]->list(); }));
    DiskMapBrowserColumn* rootColumn = browser->columns()[0];
    const auto& rows = rootColumn->rowModel()->rows();
    std::optional<std::size_t> folderRow;
    for (std::size_t i = 0; i < rows.size() && !folderRow; ++i)
        if (rows.at(i) && !rows.at(i)->children.empty() && !rows.at(i)->id.starts_with("disk://")) folderRow = i;
    ASSERT_TRUE(folderRow) << "the root column lists no folder";
    // Copied as a string before the click, so the comparisons below do not depend on the row still
    // being in place afterwards.
    const std::string opened = rows.at(*folderRow)->id;
    const QModelIndex index = rootColumn->rowModel()->index(static_cast<int>(*folderRow));
    // visualRect gives a position inside the viewport, so a row further down must be scrolled into
    // view first or the click would miss it.
    rootColumn->list()->scrollTo(index);
    QTest::mouseClick(rootColumn->list()->viewport(), Qt::LeftButton, {},
                      rootColumn->list()->visualRect(index).center());
    ASSERT_TRUE(settle([&] {
        const auto columns = browser->columns();
        // The column count is tested before columns[1] is read, since until the click takes effect
        // there is only the root column.
        return columns.size() == 2 && columns[1]->node().id == opened;
    })) << "the folder did not open in a second column";
    // Opening the folder must also leave its row selected in the column it was opened from.
    EXPECT_EQ(browser->columns()[0]->inputs().selectedNodeID, opened);
}

}  // namespace
}  // namespace dravik

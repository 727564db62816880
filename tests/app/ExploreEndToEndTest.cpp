#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QTest>

#include <chrono>
#include <thread>

#include "FixtureModel.h"
#include "ModelEventLoop.h"
#include "diskmap/DiskMapWorker.h"
#include "diskmap/views/DiskAnalyzerView.h"
#include "diskmap/views/ExploreLargestItems.h"
#include "diskmap/views/ExploreView.h"
#include "model/TessikExploreModel.h"
#include "qt/QtTestSupport.h"

namespace dravik {
namespace {

// The Explore page over the real model, map session and whole-disk scanner:
// the selected volume is a folder holding the fixture home, with a 600 MB
// film in its Movies folder.
class ExploreEndToEnd : public ::testing::Test {
protected:
    test::DesignScope design;
    test::FixtureModel fixture{test::FixtureModel::MapScans::real};

    bool settle(const std::function<bool()>& done) { return test::settleWithEvents(fixture, done); }
};

TEST_F(ExploreEndToEnd, ARealScanMapsTheVolumeListsTheLargeFileAndShowsItsFolder) {
    fixture.home.file("Movies/film.mov", 600 * test::FixtureHome::kMiB, 40);
    StorageVolume volume = test::FixtureModel::startupVolume();
    volume.mountPath = fixture.home.tree().root();
    volume.id = DiskMapWorker::defaultVolumeIdentity(volume.mountPath);
    fixture.volumes = {volume};
    TessikModel& model = fixture.make();
    model.refreshVolumes();
    fixture.publishScan();
    ASSERT_EQ(model.selectedVolume().value().mountPath, volume.mountPath);

    ExploreView view(std::make_shared<TessikExploreModel>(fixture.modelPointer()), nullptr, noStorageAreaDescription,
                     *fixture.workspace);
    view.resize(1180, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.map());
    DiskMapSession& session = fixture.session();
    // The map holds folders: the file's bytes are its folder's.
    const std::string movies = fixture.home.path("Movies");
    ASSERT_TRUE(settle([&] {
        const DiskMapNode* root = session.root();
        const DiskMapNode* node = root ? root->node(movies) : nullptr;
        return !session.isScanning().value() && node && node->size >= 600 * test::FixtureHome::kMiB;
    })) << "the page did not map the volume";

    view.choose(ExplorePresentation::list);
    ExploreLargestItems* list = view.list();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settle([&] { return list->list() && !list->presentation().rows.empty(); }));
    ASSERT_TRUE(list->presentation().rows.front().node);
    EXPECT_EQ(list->presentation().rows.front().node->path, movies);
    EXPECT_EQ(list->presentation().rows.front().displayedPath, "~/Movies");

    list->showRowOnMap(0);
    ASSERT_TRUE(settle([&] { return view.map() != nullptr; }));
    ASSERT_TRUE(settle([&] {
        const auto& p = session.presentation().value();
        return p && !p->breadcrumbNodes.empty() &&
               (p->breadcrumbNodes.back()->path == fixture.home.home() || p->breadcrumbNodes.back()->path == movies);
    })) << "the breadcrumb does not end at the item's folder";
}

}  // namespace
}  // namespace dravik

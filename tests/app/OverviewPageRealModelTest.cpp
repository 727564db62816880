/*
 * Builds a temporary home with a few files, presents that folder as the startup volume, publishes
 * a scan and shows the Overview over the resulting model. Mapping then runs on its own, so the
 * test turns the event loop until the page and the Story have caught up before it checks them. The
 * volume is set before the model is made and refreshed before the scan is published; the check on
 * the selected mount path stops the test early if another volume was picked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <thread>

#include "FixtureModel.h"
#include "ModelEventLoop.h"
#include "diskmap/DiskMapWorker.h"
#include "model/StoragePagesModelAdapter.h"
#include "model/NoContainerDisks.h"
#include "design/views/TessikButton.h"
#include "qt/QtTestSupport.h"
#include "storage/views/OverviewStorageCard.h"
#include "storage/views/OverviewStorageCategoryRow.h"
#include "storage/views/OverviewView.h"

namespace dravik {
namespace {

// The Overview over the real model, map session (with the storage rules)
// and whole-disk scanner: the selected volume is a folder holding the
// fixture home, with a file in Downloads and a Cargo folder.
class OverviewPageRealModel : public ::testing::Test {
protected:
    test::DesignScope design;
    test::FixtureModel fixture{test::FixtureModel::MapScans::real};

    // Hands the outcome back, so a wait that runs out fails at the caller with its own message.
    bool settle(const std::function<bool()>& done) { return test::settleWithEvents(fixture, done); }
};

TEST_F(OverviewPageRealModel, AScanAndAWholeDiskMapListTheHomesAreasAndRecordTheMapInTheStory) {
    fixture.home.file("Downloads/report.pdf", 6 * test::FixtureHome::kMiB, 3);
    fixture.home.folder(".cargo/registry", 4 * test::FixtureHome::kMiB, 3);
    StorageVolume volume = test::FixtureModel::startupVolume();
    volume.mountPath = fixture.home.tree().root();
    // The identity is worked out from the new mount path, so this line has to follow the one that
    // sets it.
    volume.id = DiskMapWorker::defaultVolumeIdentity(volume.mountPath);
    fixture.volumes = {volume};
    TessikModel& model = fixture.make();
    model.volume().refreshVolumes();
    fixture.publishScan();
    ASSERT_EQ(model.volume().selectedVolume().value().mountPath, volume.mountPath);

    OverviewView view(std::make_shared<StoragePagesModelAdapter>(model), std::make_shared<NoContainerDisks>());
    view.resize(1'180, 860);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Reads the card's rows afresh on each call, so a row that appears while the map runs is seen
    // at the next poll.
    auto titles = [&] {
        std::vector<std::string> out;
        for (const OverviewStorageCategoryRow* row : view.card()->rows()) out.push_back(row->presentation().title);
        return out;
    };
    auto lists = [&](const std::string& title) {
        const auto shown = titles();
        return std::find(shown.begin(), shown.end(), title) != shown.end();
    };
    // Rows alone would not be enough: the button title and the selection checked at the end depend
    // on mapping having ended.
    ASSERT_TRUE(settle([&] {
        return !view.presentation().mapStatus.isMapping && lists("Personal files") && lists("Developer tools");
    })) << "the page did not list the home's areas";

    // A wait of its own, so the test does not assume the checkpoint is recorded by the moment the
    // page stops mapping.
    ASSERT_TRUE(settle([&] {
        const auto story = model.storage().storageStoryForSelectedVolume();
        return std::any_of(story.begin(), story.end(),
                           [](const StorageStoryCheckpoint& c) { return c.source == StorageStorySource::diskMap; });
    })) << "the finished map is not in the Story";
    EXPECT_EQ(view.mapButton()->title(), "Map again");
    // The largest area is chosen once mapping has ended.
    EXPECT_NE(view.page().state().selection, OverviewStorageKind::containers);
}

}  // namespace
}  // namespace dravik

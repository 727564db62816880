/*
 * Drives the page against a real map session and checks when it starts, keeps or drops a map and a
 * container refresh. The tests change the model or the session and then call page.changed(), which
 * is how the page learns of it here. A scan stays open until deliver() hands it the scripted map,
 * so a test can look at the page before, during and after mapping. The session's generation number
 * serves as evidence that a map was started or forgotten.
 */
#include <gtest/gtest.h>

#include "OverviewFixtures.h"
#include "StoryFixtures.h"
#include "storage/OverviewPage.h"

namespace dravik {
namespace {

using test::kGB;

// The page over a real map session with the storage rules, whose scans
// deliver a scripted map of a person's Downloads and Cargo folders once the
// test lets them.
class OverviewPageReactionsTest : public ::testing::Test {
protected:
    OverviewPageReactionsTest() {
        model->volume.id = "VOL";
        model->volume.mountPath = "/";
    }

    // Downloads (4 GB) and .cargo (1 GB) add up to the 5 GB of /Users; the other 595 GB of the
    // root belong to no child node.
    static DiskMapNode home() {
        using test::mapNode;
        return mapNode("/", 600 * kGB,
                       {mapNode("/Users", 5 * kGB,
                                {mapNode("/Users/ann", 5 * kGB,
                                         {mapNode("/Users/ann/Downloads", 4 * kGB,
                                                  {mapNode("/Users/ann/Downloads/film.mov", 4 * kGB)}),
                                          mapNode("/Users/ann/.cargo", 1 * kGB)})})});
    }

    // Waits for the end of the scan and for bytes in personal files, so a snapshot without the
    // scripted folders doesn't count. The page is notified during the wait because its own
    // reactions are under test.
    bool mapped() {
        return map.settle(
            [&] {
                const auto& s = map.session->overviewSnapshot().value();
                return !map.session->isScanning().value() && s &&
                       s->inventory.item(OverviewStorageKind::personalFiles).bytes > 0;
            },
            [&] { page.changed(); });
    }

    // Declaration order matters: the model takes the session, and the page takes the model and the
    // engines.
    test::ScriptedMapSession map;
    std::shared_ptr<test::RecordingOverviewPort> model = std::make_shared<test::RecordingOverviewPort>(map.session);
    std::shared_ptr<test::RecordingContainerDisks> engines = std::make_shared<test::RecordingContainerDisks>();
    OverviewPage page{model, engines, test::usersLayout()};
};

TEST_F(OverviewPageReactionsTest, ShowingMapsTheVolumeAndTheLargestAreaIsChosenOnlyOnceMappingEnds) {
    page.shown();
    EXPECT_TRUE(map.session->isScanning().value());
    EXPECT_EQ(engines->refreshes.size(), 1u);
    EXPECT_EQ(page.state().selection, OverviewStorageKind::containers);

    // While mapping, the empty Containers & VMs area stays selected.
    map.executor->runPending();
    page.changed();
    EXPECT_EQ(page.state().selection, OverviewStorageKind::containers);

    map.deliver(home());
    ASSERT_TRUE(mapped());
    page.changed();
    // One record, although changed() ran several times after the scan ended.
    EXPECT_EQ(model->recorded, std::vector<std::string>{"VOL"});
    auto p = page.present(900, 900);
    ASSERT_FALSE(p.list.rows.empty());
    EXPECT_EQ(page.state().selection, p.list.rows.front().kind);
    EXPECT_NE(page.state().selection, OverviewStorageKind::containers);
    page.select(OverviewStorageKind::personalFiles);
    p = page.present(900, 900);
    EXPECT_FALSE(p.detail.amountIsPlaceholder);
    ASSERT_FALSE(p.detail.owners.empty());
    EXPECT_EQ(p.detail.owners.front().name, "Downloads");

    // "Map again" forgets the map and reads the volume anew.
    const auto generation = map.session->generation();
    page.refreshStorageMap();
    EXPECT_GT(map.session->generation(), generation);
    EXPECT_TRUE(map.session->isScanning().value());
    // No second deliver() is needed: the scripted map serves this scan too.
    ASSERT_TRUE(mapped());
    EXPECT_EQ(model->recorded.size(), 2u);
}

TEST_F(OverviewPageReactionsTest, OnlyAnotherVolumeOrMountStartsTheMapAgain) {
    map.deliver(home());
    page.shown();
    ASSERT_TRUE(mapped());
    const auto generation = map.session->generation();

    // The same volume published again starts nothing.
    model->publish();
    page.changed();
    map.executor->runPending();
    EXPECT_EQ(map.session->generation(), generation);
    EXPECT_FALSE(map.session->isScanning().value());

    // Remounted elsewhere: a new map.
    model->volume.mountPath = "/media/again";
    // The volume's id is still VOL, so the mount path alone has to trigger the new map.
    page.changed();
    EXPECT_GT(map.session->generation(), generation);
    ASSERT_TRUE(mapped());

    // Disconnected: the session is still asked, which only forgets the map.
    const auto connectedGeneration = map.session->generation();
    model->volume.isConnected = false;
    page.changed();
    EXPECT_GT(map.session->generation(), connectedGeneration);
    EXPECT_FALSE(map.session->isScanning().value());
    const auto p = page.present(900, 900);
    EXPECT_TRUE(p.disconnected);
    EXPECT_FALSE(p.mapStatus.buttonEnabled);
}

TEST_F(OverviewPageReactionsTest, TheContainerRefreshRunsWhileShownAndIsDroppedOnHide) {
    page.shown();
    ASSERT_EQ(engines->refreshes.size(), 1u);
    EXPECT_TRUE(page.isRefreshingContainers());
    page.hidden();
    // Hiding asks the job to stop and clears the page's flag at once, without waiting for done().
    EXPECT_TRUE(engines->refreshes[0].stop.stop_requested());
    EXPECT_FALSE(page.isRefreshingContainers());

    page.shown();
    ASSERT_EQ(engines->refreshes.size(), 2u);
    engines->refreshes[0].done();  // the old job's late completion is dropped
    EXPECT_TRUE(page.isRefreshingContainers());
    engines->refreshes[1].done();
    EXPECT_FALSE(page.isRefreshingContainers());
    // A refresh that ran to its end is not asked to stop.
    EXPECT_FALSE(engines->refreshes[1].stop.stop_requested());
}

}  // namespace
}  // namespace dravik

// Cleanups from scan results to the receipt on disk, then restored or
// removed for good, with another Trash implementation (trash-cli) reading
// what is in the Trash.
//
// The scan results are made here from real fixture folders, measured the
// way the category scanner measures them.
#include <gtest/gtest.h>

#include "RecoveryFixtures.h"
#include "cleanup/HistoryStore.h"
#include "core/CleanupPlanner.h"
#include "core/ScanSnapshot.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

ScanCandidate cacheCandidate(const std::string& path, const std::string& displayName) {
    const FileMetrics measured = FileInspection::metrics(path);
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = ScanCategory::caches;
    c.displayName = displayName;
    c.redactedPath = "~/Library/Caches/" + std::string(PathRules::lastComponent(path));
    c.path = path;
    c.size = measured.allocatedSize;
    c.itemCount = measured.itemCount;
    c.modifiedAt = measured.newestModificationDate;
    c.reason = "Applications rebuild their caches when needed.";
    c.impact = "The app may start a little slower once.";
    c.fileSystemIdentity = FileInspection::quickStamp(path).identity;
    return c;
}

TEST(CleanupEndToEnd, ScanResultsBecomeAPlanThatMovesToTheTrashWithAReceipt) {
    test::CacheHome home;
    const std::vector<std::pair<std::string, std::string>> caches{
        {"com.example.browser", "Browser cache"},
        {"com.example.music", "Music cache"},
        {"\u00c9diteur de texte", "\u00c9diteur cache"},
    };
    ScanSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.startedAt = Date::now();
    snapshot.completedAt = Date::now();
    snapshot.status = ScanStatus::ready;
    snapshot.volumeID = "startup-volume";
    std::set<Uuid> selected;
    for (const auto& [folder, name] : caches) {
        snapshot.candidates.push_back(cacheCandidate(home.makeCache(folder), name));
        selected.insert(snapshot.candidates.back().id);
    }
    // Scanned but not picked: stays where it is.
    snapshot.candidates.push_back(cacheCandidate(home.makeCache("com.example.kept"), "Kept cache"));

    const SafePathPolicy policy(home.home, FileSystemScanScope::home());
    const CleanupPlanner planner(policy, std::string("startup-volume"), std::string("Macintosh HD"), std::string("/"));
    const CleanupPlan plan = planner.makePlan(snapshot, selected, CleanupOrigin::manual);
    ASSERT_EQ(plan.items.size(), 3u);

    HistoryStore history;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const Uuid recordID = Uuid::random();
    int journaled = 0;
    const CleanupRecord receipt =
        executor
            .execute(plan, recordID, {}, {},
                     [&](const CleanupRecord& journal) {
                         history.saveJournal(CleanupJournal::cleanup(journal));
                         ++journaled;
                     })
            .record;
    EXPECT_EQ(journaled, 3);
    ASSERT_TRUE(history.loadJournal().has_value());
    auto receipts = history.load();
    receipts.push_back(receipt);
    history.save(receipts);
    history.clearJournal();

    const auto stored = history.load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(json::encodeCompact(Json(stored[0])), json::encodeCompact(Json(receipt)));
    EXPECT_FALSE(history.loadJournal().has_value());
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 3u);
    EXPECT_EQ(receipt.volumeID, "startup-volume");
    for (const auto& row : receipt.recoveryItems) {
        EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
        EXPECT_EQ(FileInspection::quickStamp(row.recoveryPath).identity, row.fileSystemIdentity);
    }
    EXPECT_TRUE(pathExistsNoFollow(home.cachePath("com.example.kept")));

    if (test::runCommand({"trash-list", "--version"}).exitCode != 0) GTEST_SKIP() << "trash-cli is not installed";
    const std::string listed = test::runCommand({"trash-list"}).output;
    for (const auto& row : receipt.recoveryItems)
        EXPECT_NE(listed.find(" " + row.originalPath + "\n"), std::string::npos) << row.originalPath << "\n" << listed;
    EXPECT_EQ(listed.find("com.example.kept"), std::string::npos);
}


// Three cleanups from three scans, with their receipts kept on disk: the
// first comes back whole, one item of the second comes back, and the third
// is deleted for good.
TEST(CleanupEndToEnd, RestoresOneCleanupAndOneItemOfAnotherAndRemovesAThirdForGood) {
    test::CacheHome home;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    // Receipts name the volume they were made on; restoring checks it.
    const std::string volumeID = executor.currentVolumeID();
    const SafePathPolicy policy(home.home, FileSystemScanScope::home());
    const CleanupPlanner planner(policy, volumeID, std::string("Macintosh HD"), std::string("/"));
    HistoryStore history;

    auto clean = [&](const std::vector<std::string>& folders) {
        ScanSnapshot snapshot;
        snapshot.id = Uuid::random();
        snapshot.startedAt = snapshot.completedAt = Date::now();
        snapshot.status = ScanStatus::ready;
        snapshot.volumeID = volumeID;
        std::set<Uuid> selected;
        for (const auto& folder : folders) {
            snapshot.candidates.push_back(cacheCandidate(home.makeCache(folder), folder));
            selected.insert(snapshot.candidates.back().id);
        }
        const CleanupPlan plan = planner.makePlan(snapshot, selected, CleanupOrigin::manual);
        const CleanupRecord receipt = executor.execute(plan, Uuid::random(), {}).record;
        auto receipts = history.load();
        receipts.push_back(receipt);
        history.save(receipts);
        return receipt;
    };
    clean({"com.example.a1", "com.example.a2"});
    clean({"com.example.b1", "com.example.b2"});
    clean({"com.example.c1", "com.example.c2"});
    const std::vector<CleanupRecord> receipts = history.load();
    ASSERT_EQ(receipts.size(), 3u);
    for (const auto& receipt : receipts) ASSERT_EQ(receipt.recoveryItems.size(), 2u);
    const CleanupRecord &first = receipts[0], &second = receipts[1], &third = receipts[2];

    // The whole first cleanup, journaled as the model does it.
    const RestoreExecution whole = executor.restore(first, [&](const RestoreExecution& progress) {
        history.saveJournal(CleanupJournal::restore(
            RestoreProgress{first.id, progress.restoredItemIDs, progress.unavailableItemIDs, progress.failures,
                            Date::now()}));
    });
    ASSERT_TRUE(history.loadJournal().has_value()) << (whole.failures.empty() ? "" : whole.failures[0].reason);
    EXPECT_EQ(history.loadJournal()->restoreProgress()->restoredItemIDs, whole.restoredItemIDs);
    history.clearJournal();
    EXPECT_EQ(whole.restoredItemCount, 2);
    EXPECT_TRUE(whole.failures.empty());

    // One item of the second.
    CleanupRecord narrowed = second;
    narrowed.recoveryItems = {second.recoveryItems[1]};
    const RestoreExecution single = executor.restore(narrowed);
    EXPECT_EQ(single.restoredItemIDs, std::set<Uuid>{second.recoveryItems[1].id});

    // The third for good: what it frees is what its copies held.
    std::int64_t held = 0;
    for (const auto& row : third.recoveryItems) held += FileInspection::metrics(row.recoveryPath).allocatedSize;
    const PermanentRemovalExecution removal = executor.permanentlyRemove(third);
    EXPECT_TRUE(removal.failures.empty());
    EXPECT_EQ(removal.removedItemIDs.size(), 2u);
    EXPECT_GT(held, 0);
    EXPECT_EQ(removal.removedBytes, held);
    EXPECT_EQ(removal.removedItemCount, third.movedItemCount);

    for (const auto& row : first.recoveryItems) EXPECT_EQ(FileInspection::quickStamp(row.originalPath).identity, row.fileSystemIdentity);
    EXPECT_EQ(FileInspection::quickStamp(second.recoveryItems[1].originalPath).identity,
              second.recoveryItems[1].fileSystemIdentity);
    EXPECT_TRUE(pathExistsNoFollow(second.recoveryItems[0].recoveryPath));
    for (const auto& row : third.recoveryItems) {
        EXPECT_FALSE(pathExistsNoFollow(row.recoveryPath));
        EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
    }

    if (!test::haveTrashList()) GTEST_SKIP() << "trash-cli is not installed";
    const std::string listed = test::trashListing();
    EXPECT_TRUE(test::listsOriginal(listed, second.recoveryItems[0].originalPath)) << listed;
    for (const auto* receipt : {&first, &third})
        for (const auto& row : receipt->recoveryItems) EXPECT_FALSE(test::listsOriginal(listed, row.originalPath)) << listed;
    EXPECT_FALSE(test::listsOriginal(listed, second.recoveryItems[1].originalPath)) << listed;
}

}  // namespace
}  // namespace dravik

// A cleanup from scan results to the receipt on disk, with another Trash
// implementation (trash-cli) reading what was moved.
//
// The scan results are made here from real fixture folders, measured the
// way the category scanner measures them.
#include <gtest/gtest.h>

#include "ExecutorFixtures.h"
#include "OutsidePrograms.h"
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

}  // namespace
}  // namespace dravik

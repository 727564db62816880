// A cleanup from scan results to the receipt on disk, with another Trash
// implementation (trash-cli) reading what was moved.
//
// A fixture home is scanned by the category scanner; its caches are planned
// and moved.
#include <gtest/gtest.h>

#include "ExecutorFixtures.h"
#include "FixtureHome.h"
#include "OutsidePrograms.h"
#include "cleanup/HistoryStore.h"
#include "core/CleanupPlanner.h"
#include "core/FileSystemScanner.h"
#include "core/ScanSnapshot.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

TEST(CleanupEndToEnd, ScanResultsBecomeAPlanThatMovesToTheTrashWithAReceipt) {
    test::FixtureHome home;
    home.layOutEverything();
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), "startup-volume", "Macintosh HD", {},
                              home.services());
    const ScanSnapshot snapshot = scanner.scan(FileSystemScanner::Settings{}, {});
    ASSERT_EQ(snapshot.status, ScanStatus::ready);

    // Every selectable cache but one; the one left stays where it is.
    std::set<Uuid> selected;
    std::vector<std::string> keptPaths;
    for (const auto& c : snapshot.candidates) {
        if (c.category != ScanCategory::caches || !c.isSelectable()) continue;
        if (selected.empty() || !keptPaths.empty())
            selected.insert(c.id);
        else
            keptPaths.push_back(c.path);
    }
    ASSERT_GE(selected.size(), 2u);
    ASSERT_EQ(keptPaths.size(), 1u);

    const SafePathPolicy policy(home.home(), FileSystemScanScope::home());
    const CleanupPlanner planner(policy, std::string("startup-volume"), std::string("Macintosh HD"), std::string("/"));
    const CleanupPlan plan = planner.makePlan(snapshot, selected, CleanupOrigin::manual);
    ASSERT_EQ(plan.items.size(), selected.size());

    HistoryStore history;
    FileSystemCleanupExecutor executor(home.home(), FileSystemScanScope::home());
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
    EXPECT_EQ(journaled, static_cast<int>(selected.size()));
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
    ASSERT_EQ(receipt.recoveryItems.size(), selected.size());
    EXPECT_EQ(receipt.volumeID, "startup-volume");
    for (const auto& row : receipt.recoveryItems) {
        EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
        EXPECT_EQ(FileInspection::quickStamp(row.recoveryPath).identity, row.fileSystemIdentity);
    }
    EXPECT_TRUE(pathExistsNoFollow(keptPaths[0]));

    if (test::runCommand({"trash-list", "--version"}).exitCode != 0) GTEST_SKIP() << "trash-cli is not installed";
    const std::string listed = test::runCommand({"trash-list"}).output;
    for (const auto& row : receipt.recoveryItems)
        EXPECT_NE(listed.find(" " + row.originalPath + "\n"), std::string::npos) << row.originalPath << "\n" << listed;
    EXPECT_EQ(listed.find(" " + keptPaths[0] + "\n"), std::string::npos);
}

}  // namespace
}  // namespace dravik

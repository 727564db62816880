// Cleanups from scan results to the receipt on disk, then restored or
// removed for good, with another Trash implementation (trash-cli) reading
// what is in the Trash.
//
// A fixture home is scanned by the category scanner; its caches are planned
// and moved.
#include <gtest/gtest.h>

#include "MissingTool.h"
#include "FixtureHome.h"
#include "RecoveryFixtures.h"
#include "cleanup/HistoryStore.h"
#include "core/CleanupPlanner.h"
#include "core/FileSystemScanner.h"
#include "core/ScanSnapshot.h"
#include "core/json/JsonCoding.h"
#include "devtools/DeveloperToolScanner.h"

namespace dravik {
namespace {

// The receipt is followed through the places that hold it: the journal written while items move,
// the saved history, and the Trash records that trash-list reads.
TEST(CleanupEndToEnd, ScanResultsBecomeAPlanThatMovesToTheTrashWithAReceipt) {
    test::FixtureHome home;
    home.useDeveloperTools(DeveloperToolScanner::shared());
    home.layOutEverything();
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), "startup-volume", "Computer", {},
                              home.services());
    const ScanSnapshot snapshot = scanner.scan(FileSystemScanner::Settings{}, {});
    ASSERT_EQ(snapshot.status, ScanStatus::ready);

    // Every selectable cache but one; the one left stays where it is.
    std::set<Uuid> selected;
    std::vector<std::string> keptPaths;
    // The first selectable cache is selected, the second is kept back, and those after it are
    // selected. With four selectable caches that gives three selected and one kept, so the checks
    // below need at least three to begin with.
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
    const CleanupPlanner planner(policy, std::string("startup-volume"), std::string("Computer"), std::string("/"));
    const CleanupPlan plan = planner.makePlan(snapshot, selected, CleanupOrigin::manual);
    ASSERT_EQ(plan.items.size(), selected.size());

    HistoryStore history;
    FileSystemCleanupExecutor executor(home.home(), FileSystemScanScope::home());
    const Uuid recordID = Uuid::random();
    int journaled = 0;
    // The two empty arguments stand for the progress and authorization callbacks; just the
    // checkpoint callback is given. It saves a journal after each move, so a run that stops
    // halfway would leave on disk what has already gone to the Trash.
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
    // The receipt is added to the stored history and saved before the journal is cleared. In the
    // opposite order, a stop between the two steps would leave neither a journal nor a receipt for
    // the moved items.
    receipts.push_back(receipt);
    history.save(receipts);
    history.clearJournal();

    const auto stored = history.load();
    ASSERT_EQ(stored.size(), 1u);
    // Comparing the encoded text covers all encoded fields at once, so a field lost or changed
    // between saving and loading shows up here.
    EXPECT_EQ(json::encodeCompact(Json(stored[0])), json::encodeCompact(Json(receipt)));
    EXPECT_FALSE(history.loadJournal().has_value());
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), selected.size());
    EXPECT_EQ(receipt.volumeID, "startup-volume");
    for (const auto& row : receipt.recoveryItems) {
        EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
        // The identity must be the one recorded for the item: the folder itself was moved, not
        // copied into a new one.
        EXPECT_EQ(FileInspection::quickStamp(row.recoveryPath).identity, row.fileSystemIdentity);
    }
    EXPECT_TRUE(pathExistsNoFollow(keptPaths[0]));

    if (test::runCommand({"trash-list", "--version"}).exitCode != 0) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    const std::string listed = test::runCommand({"trash-list"}).output;
    // The space before and the line end after pin the whole path. Without the line end, a listed
    // path that merely begins with this one would match too.
    for (const auto& row : receipt.recoveryItems)
        EXPECT_NE(listed.find(" " + row.originalPath + "\n"), std::string::npos) << row.originalPath << "\n" << listed;
    EXPECT_EQ(listed.find(" " + keptPaths[0] + "\n"), std::string::npos);
}


// Three cleanups of one scan, with their receipts kept on disk: the first
// comes back whole, one item of the second comes back, and the third is
// deleted for good.
TEST(CleanupEndToEnd, RestoresOneCleanupAndOneItemOfAnotherAndRemovesAThirdForGood) {
    test::FixtureHome home;
    home.useDeveloperTools(DeveloperToolScanner::shared());
    home.layOutEverything();
    FileSystemCleanupExecutor executor(home.home(), FileSystemScanScope::home());
    // Receipts name the volume they were made on; restoring checks it.
    const std::string volumeID = executor.checks().currentVolumeID();
    FileSystemScanner scanner(home.home(), FileSystemScanScope::home(), volumeID, "Computer", {},
                              home.services());
    const ScanSnapshot snapshot = scanner.scan(FileSystemScanner::Settings{}, {});
    ASSERT_EQ(snapshot.status, ScanStatus::ready);
    std::vector<Uuid> safe;
    for (const auto& c : snapshot.candidates)
        if (c.isSelectable() && c.safety == SafetyLevel::safe && !c.selection) safe.push_back(c.id);
    // Two ids each go to the first and second cleanup, so a fifth is the least that leaves
    // something for the third.
    ASSERT_GE(safe.size(), 5u);

    const SafePathPolicy policy(home.home(), FileSystemScanScope::home());
    const CleanupPlanner planner(policy, volumeID, std::string("Computer"), std::string("/"));
    HistoryStore history;
    // Cleans the ids from `from` up to but not including `to`, and adds the receipt to the stored
    // history before the next cleanup starts, so the receipts come back in the order of the calls.
    auto clean = [&](std::size_t from, std::size_t to) {
        const std::set<Uuid> selected(safe.begin() + static_cast<std::ptrdiff_t>(from),
                                      safe.begin() + static_cast<std::ptrdiff_t>(to));
        const CleanupPlan plan = planner.makePlan(snapshot, selected, CleanupOrigin::manual);
        const CleanupRecord receipt = executor.execute(plan, Uuid::random(), {}).record;
        auto receipts = history.load();
        receipts.push_back(receipt);
        history.save(receipts);
    };
    clean(0, 2);
    clean(2, 4);
    clean(4, safe.size());
    const std::vector<CleanupRecord> receipts = history.load();
    ASSERT_EQ(receipts.size(), 3u);
    const CleanupRecord &first = receipts[0], &second = receipts[1], &third = receipts[2];
    ASSERT_EQ(first.recoveryItems.size(), 2u);
    ASSERT_EQ(second.recoveryItems.size(), 2u);
    ASSERT_EQ(third.recoveryItems.size(), safe.size() - 4);

    // The whole first cleanup, journaled as the model does it.
    const RestoreExecution whole = executor.restore(first, [&](const RestoreExecution& progress) {
        history.saveJournal(CleanupJournal::restore(RestoreProgress{
            first.id, progress.restoredItemIDs, progress.unavailableItemIDs, progress.failures, Date::now()}));
    });
    // The message after << is evaluated only when the check fails, so failures[0] is not touched
    // on an empty list.
    ASSERT_TRUE(whole.failures.empty()) << whole.failures[0].reason;
    EXPECT_EQ(whole.restoredItemCount, 2);
    ASSERT_TRUE(history.loadJournal().has_value());
    EXPECT_EQ(history.loadJournal()->restoreProgress()->restoredItemIDs, whole.restoredItemIDs);
    history.clearJournal();

    // One item of the second.
    CleanupRecord narrowed = second;
    // Restoring works through the rows of the receipt it is handed, so a copy with a single row
    // brings back just that item; the stored receipt keeps both.
    narrowed.recoveryItems = {second.recoveryItems[1]};
    EXPECT_EQ(executor.restore(narrowed).restoredItemIDs, std::set<Uuid>{second.recoveryItems[1].id});

    // The third for good: what it frees is what its copies held.
    std::int64_t held = 0;
    // Measured before the removal, since afterwards there is nothing left to measure.
    for (const auto& row : third.recoveryItems) held += FileInspection::metrics(row.recoveryPath).allocatedSize;
    const PermanentRemovalExecution removal = executor.permanentlyRemove(third);
    EXPECT_TRUE(removal.failures.empty()) << removal.failures[0].reason;
    EXPECT_EQ(removal.removedItemIDs.size(), third.recoveryItems.size());
    // Keeps the comparison below from passing as zero against zero.
    EXPECT_GT(held, 0);
    EXPECT_EQ(removal.removedBytes, held);
    // Compares what lay inside the items, while removedItemIDs above counts the rows.
    EXPECT_EQ(removal.removedItemCount, third.movedItemCount);

    for (const auto& row : first.recoveryItems)
        EXPECT_EQ(FileInspection::quickStamp(row.originalPath).identity, row.fileSystemIdentity);
    EXPECT_EQ(FileInspection::quickStamp(second.recoveryItems[1].originalPath).identity,
              second.recoveryItems[1].fileSystemIdentity);
    EXPECT_TRUE(pathExistsNoFollow(second.recoveryItems[0].recoveryPath));
    for (const auto& row : third.recoveryItems) {
        EXPECT_FALSE(pathExistsNoFollow(row.recoveryPath));
        EXPECT_FALSE(pathExistsNoFollow(row.originalPath));
    }

    if (!test::haveTrashList()) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    const std::string listed = test::trashListing();
    EXPECT_TRUE(test::listsOriginal(listed, second.recoveryItems[0].originalPath)) << listed;
    EXPECT_FALSE(test::listsOriginal(listed, second.recoveryItems[1].originalPath)) << listed;
    // Restored and removed items both have to lose their records, or another Trash program would
    // still offer to bring them back.
    for (const auto* receipt : {&first, &third})
        for (const auto& row : receipt->recoveryItems)
            EXPECT_FALSE(test::listsOriginal(listed, row.originalPath)) << listed;
}

}  // namespace
}  // namespace dravik

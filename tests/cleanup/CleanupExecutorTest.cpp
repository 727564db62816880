/*
 * Runs cleanup plans through the executor against fixture folders and compares the receipt, the
 * progress reports and the checkpoints with what is really on disk. A plan is first matched
 * against its volume as a whole; then its items go one by one through authorization, checks and
 * the move to the Trash, and what arrived there is compared with what was approved. Faults are
 * injected by hooks that fire right before a chosen disk operation, which places a swap or a
 * cancel request at an exact point of the run. Hooks must therefore be set before execute is
 * called, and items are measured before the hooks disturb them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "ExecutorFixtures.h"
#include "FakeVolumeInfoProvider.h"
#include "MountNamespace.h"
#include "core/json/EnumTraits.h"

namespace dravik {
namespace {

using test::FaultFs;
using Op = fault::Operation;
using test::ExternalVolume;

// A missing trash-list and one that fails to run look the same here: a non-zero exit code makes
// the caller skip its last checks.
bool haveTrashCli() { return test::runCommand({"trash-list", "--version"}).exitCode == 0; }

// Reduces the failures to one column, in receipt order, so that a single comparison covers their
// number, order and text.
std::vector<std::string> reasons(const std::vector<CleanupFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.reason);
    return out;
}

std::vector<std::string> displayNames(const std::vector<CleanupFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.displayName);
    return out;
}

// The full picture of a run without trouble: three items of three categories, followed through the
// receipt, four progress reports and three checkpoints.
TEST(CleanupExecutor, MovesEachItemToTheTrashAndHandsOutCheckpointsAndTheReceipt) {
    test::CacheHome home;
    // Plan order is logs, caches, developer; the receipt sorts categories by raw value.
    home.tree.makeAllocatedFile("home/Library/Logs/App/old.log", 12288);
    const std::string logs = home.tree.path("home/Library/Logs/App");
    const std::string cache = home.makeCache("com.example.app");
    // Cargo keeps a file of this name in its target folder, so the fixture looks like a real build
    // folder.
    home.tree.writeFile("home/code/app/target/.rustc_info.json", "{}");
    home.tree.makeAllocatedFile("home/code/app/target/debug/app", 16384);
    const std::string target = home.tree.path("home/code/app/target");
    CleanupPlan plan = test::planOf({test::planItemFor(logs, ScanCategory::logs, "App logs"),
                                     test::planItemFor(cache, ScanCategory::caches, "Example cache"),
                                     test::planItemFor(target, ScanCategory::developer, "app · target")});
    plan.origin = CleanupOrigin::makeRoom;
    // None of these values comes from the running machine. On the startup volume they are carried
    // into the receipt as given, and the id is not matched, so the plan still runs.
    plan.volumeID = "VOLUME-UUID";
    plan.volumeName = "Computer";
    plan.volumeRootPath = "/";
    // The caller chooses the record's id, which lets the checkpoints and the final receipt be
    // recognised as the same cleanup.
    const Uuid recordID = Uuid::random();

    test::RunLog run;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const CleanupRecord receipt =
        executor.execute(plan, recordID, run.onProgress(), {}, run.onCheckpoint()).record;

    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 3u);
    EXPECT_EQ(receipt.id, recordID);
    EXPECT_EQ(receipt.planID, plan.id);
    EXPECT_EQ(receipt.origin, CleanupOrigin::makeRoom);
    EXPECT_EQ(receipt.volumeID, plan.volumeID);
    EXPECT_EQ(receipt.volumeName, plan.volumeName);
    EXPECT_EQ(receipt.volumeRootPath, plan.volumeRootPath);
    EXPECT_EQ(receipt.categories,
              (std::vector<ScanCategory>{ScanCategory::caches, ScanCategory::developer, ScanCategory::logs}));
    EXPECT_EQ(receipt.recoveryState, RecoveryState::available);
    EXPECT_EQ(receipt.movedLocationCount, 3);
    EXPECT_TRUE(receipt.completedClock.has_value());
    std::int64_t bytes = 0, count = 0, total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const RecoveryItem& row = receipt.recoveryItems[i];
        const CleanupPlanItem& item = plan.items[i];
        EXPECT_EQ(row.displayName, item.displayName);
        EXPECT_EQ(row.originalPath, item.path);
        // The item keeps its last path component as its name in the Trash. The three names here
        // differ, so no clash has to be resolved.
        EXPECT_EQ(row.recoveryPath, home.trash.files() + "/" + std::string(PathRules::lastComponent(item.path)));
        EXPECT_EQ(row.size, item.expectedSize);
        EXPECT_EQ(row.itemCount, item.expectedItemCount);
        // Plan, receipt and the folder now in the Trash must all agree on the identity; this is
        // what ties a row to the very folder that was approved.
        EXPECT_EQ(row.fileSystemIdentity, item.fileSystemIdentity);
        EXPECT_EQ(FileInspection::quickStamp(row.recoveryPath).identity, item.fileSystemIdentity);
        EXPECT_FALSE(pathExistsNoFollow(item.path));
        // Checked before the comparison, so that an empty arrival time cannot satisfy it.
        ASSERT_TRUE(row.trashArrivalTime.has_value());
        EXPECT_EQ(row.trashArrivalTime, trashArrivalTime(row.recoveryPath));
        // These fields are for rows that are not a plain move of the approved item, so here none
        // may be set.
        EXPECT_FALSE(row.wasSubstituted || row.mergesInto || row.contentsSummary);
        bytes += row.size;
        count += row.itemCount;
        total += item.expectedSize;
    }
    EXPECT_EQ(receipt.movedBytes, bytes);
    EXPECT_EQ(receipt.movedItemCount, count);

    // Progress once before the first item and after each, naming the next category.
    ASSERT_EQ(run.progress.size(), 4u);
    // Report i names the category about to be worked on. After the third item nothing follows, so
    // the last entry is empty.
    const std::vector<std::optional<ScanCategory>> next{ScanCategory::logs, ScanCategory::caches,
                                                        ScanCategory::developer, std::nullopt};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(run.progress[i].currentCategory, next[i]) << i;
        EXPECT_EQ(run.progress[i].completedPlanItems, static_cast<std::int64_t>(i));
        EXPECT_EQ(run.progress[i].totalPlanItems, 3);
        // The total is summed from the plan and stays the same in each report, while movedBytes
        // grows from 0 to the sum over the receipt's rows.
        EXPECT_EQ(run.progress[i].totalBytes, total);
        EXPECT_EQ(run.progress[i].skippedCount, 0);
    }
    EXPECT_EQ(run.progress[0].movedBytes, 0);
    EXPECT_EQ(run.progress[3].movedBytes, bytes);
    EXPECT_EQ(run.progress[3].movedItemCount, count);

    // A checkpoint after every move: a whole receipt of what is in the Trash,
    // with the items not reached yet marked as such.
    ASSERT_EQ(run.checkpoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CleanupRecord& journal = run.checkpoints[i];
        EXPECT_EQ(journal.id, recordID);
        EXPECT_EQ(journal.recoveryItems.size(), i + 1);
        // Rows and waiting items add up to the plan at each checkpoint: 1 and 2 after the first
        // move, 2 and 1 after the second, 3 and 0 after the last.
        std::vector<std::string> waiting(plan.items.size() - i - 1, test::reason::stopped);
        EXPECT_EQ(reasons(journal.failures), waiting);
    }
    EXPECT_EQ(displayNames(run.checkpoints[0].failures), (std::vector<std::string>{"Example cache", "app · target"}));
    // A checkpoint lists the categories of what has moved so far, not those of the whole plan.
    EXPECT_EQ(run.checkpoints[0].categories, std::vector<ScanCategory>{ScanCategory::logs});

    // Another implementation of the Trash reads our records.
    if (!haveTrashCli()) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    const std::string listed = test::runCommand({"trash-list"}).output;
    for (const auto& item : plan.items) EXPECT_NE(listed.find(" " + item.path + "\n"), std::string::npos) << listed;
}

// With nothing to do the run still counts as completed, so completedClock is set. A plan refused
// as a whole leaves it empty.
TEST(CleanupExecutor, AnEmptyPlanReportsOnceAndReturnsAnEmptyReceipt) {
    test::CacheHome home;
    test::RunLog run;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const CleanupRecord receipt =
        executor.execute(test::planOf({}), Uuid::random(), run.onProgress(), {}, run.onCheckpoint()).record;
    ASSERT_EQ(run.progress.size(), 1u);
    EXPECT_EQ(run.progress[0], CleanupProgressState{});
    EXPECT_TRUE(run.checkpoints.empty());
    EXPECT_TRUE(receipt.recoveryItems.empty() && receipt.failures.empty() && receipt.categories.empty());
    EXPECT_EQ(receipt.recoveryState, RecoveryState::unavailable);
    EXPECT_TRUE(receipt.completedClock.has_value());
}

TEST(CleanupExecutor, CancellingDuringTheThirdOfTenItemsFinishesItAndRefusesTheRest) {
    test::CacheHome home;
    std::vector<CleanupPlanItem> items;
    for (int i = 1; i <= 10; ++i) {
        const std::string name = "cache" + std::to_string(i);
        items.push_back(test::planItemFor(home.makeCache(name), ScanCategory::caches, name));
    }
    // Declared before the faults, whose hook refers to it, so it outlives that hook.
    std::stop_source stop;
    FaultFs faults;
    // At the rename the third item has already passed its checks, so the request comes too late to
    // hold it back. It takes effect at the fourth item.
    faults.before(Op::rename, items[2].path, [&] { stop.request_stop(); });  // right before item 3 moves

    test::RunLog run;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const CleanupRecord receipt = executor
                                      .execute(test::planOf(items), Uuid::random(), run.onProgress(), {},
                                               run.onCheckpoint(), stop.get_token())
                                      .record;

    ASSERT_EQ(receipt.recoveryItems.size(), 3u);
    // Ten items less the three moved leave seven, each with a failure of its own instead of one
    // for the whole run.
    EXPECT_EQ(reasons(receipt.failures), std::vector<std::string>(7, test::reason::cancelled));
    // The failures begin with the fourth item, hence the shift by three: items[3] belongs to
    // failures[0] and items[9] to failures[6].
    for (std::size_t i = 3; i < 10; ++i) {
        EXPECT_EQ(receipt.failures[i - 3].displayName, items[i].displayName);
        EXPECT_TRUE(pathExistsNoFollow(items[i].path));
    }
    // One report before the first item and one after each of the ten. Cancelled items count as
    // completed too, so the progress still reaches 10 of 10.
    ASSERT_EQ(run.progress.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(run.progress[i].completedPlanItems, static_cast<std::int64_t>(i));
    EXPECT_EQ(run.progress[3].skippedCount, 0);
    EXPECT_EQ(run.progress[10].skippedCount, 7);
    EXPECT_EQ(run.progress[10].skippedPlanItemIDs.size(), 7u);
    // The third item was moved although the cancel request came during it, so it must not be
    // counted as skipped.
    EXPECT_FALSE(run.progress[10].skippedPlanItemIDs.count(items[2].id));

    // Refusing an item writes no checkpoint, so the seven cancelled ones add none.
    ASSERT_EQ(run.checkpoints.size(), 3u);
    const CleanupRecord& last = run.checkpoints.back();
    EXPECT_EQ(last.recoveryItems.size(), 3u);
    // The last checkpoint was made before the refusals. It still marks the seven as not reached,
    // and the final receipt replaces that reason with the cancellation.
    EXPECT_EQ(reasons(last.failures), std::vector<std::string>(7, test::reason::stopped));
    EXPECT_EQ(last.failures.front().displayName, "cache4");
    for (const auto& failure : receipt.failures) EXPECT_NE(failure.reason, test::reason::stopped);
}

TEST(CleanupExecutor, ARefusedItemIsLeftAloneAndTheNextIsStillAsked) {
    test::CacheHome home;
    std::vector<CleanupPlanItem> items;
    for (const char* name : {"one", "two", "three"})
        items.push_back(test::planItemFor(home.makeCache(name), ScanCategory::caches, name));
    std::vector<std::string> asked;
    // A returned text refuses the item and becomes the failure's reason word for word; an empty
    // result lets it go on to the checks.
    auto authorize = [&](const CleanupPlanItem& item) -> std::optional<std::string> {
        asked.push_back(item.displayName);
        if (item.displayName == "two") return "Maintain Mode was switched off.";
        return std::nullopt;
    };
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    // Taken of the item's own folder, because the caches folder around it changes as the other two
    // are moved out.
    const auto before = test::diskState(items[1].path);
    const CleanupRecord receipt = executor.execute(test::planOf(items), Uuid::random(), {}, authorize).record;
    // The third name shows that a refusal ends the work on one item and not the run.
    EXPECT_EQ(asked, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(reasons(receipt.failures), std::vector<std::string>{"Maintain Mode was switched off."});
    EXPECT_EQ(receipt.recoveryItems.size(), 2u);
    EXPECT_EQ(test::diskState(items[1].path), before);
}

// The three callbacks fail with different effects. An exception from authorization refuses the
// item, with the exception's text as the reason, because permission was not given. Exceptions from
// progress and checkpoint leave the result as it is, so item one is still in the receipt.
TEST(CleanupExecutor, CallbacksThatFailDoNotEndTheRunOrLoseItsReceipt) {
    test::CacheHome home;
    std::vector<CleanupPlanItem> items;
    for (const char* name : {"one", "two"})
        items.push_back(test::planItemFor(home.makeCache(name), ScanCategory::caches, name));
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const CleanupRecord receipt =
        executor
            .execute(
                test::planOf(items), Uuid::random(),
                [](const CleanupProgressState&) { throw std::runtime_error("progress view gone"); },
                [](const CleanupPlanItem& item) -> std::optional<std::string> {
                    if (item.displayName == "two") throw std::runtime_error("Settings could not be read.");
                    return std::nullopt;
                },
                [](const CleanupRecord&) { throw std::runtime_error("disk full"); })
            .record;
    EXPECT_EQ(receipt.recoveryItems.size(), 1u);
    EXPECT_EQ(reasons(receipt.failures), std::vector<std::string>{"Settings could not be read."});
}

// Something takes the item's place between the last check and the move.
TEST(CleanupExecutor, ASubstituteIsPutBackOrElseRecordedAsSubstituted) {
    for (const bool placeTaken : {false, true}) {
        SCOPED_TRACE(placeTaken ? "the approved place is taken again" : "the approved place is free");
        test::CacheHome home;
        const std::string path = home.makeCache("com.example.app");
        // Measured before the swap, so it describes the approved folder and not the one that takes
        // its place.
        const CleanupPlanItem item = test::planItemFor(path, ScanCategory::caches, "Example cache");
        const std::string trashed = home.trash.files() + "/com.example.app";
        FaultFs faults;
        // The hook fires once the checks are done, as the move itself starts. The rename therefore
        // carries off the impostor, and the mismatch can be noticed only by looking at what
        // arrived in the Trash.
        faults.before(Op::rename, path, [&] {
            test::swapForAnotherFolder(path);
            home.tree.writeFile("home/Library/Caches/com.example.app/impostor.txt", "impostor");
        });
        // The second hook waits for the rename out of the Trash. It puts a file at the approved
        // path just before the impostor would go back, and that file must not be overwritten.
        if (placeTaken)
            faults.before(Op::rename, trashed, [&] { home.tree.writeFile("home/Library/Caches/com.example.app", "new"); });

        test::RunLog run;
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const CleanupRecord receipt =
            executor.execute(test::planOf({item}), Uuid::random(), run.onProgress(), {}, run.onCheckpoint()).record;

        ASSERT_EQ(receipt.failures.size(), 1u);
        // Either way the approved item itself was not moved, so it counts as skipped.
        EXPECT_EQ(run.progress.back().skippedPlanItemIDs, std::set<Uuid>{item.id});
        // Holds even when the substitute stays in the Trash and has a row: its category is not one
        // that was cleaned.
        EXPECT_TRUE(receipt.categories.empty());
        EXPECT_TRUE(pathExistsNoFollow(path + ".aside"));  // the approved item itself never moved
        if (!placeTaken) {
            EXPECT_EQ(receipt.failures[0].reason, test::reason::putBack);
            EXPECT_TRUE(receipt.recoveryItems.empty());
            // A checkpoint records what is in the Trash. After putting the impostor back there is
            // nothing to record.
            EXPECT_TRUE(run.checkpoints.empty());
            EXPECT_EQ(readRegularFile(path + "/impostor.txt", 100), "impostor");
            EXPECT_TRUE(test::namesIn(home.trash.files()).empty());
            EXPECT_TRUE(test::namesIn(home.trash.info()).empty());  // no record of a thing not in the Trash
        } else {
            EXPECT_EQ(receipt.failures[0].reason, test::reason::leftInTrash);
            ASSERT_EQ(receipt.recoveryItems.size(), 1u);
            const RecoveryItem& row = receipt.recoveryItems[0];
            // The row exists although the item failed, so that what lies in the Trash can still be
            // found and restored.
            EXPECT_EQ(row.wasSubstituted, true);
            EXPECT_EQ(row.recoveryPath, trashed);
            EXPECT_EQ(row.originalPath, path);
            EXPECT_EQ(row.fileSystemIdentity, FileInspection::quickStamp(trashed).identity);
            // The row carries the identity of what really lies in the Trash. With the plan's
            // identity it would describe a folder that is not there.
            EXPECT_NE(row.fileSystemIdentity, item.fileSystemIdentity);
            EXPECT_EQ(row.itemCount, 1);
            EXPECT_EQ(row.trashArrivalTime, trashArrivalTime(trashed));
            EXPECT_EQ(receipt.recoveryState, RecoveryState::available);
            // Something did stay in the Trash, so a checkpoint is due even though the plan item is
            // reported as a failure.
            EXPECT_EQ(run.checkpoints.size(), 1u);
            EXPECT_EQ(readRegularFile(trashed + "/impostor.txt", 100), "impostor");
        }
    }
}

// Here the Trash service itself takes the wrong folder. Whether the decoy can go back depends on
// the approved place: still occupied by the item in the first half, free in the second.
TEST(CleanupExecutor, ATrashThatTakesAnotherItemLeavesItRecordedAsSubstituted) {
    test::CacheHome home;
    const std::string path = home.makeCache("com.example.app");
    const std::string decoy = home.makeCache("decoy");
    const CleanupPlanItem item = test::planItemFor(path, ScanCategory::caches, "Example cache");
    test::SubstitutingTrashService trash(decoy, test::SubstitutingTrashService::Mode::takenInstead);
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home(), trash);
    const CleanupRecord receipt = executor.execute(test::planOf({item}), Uuid::random(), {}).record;
    EXPECT_EQ(reasons(receipt.failures), std::vector<std::string>{test::reason::leftInTrash});
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    EXPECT_EQ(receipt.recoveryItems[0].recoveryPath, home.trash.files() + "/decoy");
    // The size is measured on the decoy in the Trash, not taken over from the plan item.
    EXPECT_EQ(receipt.recoveryItems[0].size, FileInspection::metrics(home.trash.files() + "/decoy").allocatedSize);
    EXPECT_TRUE(pathExistsNoFollow(path));

    // Taking the item's place first: the place is free again, so the decoy goes back.
    const std::string other = home.makeCache("other");
    const std::string decoy2 = home.makeCache("decoy2");
    const CleanupPlanItem second = test::planItemFor(other, ScanCategory::caches, "Other cache");
    test::SubstitutingTrashService swapping(decoy2, test::SubstitutingTrashService::Mode::takesThePlace);
    FileSystemCleanupExecutor swapped(home.home, FileSystemScanScope::home(), swapping);
    const CleanupRecord again = swapped.execute(test::planOf({second}), Uuid::random(), {}).record;
    EXPECT_EQ(reasons(again.failures), std::vector<std::string>{test::reason::putBack});
    EXPECT_TRUE(again.recoveryItems.empty());
}

TEST(CleanupExecutor, AnExternalPlanMustMatchTheConnectedVolumeAndItsMountLocation) {
    ExternalVolume volume;
    std::vector<CleanupPlanItem> items;
    for (const char* name : {"Film", "Clips"})
        items.push_back(test::planItemFor(volume.makeItem(name), ScanCategory::largeFiles, name));
    // One way in which a plan can fail to fit the connected volume, with the reason expected for
    // each of its items.
    struct Mismatch {
        const char* what;
        std::function<void(CleanupPlan&)> change;
        std::string reason;
    };
    const std::vector<Mismatch> mismatches{
        {"another volume", [](CleanupPlan& p) { p.volumeID = "OTHER-UUID"; }, test::reason::planMismatch},
        {"no volume id", [](CleanupPlan& p) { p.volumeID.reset(); }, test::reason::planMismatch},
        {"a relative root", [](CleanupPlan& p) { p.volumeRootPath = "Stick"; }, test::reason::planMismatch},
        {"mounted elsewhere", [](CleanupPlan& p) { p.volumeRootPath = "/media/ann/Stick"; },
         test::reason::mountedElsewhere},
    };
    // The same executor serves all the refused plans and the valid one at the end, which shows
    // that a refusal leaves nothing behind in it.
    auto executor = volume.executor();
    for (const auto& mismatch : mismatches) {
        SCOPED_TRACE(mismatch.what);
        // A fresh plan for each round, so that exactly one thing is wrong with it.
        CleanupPlan plan = volume.plan(items);
        mismatch.change(plan);
        test::RunLog run;
        const auto before = test::diskState(volume.root);
        const CleanupRecord receipt =
            executor.execute(plan, Uuid::random(), run.onProgress(), {}, run.onCheckpoint()).record;
        // The plan is refused before its items are looked at, so both carry the same reason.
        EXPECT_EQ(reasons(receipt.failures), std::vector<std::string>(2, mismatch.reason));
        EXPECT_TRUE(receipt.recoveryItems.empty());
        // The run never began, so it has no completion time.
        EXPECT_FALSE(receipt.completedClock.has_value());
        EXPECT_EQ(receipt.recoveryState, RecoveryState::unavailable);
        // A single report closes the run: 2 of 2 items done, both skipped, and no bytes to move.
        ASSERT_EQ(run.progress.size(), 1u);
        EXPECT_EQ(run.progress[0].completedPlanItems, 2);
        EXPECT_EQ(run.progress[0].totalPlanItems, 2);
        EXPECT_EQ(run.progress[0].skippedCount, 2);
        EXPECT_EQ(run.progress[0].totalBytes, 0);
        EXPECT_TRUE(run.checkpoints.empty());
        EXPECT_EQ(test::diskState(volume.root), before);
    }

    // The unchanged plan goes through with the same items, so the refusals above came from the
    // changed field alone.
    const CleanupRecord receipt = executor.execute(volume.plan(items), Uuid::random(), {}).record;
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 2u);
    EXPECT_EQ(receipt.recoveryItems[0].recoveryPath, volume.trashFiles + "/Film");
    // In a volume's own Trash the record holds the path relative to the volume's root, so it stays
    // valid when the volume is mounted somewhere else. The line ends around it rule out an
    // absolute path, and an unreadable file gives an empty text that fails the check.
    EXPECT_NE(readRegularFile(volume.root + "/.Trash-" + std::to_string(TrashLocations::currentUserID()) +
                                  "/info/Film.trashinfo",
                              4096)
                  .value_or("")
                  .find("\nPath=Film\n"),
              std::string::npos);
}

// Device numbers are handed out at mount time, so one that differs from the scan need not mean
// another disk. The volume's id can vouch for it; without that, the number has to match exactly.
TEST(CleanupExecutor, ANewDeviceNumberIsAcceptedOnlyForAVolumeMatchedByItsID) {
    ExternalVolume volume;
    const CleanupPlanItem item = test::planItemFor(volume.makeItem("Film"), ScanCategory::largeFiles, "Film");
    FaultFs faults;
    // If the scan saw device 40, the volume now reports 47 while the file ids stay the same.
    faults.overrideDevice(volume.root, item.fileSystemIdentity->deviceID + 7);  // mounted again since the scan

    auto executor = volume.executor();
    const CleanupRecord receipt = executor.execute(volume.plan({item}), Uuid::random(), {}).record;
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // The receipt keeps the number seen during the move, not the older one from the plan.
    EXPECT_EQ(receipt.recoveryItems[0].fileSystemIdentity->deviceID, item.fileSystemIdentity->deviceID + 7);

    // The startup volume has no id to match: a new device number refuses.
    test::CacheHome home;
    const CleanupPlanItem cache = test::planItemFor(home.makeCache("c"), ScanCategory::caches, "c");
    faults.overrideDevice(home.home, cache.fileSystemIdentity->deviceID + 7);
    FileSystemCleanupExecutor startup(home.home, FileSystemScanScope::home());
    const CleanupRecord refused = startup.execute(test::planOf({cache}), Uuid::random(), {}).record;
    EXPECT_EQ(reasons(refused.failures), std::vector<std::string>{test::reason::notApproved});
}

// Uses a separately mounted file system instead of an altered device number, because a rename
// cannot cross from one file system to another: the item can be moved only into a Trash on the
// same volume.
TEST(CleanupExecutor, MovesItemsOfARealVolumeIntoThatVolumesTrash) {
    test::TempTree tree;
    test::EnvironmentGuard environment(tree.root());
    const std::string root = tree.makeDir("Volume");
    // The body reports through its return value: 0 for success, 4 to 7 for the step that failed,
    // and a value of its own when mounting is refused.
    int code = test::runInMountNamespace([&]() -> int {
        if (!test::mountTmpfs(root)) return test::kNamespaceRefused;
        tree.makeAllocatedFile("Volume/Projects/render/frame.exr", 65536);
        test::FakeVolumeInfoProvider volumes;
        // With neither value to go by, the volume's id is made from its root path, as the next
        // check expects.
        volumes.identities[root] = VolumeIdentityValues{std::nullopt, std::nullopt};  // no UUID, no identifier
        FileSystemCleanupExecutor executor(root, FileSystemScanScope::volume("Volume"), TrashService::system(),
                                           volumes);
        if (executor.checks().currentVolumeID() != "home-volume:" + root) return 4;
        const CleanupPlanItem item =
            test::planItemFor(root + "/Projects/render", ScanCategory::largeFiles, "render");
        // The plan has to carry that same id and root, or it would be refused as a whole before
        // the item is reached.
        const CleanupRecord receipt =
            executor.execute(test::planOf({item}, "home-volume:" + root, root), Uuid::random(), {}).record;
        if (!receipt.failures.empty()) return 5;
        const std::string expected =
            root + "/.Trash-" + std::to_string(TrashLocations::currentUserID()) + "/files/render";
        if (receipt.recoveryItems.size() != 1 || receipt.recoveryItems[0].recoveryPath != expected) return 6;
        // Both ends are checked: the content arrived in the volume's Trash, and the old place is
        // empty.
        if (!pathExistsNoFollow(expected + "/frame.exr") || pathExistsNoFollow(item.path)) return 7;
        return 0;
    });
    // A system that forbids mount namespaces says nothing about the executor, so the test is
    // skipped and not failed.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

// The executor is free while a callback runs: a second run goes ahead
// while the first waits in its progress callback.
TEST(CleanupExecutor, RunsFromManyThreadsOneDiskChangeAtATime) {
    test::CacheHome home;
    std::vector<CleanupPlanItem> first, second;
    for (int i = 0; i < 4; ++i) {
        first.push_back(test::planItemFor(home.makeCache("a" + std::to_string(i)), ScanCategory::caches, "a"));
        second.push_back(test::planItemFor(home.makeCache("b" + std::to_string(i)), ScanCategory::caches, "b"));
    }
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    std::promise<void> secondDone;
    auto secondFinished = secondDone.get_future().share();
    // Each is written by one thread and read after both have been joined, so they need no lock.
    CleanupRecord a, b;
    std::thread one([&] {
        a = executor
                .execute(test::planOf(first), Uuid::random(),
                         [&](const CleanupProgressState& s) {
                             // The first run waits after its second item until the second run is
                             // over. If the executor held its lock during callbacks, the second
                             // run could not proceed and both threads would wait forever.
                             if (s.completedPlanItems == 2) secondFinished.wait();
                         })
                .record;
    });
    std::thread two([&] {
        b = executor.execute(test::planOf(second), Uuid::random(), {}).record;
        // Set only after execute has returned, so the first run goes on when all four items of the
        // second are done.
        secondDone.set_value();
    });
    one.join();
    two.join();
    EXPECT_EQ(a.recoveryItems.size(), 4u);
    EXPECT_EQ(b.recoveryItems.size(), 4u);
    // Four items from each run, so neither lost nor replaced one of the other's in the shared
    // Trash.
    EXPECT_EQ(test::namesIn(home.trash.files()).size(), 8u);
}

}  // namespace
}  // namespace dravik

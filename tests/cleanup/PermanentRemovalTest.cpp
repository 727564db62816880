// Deleting a cleanup's copies in the Trash for good.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "MissingTool.h"
#include "ChildProcess.h"
#include "MountNamespace.h"
#include "RecoveryFixtures.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TrashedCaches;
using Op = fault::Operation;

// The same measure that a recovery row's `size` holds, so the two can be compared and subtracted.
std::int64_t sizeOf(const std::string& path) { return FileInspection::metrics(path).allocatedSize; }

TEST(PermanentRemoval, DeletesEveryRecordedCopyAndReportsWhatItFreed) {
    // The receipt has one recovery item for each name, in this order.
    TrashedCaches home({"one", "two", "three"});
    const CleanupRecord& receipt = home.receipt;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    int asked = 0;
    // `++asked > 0` is true on every call, so this callback counts the questions and always
    // agrees.
    const PermanentRemovalExecution result = executor.permanentlyRemove(receipt, [&] { return ++asked > 0; });

    // Asked once for each item, not once for the whole receipt; the test that switches the setting
    // off midway relies on that.
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(result.stopped);
    EXPECT_TRUE(result.failures.empty()) << result.failures[0].reason;
    EXPECT_EQ(result.removedItemIDs.size(), 3u);
    EXPECT_TRUE(result.goneItemIDs.empty());
    EXPECT_EQ(result.removedBytes, receipt.movedBytes);
    EXPECT_EQ(result.removedItemCount, receipt.movedItemCount);
    EXPECT_TRUE(test::namesIn(home.trash.files()).empty());
    EXPECT_TRUE(test::namesIn(home.trash.info()).empty());
    for (const auto& item : home.items) EXPECT_FALSE(pathExistsNoFollow(item.path));

    // Comes last, so a machine without the tool still runs the checks on disk above.
    if (!test::haveTrashList()) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    for (const auto& item : home.items) EXPECT_FALSE(test::listsOriginal(test::trashListing(), item.path));
}

TEST(PermanentRemoval, NothingToRemoveOrAnotherVolumeAsksNothingAndDeletesNothing) {
    TrashedCaches home({"one", "two"});
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    int asked = 0;
    auto authorize = [&] { return ++asked > 0; };

    CleanupRecord empty = home.receipt;
    empty.recoveryItems.clear();
    // Equal to a default result: no failure rows, and not marked as stopped either.
    EXPECT_EQ(executor.permanentlyRemove(empty, authorize), PermanentRemovalExecution{});

    CleanupRecord other = home.receipt;
    other.volumeID = "ANOTHER-VOLUME";
    const auto before = test::diskState(home.tree.root());
    const PermanentRemovalExecution refused = executor.permanentlyRemove(other, authorize);
    // Every item gets a row of its own, hence the same reason twice.
    EXPECT_EQ(test::reasonsOf(refused.failures), std::vector<std::string>(2, test::reason::otherVolume));
    EXPECT_EQ(refused.failures[1].id, other.recoveryItems[1].id);
    EXPECT_TRUE(refused.removedItemIDs.empty() && refused.goneItemIDs.empty());
    EXPECT_EQ(refused.removedBytes, 0);
    // Compares the whole tree and not just the copies, so a change to the Trash's records would
    // show as well.
    EXPECT_EQ(test::diskState(home.tree.root()), before);
    // Both calls end before the question, so nobody is asked to allow a removal that cannot
    // happen.
    EXPECT_EQ(asked, 0);
}

TEST(PermanentRemoval, ACopyAlreadyEmptiedOutIsOnlyCountedAsGone) {
    TrashedCaches home({"one", "two"});
    // Plays a person who emptied this copy out of the Trash by hand.
    test::removeTree(home.receipt.recoveryItems[0].recoveryPath);
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
    // "Gone" and "removed" are kept apart: the first copy can no longer be restored, but this run
    // did not free its space, so bytes and counts below come from the second alone.
    EXPECT_EQ(result.goneItemIDs, std::set<Uuid>{home.receipt.recoveryItems[0].id});
    EXPECT_EQ(result.removedItemIDs, std::set<Uuid>{home.receipt.recoveryItems[1].id});
    EXPECT_EQ(result.removedBytes, home.receipt.recoveryItems[1].size);
    EXPECT_EQ(result.removedItemCount, home.receipt.recoveryItems[1].itemCount);
    EXPECT_TRUE(result.failures.empty());
}

// `arrange` may alter the receipt, the disk or the faults. `reason` is the text expected in the
// one failure row.
struct RemovalRefusal {
    const char* name;
    std::function<void(TrashedCaches&, CleanupRecord&, RecoveryItem&, FaultFs&)> arrange;
    std::string reason;
};

class PermanentRemovalRefusals : public ::testing::TestWithParam<RemovalRefusal> {};

// The copy is left exactly as it is, with one row; the next item still goes.
TEST_P(PermanentRemovalRefusals, LeaveTheCopyAloneAndGoOn) {
    TrashedCaches home({"one", "two"});
    CleanupRecord receipt = home.receipt;
    // Refers into the local receipt, so what arrange does to the row reaches the executor while
    // home.receipt keeps the true values.
    RecoveryItem& row = receipt.recoveryItems[0];
    // Taken from the untouched receipt, because some cases point the row's path elsewhere and the
    // real copy is the one to watch.
    const std::string copy = home.receipt.recoveryItems[0].recoveryPath;
    FaultFs faults;
    GetParam().arrange(home, receipt, row, faults);
    // Taken after arrange, so a link or an extra file it made belongs to the state that must not
    // change.
    const auto before = test::diskState(copy);

    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(receipt);
    // Takes the faults away, so the checks below see the disk as it is.
    fault::install(nullptr);

    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, GetParam().reason);
    EXPECT_EQ(result.failures[0].id, row.id);
    EXPECT_EQ(result.failures[0].displayName, row.displayName);
    EXPECT_EQ(result.removedItemIDs, std::set<Uuid>{receipt.recoveryItems[1].id});
    EXPECT_TRUE(result.goneItemIDs.empty());
    EXPECT_EQ(result.removedBytes, receipt.recoveryItems[1].size);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(test::diskState(copy), before);
    // A copy that stays needs its record too, or the Trash would no longer know where it came
    // from.
    EXPECT_TRUE(pathExistsNoFollow(home.trash.info() + "/one.trashinfo"));
}

// Every entry of the copy refuses to go, whichever the removal meets first;
// the checks before it only look, so they pass.
void failEveryRemovalInside(FaultFs& faults, const std::string& copy, int error) {
    // One failing path would not do: whatever the walk deleted before it would be gone, and the
    // outcome would be a partial removal instead of a refusal.
    faults.fail(Op::remove, copy, error);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(copy))
        faults.fail(Op::remove, entry.path().string(), error);
}

// The cases cover the paths on record, the kind of thing found there, its identity, its contents,
// the time it arrived and the deletion itself. In each of them only the first item is spoiled,
// which is why the test can expect the second to be deleted.
INSTANTIATE_TEST_SUITE_P(
    Executor, PermanentRemovalRefusals,
    ::testing::Values(
        RemovalRefusal{"RelativeRecoveryPath",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           r.recoveryPath = "Trash/files/one";
                       },
                       test::reason::unsafe},
        RemovalRefusal{"CopyOutsideTheTrash",
                       [](TrashedCaches& h, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           // An existing folder outside the Trash; a path that leads to something
                           // real is not enough.
                           r.recoveryPath = h.makeCache("lookalike");
                       },
                       test::reason::unsafe},
        RemovalRefusal{"TheWholeTrashFolder",
                       [](TrashedCaches& h, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           // Deleting this would take every other item in the Trash along, the
                           // second copy included.
                           r.recoveryPath = h.trash.files();
                       },
                       test::reason::unsafe},
        RemovalRefusal{"OriginalOutsideEveryScope",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           // The copy itself is untouched. An original path that no cleanup scope
                           // covers is reason enough to refuse.
                           r.originalPath = "/etc/dravik-removed";
                       },
                       test::reason::unsafe},
        RemovalRefusal{"CopyIsALink",
                       [](TrashedCaches& h, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           // Neither the link nor what it points to may go.
                           renamePath(r.recoveryPath, h.cachePath("pointed-at"));
                           // The copy is moved aside and a link put in its place, so the recorded
                           // path still leads to the right contents, but only through the link.
                           h.tree.symlink(h.cachePath("pointed-at"), "xdg/data/Trash/files/one");
                       },
                       test::reason::unsafe},
        RemovalRefusal{"CopyNotDeletable",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs& faults) {
                           faults.changeStatus(r.recoveryPath, [](FileStatus& s) { s.immutableOrAppendOnly = true; });
                       },
                       test::reason::removalNotAllowed},
        RemovalRefusal{"OlderReceiptWithoutIdentity",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) { r.fileSystemIdentity.reset(); },
                       test::reason::cannotVerify},
        RemovalRefusal{"SubstitutedItem",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) { r.wasSubstituted = true; },
                       test::reason::unapprovedItem},
        RemovalRefusal{"AnotherFileNumber",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           // Path and contents still match; only the file number tells that this
                           // is not the item that was moved.
                           r.fileSystemIdentity->fileID += 1;
                       },
                       test::reason::notExactCopy},
        RemovalRefusal{"RecordedSizeDiffers",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) { r.size -= 4096; },
                       test::reason::changedInGrace},
        RemovalRefusal{"CopyGrewDuringTheGracePeriod",
                       [](TrashedCaches& h, CleanupRecord&, RecoveryItem&, FaultFs&) {
                           // The file makes the copy 4096 bytes larger than the receipt says, so
                           // something was put into it after the cleanup.
                           h.tree.makeAllocatedFile("xdg/data/Trash/files/one/extra.bin", 4096);
                       },
                       test::reason::changedInGrace},
        RemovalRefusal{"CopyCannotBeRead",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs& faults) {
                           // The contents cannot be measured, and so cannot be compared with the
                           // receipt. That stops the removal before anything is deleted.
                           faults.failSubtree(r.recoveryPath + "/sub", EIO);
                       },
                       test::reason::ioError},
        RemovalRefusal{"AnotherVolumeMountedInsideTheCopy",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs& faults) {
                           // The folder reports another device than the rest of the copy, which is
                           // how a mount point shows itself.
                           faults.overrideDevice(r.recoveryPath + "/sub/deeper", 0xD15C);
                       },
                       test::reason::recoveryContainsVolume},
        RemovalRefusal{"RecordedArrivalDiffers",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs&) {
                           *r.trashArrivalTime += 0.001;
                       },
                       test::reason::arrivedAgain},
        RemovalRefusal{"ArrivedLongAfterTheReceiptWithoutARecordedTime",
                       [](TrashedCaches&, CleanupRecord& receipt, RecoveryItem& r, FaultFs&) {
                           // Puts the receipt 5.5 seconds before the arrival, just past the 5
                           // seconds allowed. The arrival has to be read here, before the next
                           // line clears it.
                           receipt.completedAt = Date::since1970(*r.trashArrivalTime - 5.5);
                           r.trashArrivalTime.reset();
                       },
                       test::reason::arrivedAgain},
        RemovalRefusal{"NothingCouldBeDeleted",
                       [](TrashedCaches&, CleanupRecord&, RecoveryItem& r, FaultFs& faults) {
                           failEveryRemovalInside(faults, r.recoveryPath, EPERM);
                       },
                       test::reason::notPermitted}),
    [](const ::testing::TestParamInfo<RemovalRefusal>& info) { return std::string(info.param.name); });

TEST(PermanentRemoval, ACopySwappedBetweenTheTwoValidationsIsLeftAlone) {
    TrashedCaches home({"one"});
    const std::string copy = home.receipt.recoveryItems[0].recoveryPath;
    // The swap is tied to the number of times the home folder is looked at. If validation comes to
    // look at it more or less often, the count of 3 has to follow, or the swap lands elsewhere.
    FaultFs faults;
    // The third look at the root is the second validation's.
    test::beforeNth(faults, Op::stat, home.home, 3, [copy] { test::swapForAnotherFolder(copy); });
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
    EXPECT_EQ(test::reasonsOf(result.failures), std::vector<std::string>{test::reason::removalChangedWhileValidating});
    // The copy the receipt describes was moved to ".aside" by the swap and still has its full
    // size.
    EXPECT_EQ(sizeOf(copy + ".aside"), home.receipt.recoveryItems[0].size);
    // The folder that took its place was not deleted either.
    EXPECT_TRUE(pathExistsNoFollow(copy));
}

// Without a recorded arrival time, a copy counts as this cleanup's when it
// reached the Trash at most 5 seconds after the receipt was written.
TEST(PermanentRemoval, ArrivalWithoutARecordedTimeIsJudgedAgainstTheReceiptWithFiveSecondsOfSlack) {
    struct Case {
        // Seconds from the receipt to the arrival; a negative value means the copy was in the
        // Trash before the receipt was written, as in an ordinary cleanup.
        double receiptBeforeArrival;
        bool withTrashRecord;  // else the arrival is the copy's status-change time
        bool removed;
    };
    // 4.5 lies within the slack and 5.5 outside it. The cases without a Trash record use 60 either
    // way, far from the limit, since that arrival is known less exactly.
    for (const Case& c : {Case{4.5, true, true}, Case{5.5, true, false}, Case{-60, true, true},
                          Case{-60, false, true}, Case{60, false, false}}) {
        SCOPED_TRACE(std::to_string(c.receiptBeforeArrival) + (c.withTrashRecord ? " record" : " ctime"));
        TrashedCaches home({"one"});
        CleanupRecord receipt = home.receipt;
        RecoveryItem& row = receipt.recoveryItems[0];
        // Read before the row's own time is cleared below.
        double arrival = *row.trashArrivalTime;
        if (!c.withTrashRecord) {
            removeFile(home.trash.info() + "/one.trashinfo");
            // The added second does not decide anything: for 60 the receipt lies 59 seconds before
            // the status change, still well over 5, and for -60 it lies 61 seconds after it.
            arrival = FileInspection::quickStamp(row.recoveryPath).statusChangeSeconds + 1.0;
        }
        row.trashArrivalTime.reset();
        receipt.completedAt = Date::since1970(arrival - c.receiptBeforeArrival);
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const PermanentRemovalExecution result = executor.permanentlyRemove(receipt);
        EXPECT_EQ(result.removedItemIDs.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(test::reasonsOf(result.failures),
                  c.removed ? std::vector<std::string>{} : std::vector<std::string>{test::reason::arrivedAgain});
        EXPECT_EQ(pathExistsNoFollow(row.recoveryPath), !c.removed);
    }
}

// A deletion that fails half-way: what went is reported as freed, the item
// can no longer be restored, and the rest stays in the Trash with its record.
TEST(PermanentRemoval, ADeletionThatFailsHalfWayReportsTheBytesActuallyFreed) {
    TrashedCaches home({"one", "two"});
    const RecoveryItem& row = home.receipt.recoveryItems[0];
    FaultFs faults;
    // Only the folder's own removal fails.
    faults.fail(Op::remove, row.recoveryPath + "/sub", EBUSY);  // its contents go, the folder stays

    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
    fault::install(nullptr);
    ASSERT_TRUE(pathExistsNoFollow(row.recoveryPath + "/sub"));
    // Measured as the recorded size less what is left, with the faults already taken away.
    const std::int64_t freed = row.size - sizeOf(row.recoveryPath);
    EXPECT_GT(freed, 0);
    EXPECT_EQ(result.removedBytes, freed + home.receipt.recoveryItems[1].size);
    // Listed as gone and not as removed: part of the copy is still there, but it can't be restored
    // any more.
    EXPECT_EQ(result.goneItemIDs, std::set<Uuid>{row.id});
    EXPECT_EQ(result.removedItemIDs, std::set<Uuid>{home.receipt.recoveryItems[1].id});
    // The half-deleted copy adds its bytes but not its items, so this is the second copy's count
    // alone.
    EXPECT_EQ(result.removedItemCount, home.receipt.recoveryItems[1].itemCount);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, test::reason::partlyRemoved);
    EXPECT_EQ(result.failures[0].id, row.id);
    EXPECT_TRUE(pathExistsNoFollow(home.trash.info() + "/one.trashinfo"));
}

// The same with the file system's own refusal: an immutable file inside.
TEST(PermanentRemoval, AnImmutableFileInsideStaysAndTheRestIsFreed) {
    TrashedCaches home({"one"});
    const RecoveryItem& row = home.receipt.recoveryItems[0];
    const std::string stuck = row.recoveryPath + "/sub/b.bin";
    // Setting the flag takes privileges and a file system that supports it, so the test is skipped
    // where either is lacking.
    if (test::runCommand({"chattr", "+i", stuck}).exitCode != 0) GTEST_SKIP() << "chattr +i is not available here";
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
    const std::int64_t left = sizeOf(row.recoveryPath);
    // Cleared before the checks, so the file can be deleted with the rest of the test's folder
    // whatever they find.
    test::runCommand({"chattr", "-i", stuck});

    EXPECT_TRUE(pathExistsNoFollow(stuck));
    EXPECT_TRUE(result.removedItemIDs.empty());
    // The order in which a folder's entries are read is up to the file system, so both outcomes
    // are right; the bytes left on disk tell which one happened.
    if (left == row.size) {
        // The walk met the immutable file first: nothing went.
        EXPECT_EQ(test::reasonsOf(result.failures), std::vector<std::string>{test::reason::notPermitted});
        EXPECT_TRUE(result.goneItemIDs.empty());
        EXPECT_EQ(result.removedBytes, 0);
    } else {
        EXPECT_EQ(test::reasonsOf(result.failures), std::vector<std::string>{test::reason::partlyRemoved});
        EXPECT_EQ(result.goneItemIDs, std::set<Uuid>{row.id});
        EXPECT_EQ(result.removedBytes, row.size - left);
    }
}

TEST(PermanentRemoval, WhatTheDeletionReportsIsCheckedAgainstTheDisk) {
    // An error, but the copy is gone: a full removal.
    {
        TrashedCaches home({"one"});
        const RecoveryItem& row = home.receipt.recoveryItems[0];
        FaultFs faults;
        // The hook deletes the copy for real just before the removal that then reports EIO, so the
        // error and the disk contradict each other.
        faults.before(Op::remove, row.recoveryPath, [path = row.recoveryPath] { test::removeTree(path); });
        faults.fail(Op::remove, row.recoveryPath, EIO);
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(result.removedItemIDs, std::set<Uuid>{row.id});
        // The disk decides: the copy is gone, so its full size counts as freed and its Trash
        // record goes as well.
        EXPECT_EQ(result.removedBytes, row.size);
        EXPECT_FALSE(pathExistsNoFollow(home.trash.info() + "/one.trashinfo"));
    }
    // Success, but the copy is still there.
    {
        TrashedCaches home({"one"});
        const RecoveryItem& row = home.receipt.recoveryItems[0];
        FaultFs faults;
        // ENOENT says that there is nothing at the path, which a deletion can take for success,
        // while the folder is in fact still there.
        faults.fail(Op::remove, row.recoveryPath, ENOENT);
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const PermanentRemovalExecution result = executor.permanentlyRemove(home.receipt);
        EXPECT_EQ(test::reasonsOf(result.failures), std::vector<std::string>{test::reason::notConfirmedRemoval});
        // In neither set, so the copy still counts as one that can be restored.
        EXPECT_TRUE(result.removedItemIDs.empty() && result.goneItemIDs.empty());
        EXPECT_EQ(result.removedBytes, 0);
        EXPECT_TRUE(pathExistsNoFollow(row.recoveryPath));
    }
}

// Maintain Mode's grace-period removal: the person switches the setting off
// while it runs. The callback reads a copy of the settings that the main
// thread publishes; the removal stops before the next item.
TEST(PermanentRemoval, AnAuthorizationThatTurnsFalseStopsBeforeTheNextItem) {
    TrashedCaches home({"one", "two", "three"});
    // Atomic, because one thread writes it while another reads it.
    std::atomic<bool> permanentlyRemoveStagedItems{true};
    FaultFs faults;
    // Runs while the first copy is being deleted, after that copy was already allowed. Joining the
    // thread here makes sure the value is false before the next question, so the test does not
    // depend on timing.
    faults.before(Op::remove, home.receipt.recoveryItems[0].recoveryPath, [&] {
        std::thread mainThread([&] { permanentlyRemoveStagedItems = false; });
        mainThread.join();
    });
    int asked = 0;
    // Written by the worker and read only after its join, so it needs no lock.
    PermanentRemovalExecution result;
    std::thread worker([&] {
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        result = executor.permanentlyRemove(home.receipt, [&] {
            ++asked;
            return permanentlyRemoveStagedItems.load();
        });
    });
    worker.join();
    fault::install(nullptr);

    // Yes for "one", no for "two"; "three" is not asked about any more.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.removedItemIDs, std::set<Uuid>{home.receipt.recoveryItems[0].id});
    EXPECT_EQ(result.removedBytes, home.receipt.recoveryItems[0].size);
    // Stopping is no failure: items not reached get no rows and stay as they were.
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(test::namesIn(home.trash.files()), (std::vector<std::string>{"three", "two"}));

    // A stop request and a failing callback end it the same way, touching nothing.
    std::stop_source stop;
    stop.request_stop();
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    // There is no callback to say no here, so only the stop token can end the run.
    const PermanentRemovalExecution cancelled = executor.permanentlyRemove(home.receipt, {}, stop.get_token());
    EXPECT_TRUE(cancelled.stopped);
    // "one" was already deleted above, yet it is not reported as gone: the stop comes before the
    // first item is even looked at.
    EXPECT_TRUE(cancelled.removedItemIDs.empty() && cancelled.goneItemIDs.empty() && cancelled.failures.empty());
    // A callback that throws counts as a no, and the exception does not reach the caller.
    const PermanentRemovalExecution doubtful =
        executor.permanentlyRemove(home.receipt, []() -> bool { throw std::runtime_error("settings unreadable"); });
    EXPECT_TRUE(doubtful.stopped);
    EXPECT_EQ(test::namesIn(home.trash.files()), (std::vector<std::string>{"three", "two"}));
}

// A real tmpfs mounted inside a copy in the Trash: neither restoring nor
// deleting may reach into it.
TEST(PermanentRemoval, NeitherRestoresNorDeletesACopyThatHoldsAnotherMountedVolume) {
    TrashedCaches home({"one"});
    const RecoveryItem& row = home.receipt.recoveryItems[0];
    // An empty folder added in the Trash changes no recorded size.
    const std::string mountPoint = home.tree.makeDir("xdg/data/Trash/files/one/mnt");
    // The body reports through its return value: 3 means the removal gave the wrong answer, 4 the
    // restore, 5 that files were touched, and 0 that all held.
    const int code = test::runInMountNamespace([&]() -> int {
        if (!test::mountTmpfs(mountPoint)) return test::kNamespaceRefused;
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const PermanentRemovalExecution removal = executor.permanentlyRemove(home.receipt);
        if (test::reasonsOf(removal.failures) != std::vector<std::string>{test::reason::recoveryContainsVolume}) return 3;
        const RestoreExecution restore = executor.restore(home.receipt);
        if (test::reasonsOf(restore.failures) != std::vector<std::string>{test::reason::recoveryContainsVolume}) return 4;
        // The copy's own file is still there and nothing appeared at the original path, so neither
        // call had begun its work before it refused.
        if (!pathExistsNoFollow(row.recoveryPath + "/a.bin") || pathExistsNoFollow(row.originalPath)) return 5;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik

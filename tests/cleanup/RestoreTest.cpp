// Putting a cleanup's items back from the Trash where they came from.
#include <gtest/gtest.h>

#include <cerrno>

#include "MissingTool.h"
#include "MountNamespace.h"
#include "RecoveryFixtures.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TrashedCaches;
using Op = fault::Operation;

// Checks the running progress and the disk against each other inside the callback, then the final
// result against both.
TEST(Restore, PutsAWholeCleanupBackWithACheckpointAfterEveryItem) {
    TrashedCaches home({"one", "two", "three"});
    const CleanupRecord& receipt = home.receipt;
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());

    std::vector<RestoreExecution> checkpoints;
    const RestoreExecution result = executor.restore(receipt, [&](const RestoreExecution& progress) {
        // Stores a copy, because the progress is looked at again after the restore has returned.
        checkpoints.push_back(progress);
        // What the journal says is true on disk the moment it is written.
        for (const auto& row : receipt.recoveryItems) {
            // Each row must be in exactly one place. At the first checkpoint one row is at its
            // original path and the other two are still in the Trash.
            const bool restored = progress.restoredItemIDs.count(row.id) > 0;
            EXPECT_EQ(pathExistsNoFollow(row.originalPath), restored) << row.originalPath;
            EXPECT_EQ(pathExistsNoFollow(row.recoveryPath), !restored) << row.recoveryPath;
        }
    });

    EXPECT_FALSE(result.stopped);
    // The streamed text is evaluated only when the expectation fails, so failures[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(result.failures.empty()) << result.failures[0].reason;
    EXPECT_EQ(result.restoredItemCount, 3);
    EXPECT_EQ(result.restoredBytes, receipt.movedBytes);
    EXPECT_TRUE(result.unavailableItemIDs.empty());
    // Has to be an ASSERT, since the loop below indexes three checkpoints.
    ASSERT_EQ(checkpoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(checkpoints[i].restoredItemCount, static_cast<std::int64_t>(i + 1));
        EXPECT_FALSE(checkpoints[i].stopped);
    }
    // The last checkpoint must already hold the final state; a journal that stops there would
    // otherwise differ from what the caller gets.
    EXPECT_EQ(checkpoints.back(), result);
    for (std::size_t i = 0; i < 3; ++i) {
        const RecoveryItem& row = receipt.recoveryItems[i];
        EXPECT_TRUE(result.restoredItemIDs.count(row.id));
        // The same identity as in the receipt shows that the very folder was moved back. A fresh
        // copy of its contents would carry another file number.
        EXPECT_EQ(FileInspection::quickStamp(row.originalPath).identity, row.fileSystemIdentity);
        EXPECT_EQ(FileInspection::metrics(row.originalPath).allocatedSize, home.items[i].expectedSize);
    }
    // No record is left behind for a copy that left the Trash.
    EXPECT_TRUE(test::namesIn(home.trash.files()).empty());
    EXPECT_TRUE(test::namesIn(home.trash.info()).empty());
}

// Restores only the second row, so a restore that worked by position or swept the whole Trash
// would show up in the first.
TEST(Restore, OneItemComesBackAndTheOthersStayInTheTrash) {
    TrashedCaches home({"one", "two"});
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    const RestoreExecution result = executor.restore(home.only(1));
    EXPECT_EQ(result.restoredItemIDs, std::set<Uuid>{home.receipt.recoveryItems[1].id});
    // Taken from the row, because the narrowed receipt still carries the totals of both items.
    EXPECT_EQ(result.restoredBytes, home.receipt.recoveryItems[1].size);
    EXPECT_TRUE(pathExistsNoFollow(home.items[1].path));
    EXPECT_FALSE(pathExistsNoFollow(home.items[0].path));
    EXPECT_EQ(test::namesIn(home.trash.files()), std::vector<std::string>{"one"});
    EXPECT_EQ(test::namesIn(home.trash.info()), std::vector<std::string>{"one.trashinfo"});

    // Skips only the cross-check with the outside program; the expectations above have already run
    // by then.
    if (!test::haveTrashList()) DRAVIK_SKIP_MISSING_TOOL() << "trash-cli is not installed";
    const std::string listed = test::trashListing();
    EXPECT_TRUE(test::listsOriginal(listed, home.items[0].path)) << listed;
    EXPECT_FALSE(test::listsOriginal(listed, home.items[1].path)) << listed;
}

// Both calls share one counter, which must still be zero at the end: a restore that brings nothing
// back writes no checkpoint.
TEST(Restore, AnEmptyReceiptOrAnotherVolumesReceiptRestoresNothing) {
    TrashedCaches home({"one", "two"});
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    int checkpoints = 0;
    auto count = [&](const RestoreExecution&) { ++checkpoints; };

    CleanupRecord empty = home.receipt;
    empty.recoveryItems.clear();
    // With no rows the result equals a default-constructed one: no failures, no counts, not
    // stopped.
    EXPECT_EQ(executor.restore(empty, count), RestoreExecution{});

    CleanupRecord other = home.receipt;
    other.volumeID = "ANOTHER-VOLUME";
    // Snapshots the whole test folder, so a refusal that moved or created something anywhere in it
    // is noticed.
    const auto before = test::diskState(home.tree.root());
    const RestoreExecution refused = executor.restore(other, count);
    // A volume mismatch concerns the whole receipt, yet it is reported once per item, in receipt
    // order, so that each row can show its own reason.
    EXPECT_EQ(test::reasonsOf(refused.failures), std::vector<std::string>(2, test::reason::otherVolume));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(refused.failures[i].id, other.recoveryItems[i].id);
        EXPECT_EQ(refused.failures[i].displayName, other.recoveryItems[i].displayName);
    }
    EXPECT_EQ(refused.restoredItemCount, 0);
    // A refusal is not a cancellation, so stopped stays false even though nothing was restored.
    EXPECT_FALSE(refused.stopped);
    EXPECT_EQ(test::diskState(home.tree.root()), before);
    EXPECT_EQ(checkpoints, 0);
}

// One way to make the first item unrestorable. The arrangement may change the disk, edit the
// receipt row, or arm a fault that fires during the restore; the reason is the exact text expected
// for that row.
struct RestoreRefusal {
    // Becomes the last part of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void(TrashedCaches&, RecoveryItem&, FaultFs&)> arrange;
    std::string reason;
    bool unavailable = false;  // counted among the copies no longer in the Trash
    // What the arrangement itself changes while the restore runs (relative
    // to the test folder; every path that begins so).
    const char* changedByArrangement = "";
};

class RestoreRefusals : public ::testing::TestWithParam<RestoreRefusal> {};

// The item gets one row and stays where it is; nothing else changes, and
// the next item still comes back.
TEST_P(RestoreRefusals, LeaveTheCopyWhereItIsAndGoOn) {
    // The first item is the one spoiled; the second is left intact to prove that a refusal does
    // not end the run.
    TrashedCaches home({"one", "two"});
    // A copy, so the arrangement can falsify a row. The row reference below points into it and
    // stays valid because no rows are added or removed.
    CleanupRecord receipt = home.receipt;
    RecoveryItem& row = receipt.recoveryItems[0];
    FaultFs faults;
    GetParam().arrange(home, row, faults);
    // Taken after the arrangement, so whatever that changed up front counts as the starting state.
    // Only changes made by hooks during the restore need the exception further down.
    const auto before = test::diskState(home.tree.root());

    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    std::vector<RestoreExecution> checkpoints;
    const RestoreExecution result =
        executor.restore(receipt, [&](const RestoreExecution& r) { checkpoints.push_back(r); });
    // Takes the faults out before the checks, so the second snapshot is not read through them.
    fault::install(nullptr);

    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, GetParam().reason);
    EXPECT_EQ(result.failures[0].id, row.id);
    EXPECT_EQ(result.failures[0].displayName, row.displayName);
    // The set holds an id at most once, so count is 1 for a copy reported as gone and 0 for every
    // other refusal.
    EXPECT_EQ(result.unavailableItemIDs.count(row.id), GetParam().unavailable ? 1u : 0u);
    EXPECT_EQ(result.restoredItemIDs, std::set<Uuid>{receipt.recoveryItems[1].id});
    // Two rows but one checkpoint: only the item that came back writes one.
    EXPECT_EQ(checkpoints.size(), 1u);
    // Everything but the second item, which came back, is as it was.
    auto after = test::diskState(home.tree.root());
    // An empty prefix has to stay empty here. Resolving it would give a path at the test folder
    // itself, and the filter could then drop every line.
    const std::string raced = *GetParam().changedByArrangement ? home.tree.path(GetParam().changedByArrangement) : "";
    // Takes the lines by value, so filtering leaves the snapshots whole. Both sides go through the
    // same filter, which drops the second item at its old and new place alike.
    auto unmoved = [&](std::vector<std::string> lines) {
        std::erase_if(lines, [&](const std::string& line) {
            return line.find("/two") != std::string::npos || line.find("two.trashinfo") != std::string::npos ||
                   (!raced.empty() && line.starts_with(raced));
        });
        return lines;
    };
    EXPECT_EQ(unmoved(after), unmoved(before));
}

// The cases cover unacceptable paths, a missing or replaced copy, an occupied or unreachable
// destination, a wrong identity or size, and failures during the work. The identity cases change
// the file number or the device number by one, each alone, so either mismatch must be enough. The
// size case adds 4096 to the record while the copy stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Executor, RestoreRefusals,
    ::testing::Values(
        RestoreRefusal{"RelativeOriginalPath",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.originalPath = "Library/Caches/one"; },
                       test::reason::unsafe},
        RestoreRefusal{"RelativeRecoveryPath",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.recoveryPath = "Trash/files/one"; },
                       test::reason::unsafe},
        RestoreRefusal{"CopyOutsideTheTrash",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs&) { r.recoveryPath = h.makeCache("lookalike"); },
                       test::reason::unsafe},
        RestoreRefusal{"OriginalOutsideEveryScope",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.originalPath = "/etc/dravik-restored"; },
                       test::reason::unsafe},
        RestoreRefusal{"CopyEmptiedOutOfTheTrash",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { test::removeTree(r.recoveryPath); },
                       test::reason::noLongerInTrash, true},
        RestoreRefusal{"CopyIsALink",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs&) {
                           // The link takes the copy's name and leads to a real folder, so a check
                           // that followed links would find something to restore. The expected
                           // reason is unsafe, not a missing copy.
                           test::removeTree(r.recoveryPath);
                           h.tree.symlink(h.makeCache("target"), "xdg/data/Trash/files/one");
                       },
                       test::reason::unsafe},
        RestoreRefusal{"OlderReceiptWithoutIdentity",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.fileSystemIdentity.reset(); },
                       test::reason::olderRecord},
        RestoreRefusal{"PlaceTaken",
                       [](TrashedCaches& h, RecoveryItem&, FaultFs&) {
                           // A small file is enough to occupy the place; it must survive, which
                           // the snapshot comparison confirms.
                           h.tree.writeFile("home/Library/Caches/one", "new");
                       },
                       test::reason::alreadyExists},
        RestoreRefusal{"PlaceTakenRightBeforeTheRename",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs& faults) {
                           // The place is still free during the checks and is taken just before
                           // the rename, so the refusal has to come from the move itself. The new
                           // file appears after the first snapshot, hence the path named as
                           // changed by the arrangement.
                           faults.before(Op::rename, r.recoveryPath,
                                         [&h] { h.tree.writeFile("home/Library/Caches/one", "new"); });
                       },
                       test::reason::alreadyExists, false, "home/Library/Caches/one"},
        RestoreRefusal{"ParentFolderGoneIsNotMadeAgain",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs&) {
                           // The folder "gone" was not created. Making it on the way would add a
                           // line to the second snapshot and fail the test.
                           r.originalPath = h.home + "/Library/Caches/gone/one";
                       },
                       test::reason::notFound},
        RestoreRefusal{"ParentFolderIsALink",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs&) {
                           // Both the link and its target lie inside the cache folder, so the path
                           // looks acceptable as text and only a check of its parents reveals the
                           // link.
                           h.tree.makeDir("home/Library/Caches/real");
                           h.tree.symlink(h.cachePath("real"), "home/Library/Caches/linked");
                           r.originalPath = h.cachePath("linked") + "/one";
                       },
                       test::reason::crossesLink},
        RestoreRefusal{"AnotherFileNumber",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.fileSystemIdentity->fileID += 1; },
                       test::reason::notRecordedCopy},
        RestoreRefusal{"AnotherDeviceOnTheStartupVolume",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.fileSystemIdentity->deviceID += 1; },
                       test::reason::notRecordedCopy},
        RestoreRefusal{"RecordedSizeDiffers", [](TrashedCaches&, RecoveryItem& r, FaultFs&) { r.size += 4096; },
                       test::reason::copyChanged},
        RestoreRefusal{"CopyGrewInTheTrash",
                       [](TrashedCaches& h, RecoveryItem&, FaultFs&) {
                           // The folder keeps its identity and the row its recorded size; only the
                           // measured size has grown, so measuring has to catch this one.
                           h.tree.makeAllocatedFile("xdg/data/Trash/files/one/extra.bin", 4096);
                       },
                       test::reason::copyChanged},
        RestoreRefusal{"CopyCannotBeRead",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs& faults) {
                           // With a subfolder unreadable the copy cannot be measured in full. The
                           // row must name the read error instead of calling the copy changed.
                           faults.failSubtree(r.recoveryPath + "/sub", EIO);
                       },
                       test::reason::ioError},
        RestoreRefusal{"AnotherVolumeMountedInsideTheCopy",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs& faults) {
                           // Gives a nested folder a different device number, which is how a mount
                           // point looks from its parent, without needing a real mount.
                           faults.overrideDevice(r.recoveryPath + "/sub/deeper", 0xD15C);
                       },
                       test::reason::recoveryContainsVolume},
        RestoreRefusal{"DestinationOnAnotherDevice",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs& faults) {
                           // The destination's parent reports another device than the rest of the
                           // home folder. The expected text is the one used for a link in the
                           // path.
                           faults.overrideDevice(h.tree.makeDir("home/Library/Caches/mounted"), 0xD15C);
                           r.originalPath = h.cachePath("mounted") + "/one";
                       },
                       test::reason::crossesLink},
        RestoreRefusal{"CopySwappedBetweenTheTwoValidations",
                       [](TrashedCaches& h, RecoveryItem& r, FaultFs& faults) {
                           // The third look at the root is the second validation's.
                           test::beforeNth(faults, Op::stat, h.home, 3,
                                           [path = r.recoveryPath] { test::swapForAnotherFolder(path); });
                       },
                       test::reason::restoreChangedWhileValidating, false, "xdg/data/Trash/files/one"},
        RestoreRefusal{"RenameFails",
                       [](TrashedCaches&, RecoveryItem& r, FaultFs& faults) {
                           // All checks pass and only the move fails. The copy and its Trash
                           // record must then both still be in place.
                           faults.fail(Op::rename, r.recoveryPath, EIO);
                       },
                       test::reason::ioError}),
    [](const ::testing::TestParamInfo<RestoreRefusal>& info) { return std::string(info.param.name); });

// Separates two findings: the Trash is there without the copy, which makes the item unavailable,
// and the Trash itself is missing, which proves nothing about it.
TEST(Restore, ACopyGoneFromTheTrashIsUnavailableOnlyWhileTheTrashIsThere) {
    TrashedCaches home({"one", "two"});
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    test::removeTree(home.receipt.recoveryItems[0].recoveryPath);
    // Moved away instead of deleted. From the Trash's side both look the same, so both rows get
    // the same reason.
    renamePath(home.receipt.recoveryItems[1].recoveryPath, home.tree.path("two-elsewhere"));
    const RestoreExecution emptied = executor.restore(home.receipt);
    EXPECT_EQ(test::reasonsOf(emptied.failures), std::vector<std::string>(2, test::reason::noLongerInTrash));
    EXPECT_EQ(emptied.unavailableItemIDs.size(), 2u);

    // Without the Trash folder nothing can be said of the copies.
    renamePath(home.trash.files(), home.trash.base + "/files-elsewhere");
    const RestoreExecution unconfirmed = executor.restore(home.receipt);
    EXPECT_EQ(test::reasonsOf(unconfirmed.failures), std::vector<std::string>(2, test::reason::notFound));
    // Marking the items unavailable here would write off copies that may still exist, as a folder
    // can be missing only for a while.
    EXPECT_TRUE(unconfirmed.unavailableItemIDs.empty());
    // The failed restore must not make the Trash folder again either, as a new empty one would
    // make the copies look deleted.
    EXPECT_FALSE(pathExistsNoFollow(home.trash.files()));
}

// The recorded size may stem from either way of measuring, so a row that matches one of the two is
// accepted as unchanged.
TEST(Restore, ASizeThatMatchesOnlyWithPackagesSkippedStillComesBack) {
    test::CacheHome home;
    home.tree.makeAllocatedFile("home/Library/Caches/tool/data.bin", 8192);
    // These 16384 bytes sit inside a package folder. The full measurement counts them, the one
    // that skips packages leaves them out.
    home.tree.makeAllocatedFile("home/Library/Caches/tool/Helper.app/Contents/binary", 16384);
    const std::string path = home.cachePath("tool");
    const CleanupPlanItem item = test::planItemFor(path, ScanCategory::caches, "Tool");
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    CleanupRecord receipt = executor.execute(test::planOf({item}), Uuid::random(), {}).record;
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // A receipt written by a measurement that skipped package contents.
    receipt.recoveryItems[0].size = FileInspection::metrics(receipt.recoveryItems[0].recoveryPath,
                                                             FileInspection::PackageContents::skipped).allocatedSize;
    // Guards the setup: if both measurements gave the same size, the restore below would pass
    // without trying the second one.
    ASSERT_NE(receipt.recoveryItems[0].size, item.expectedSize);

    const RestoreExecution result = executor.restore(receipt);
    EXPECT_TRUE(result.failures.empty()) << result.failures[0].reason;
    // The bytes reported are those in the receipt, here the smaller figure without the package,
    // although the package comes back too.
    EXPECT_EQ(result.restoredBytes, receipt.recoveryItems[0].size);
    EXPECT_TRUE(pathExistsNoFollow(path + "/Helper.app/Contents/binary"));
}

// Covers a stop between two items and a stop in the middle of checking one.
TEST(Restore, CancellingKeepsWhatCameBackAndTouchesNothingMore) {
    TrashedCaches home({"one", "two", "three"});
    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
    std::stop_source stop;
    // The stop is requested from the first checkpoint, when item one is already back. It must be
    // noticed before item two is moved.
    const RestoreExecution result =
        executor.restore(home.receipt, [&](const RestoreExecution&) { stop.request_stop(); }, stop.get_token());
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.restoredItemIDs, std::set<Uuid>{home.receipt.recoveryItems[0].id});
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(pathExistsNoFollow(home.items[0].path));
    // The names are expected in alphabetical order, not in the order of the receipt.
    EXPECT_EQ(test::namesIn(home.trash.files()), (std::vector<std::string>{"three", "two"}));

    // A stop that arrives while an item is being checked ends the restore
    // there, without a row for that item.
    FaultFs faults;
    std::stop_source during;
    // Fires when the second copy's folder is about to be listed, which puts the stop inside that
    // item's check.
    faults.before(Op::list, home.receipt.recoveryItems[1].recoveryPath, [&] { during.request_stop(); });
    const RestoreExecution cut = executor.restore(home.receipt, {}, during.get_token());
    EXPECT_TRUE(cut.stopped);
    EXPECT_TRUE(cut.restoredItemIDs.empty());
    // This one row belongs to the first item, which the earlier restore already took out of the
    // Trash. A missing copy is reported as such even though its original place is occupied. The
    // second item was interrupted and the third not reached, so neither has a row.
    EXPECT_EQ(test::reasonsOf(cut.failures), std::vector<std::string>{test::reason::noLongerInTrash});
    EXPECT_EQ(test::namesIn(home.trash.files()), (std::vector<std::string>{"three", "two"}));
}

// The receipt keeps the paths of the old mount point, so restoring has to carry them over to the
// new one. A changed device number is accepted here, unlike on the startup volume.
TEST(Restore, AVolumeMountedElsewhereSinceTheCleanupIsServedAtItsNewPlace) {
    test::ExternalVolume volume;
    const CleanupPlanItem item = test::planItemFor(volume.makeItem("Film"), ScanCategory::largeFiles, "Film");
    CleanupRecord receipt;
    {
        // Lives only for the cleanup. The restore uses a second executor, made after the move,
        // that knows the new root.
        auto executor = volume.executor();
        receipt = executor.execute(volume.plan({item}), Uuid::random(), {}).record;
    }
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // Saved now, because volume.root names the new place after the remount.
    const std::string oldRoot = volume.root;
    volume.remountAt("Stick moved");
    FaultFs faults;
    faults.overrideDevice(volume.root, item.fileSystemIdentity->deviceID + 9);  // a new device number too

    auto executor = volume.executor();
    // A row whose paths lie outside the recorded mount point is refused.
    CleanupRecord stray = receipt;
    // Still inside the test folder but not under the recorded mount point, so there is no matching
    // place on the moved volume.
    stray.recoveryItems[0].originalPath = volume.tree.path("Elsewhere/Film");
    // Runs before the real restore, which can succeed only if this refusal left the copy in the
    // Trash.
    EXPECT_EQ(test::reasonsOf(executor.restore(stray).failures),
              std::vector<std::string>{test::reason::outsideRecordedRoot});

    const RestoreExecution result = executor.restore(receipt);
    EXPECT_TRUE(result.failures.empty()) << result.failures[0].reason;
    EXPECT_EQ(result.restoredItemCount, 1);
    // The recorded original, Film under the old root, must come back as Film under the new root,
    // contents included.
    EXPECT_TRUE(pathExistsNoFollow(volume.root + "/Film/video.mov"));
    // Following the recorded path literally would have created the old mount folder again.
    EXPECT_FALSE(pathExistsNoFollow(oldRoot));
    EXPECT_TRUE(test::namesIn(volume.trashFiles).empty());
}

}  // namespace
}  // namespace dravik

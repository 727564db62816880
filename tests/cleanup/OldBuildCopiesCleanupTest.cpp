// A Cargo target folder whose reviewed old build copies go to the Trash in
// one carrier folder, under Cargo's own locks, and come back from it.
#include <gtest/gtest.h>

#include <cerrno>

#include "OutsidePrograms.h"
#include "ExecutorFixtures.h"
#include "RecoveryFixtures.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildFolder.h"

namespace dravik {
namespace {

using test::FaultFs;
using Op = fault::Operation;

// File ages are counted back from this constant, so they don't depend on the clock.
constexpr double kNow = 1'800'000'000.0;
// Cargo's hashes differ per crate: "…a1"/"…a2" for app, "…b1"/"…b2" for util.
std::string hashOf(const std::string& crate, bool newest) {
    // Gives 16 characters: the old copy of util is "00000000000000b2".
    return std::string(14, '0') + (crate == "app" ? "a" : "b") + (newest ? "1" : "2");
}
// The name shown to the person has a middle dot; the carrier folder on disk is named without it,
// see carrier().
const std::string kName = "demo \u00b7 old build copies";
const std::string kNothingListed = "The review didn't list these copies. Review them again.";
const std::string kOtherFolder = "This build folder isn't the one that was reviewed. Scan again before cleaning it.";
const std::string kBusy = "Cargo is building in this folder right now. Try again when it finishes. Nothing was moved.";
const std::string kRebuilt =
    "Cargo has built here since the review, so none of these copies are old any more. Nothing was moved.";
const std::string kNoneMoved = "None of these copies could be moved. Nothing was moved.";

// "~/code/demo/src-tauri/target": the project is "demo". Each crate has its
// newest build and one two days older, in the layout Cargo uses.
struct CargoProject : test::CacheHome {
    // The base class is built before this member, so `tree` is ready to use here.
    std::string target = tree.makeDir("home/code/demo/src-tauri/target");

    CargoProject() {
        tree.writeFile(rel(".rustc_info.json"), "{}");
        for (const char* profile : {"debug", "release"}) {
            // One lock file for each profile, so a test can hold debug while release stays free.
            tree.writeFile(rel(std::string(profile) + "/.cargo-lock"), "");
            for (const char* crate : {"app", "util"}) {
                build(profile, crate, hashOf(crate, true), 0);
                // Two profiles with two crates each give 4 old copies beside 4 newest ones.
                build(profile, crate, hashOf(crate, false), 48);
            }
        }
    }
    // rel() gives paths for the tree's own helpers, at() absolute ones for looking at the disk.
    std::string rel(const std::string& relative) const { return "home/code/demo/src-tauri/target/" + relative; }
    std::string at(const std::string& relative) const { return target + "/" + relative; }

    void build(const std::string& profile, const std::string& crate, const std::string& hash, double hoursAgo) const {
        // For the old builds this is 1'800'000'000 - 48 * 3600 = 1'799'827'200.
        const double when = kNow - hoursAgo * 3600;
        const std::string suffix = crate + "-" + hash;
        tree.makeAllocatedFile(rel(profile + "/.fingerprint/" + suffix + "/output"), 4096);
        tree.setModified(rel(profile + "/.fingerprint/" + suffix + "/output"), when);
        // The folder is dated after the file in it, because creating an entry changes the folder's
        // own modification time.
        tree.setModified(rel(profile + "/.fingerprint/" + suffix), when);
        tree.makeAllocatedFile(rel(profile + "/deps/lib" + suffix + ".rlib"), 8192);
        tree.setModified(rel(profile + "/deps/lib" + suffix + ".rlib"), when);
    }

    // The plan item of the old copies of `profiles`, listed as the review saw them.
    CleanupPlanItem listedItem(const std::set<std::string>& profiles = {"debug", "release"}) const {
        // Reads the folder as it is at this moment, so a test lists first and alters files
        // afterwards to play a change since the review.
        CleanupPlanItem item = test::planItemFor(target, ScanCategory::developer, kName);
        CandidateSelection selection;
        selection.keptCrates = 4;
        // Makes the list present but empty. A list that is absent is a separate state, which the
        // NotListedYet case covers.
        selection.copies.emplace();
        for (const auto& copy : CargoBuildFolder::analyze(target, true).copies)
            if (profiles.count(copy.profile)) selection.copies->push_back(copy);
        item.selection = selection;
        return item;
    }

    std::string carrier() const { return at("demo old build copies"); }
    // Paths are relative to the build folder. The list must be present, so call this before
    // anything resets it.
    std::vector<std::string> oldEntries(const CleanupPlanItem& item) const {
        std::vector<std::string> paths;
        for (const auto& copy : *item.selection->copies)
            for (const auto& entry : copy.entries) paths.push_back(entry.path);
        return paths;
    }
};

CleanupRecord run(CargoProject& project, const CleanupPlanItem& item) {
    // A new executor for each run, so the only thing one run hands to the next is what it left on
    // disk.
    FileSystemCleanupExecutor executor(project.home, FileSystemScanScope::home());
    return executor.execute(test::planOf({item}), Uuid::random(), {}).record;
}

TEST(OldBuildCopiesCleanup, GathersTheListedCopiesInOneCarrierAndTrashesIt) {
    CargoProject project;
    const CleanupPlanItem item = project.listedItem();
    ASSERT_EQ(item.selection->copies->size(), 4u);

    const CleanupRecord receipt = run(project, item);
    // The streamed text is evaluated only when the expectation fails, so failures[0] is not read
    // from an empty list.
    EXPECT_TRUE(receipt.failures.empty()) << receipt.failures[0].reason;
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    const RecoveryItem& row = receipt.recoveryItems[0];
    const std::string trashed = project.trash.files() + "/demo old build copies";
    EXPECT_EQ(row.displayName, kName);
    // The carrier did not exist at the review. It is made inside the build folder for the move, so
    // that is where the row says it came from, and mergesInto names the folder its contents return
    // to.
    EXPECT_EQ(row.originalPath, project.carrier());
    EXPECT_EQ(row.recoveryPath, trashed);
    EXPECT_EQ(row.mergesInto, project.target);
    // Crates are counted per profile: app and util in debug plus app and util in release make 4,
    // though there are only two names.
    EXPECT_EQ(row.contentsSummary, "4 old copies of 4 crates");
    // Identity, size and count must describe the carrier as it lies in the Trash, because a later
    // permanent removal compares the identity and size on record with the copy it finds there.
    EXPECT_EQ(row.fileSystemIdentity, FileInspection::quickStamp(trashed).identity);
    EXPECT_EQ(row.size, FileInspection::metrics(trashed).allocatedSize);
    EXPECT_EQ(row.itemCount, FileInspection::metrics(trashed).itemCount);
    EXPECT_EQ(row.trashArrivalTime, trashArrivalTime(trashed));
    EXPECT_FALSE(row.wasSubstituted.has_value());
    EXPECT_EQ(receipt.categories, std::vector<ScanCategory>{ScanCategory::developer});

    // Inside the carrier each entry keeps its path relative to the build folder, so "debug/deps/…"
    // is found under the same "debug/deps/…" there. Restoring relies on this to put it back.
    for (const auto& path : project.oldEntries(item)) {
        EXPECT_FALSE(pathExistsNoFollow(project.at(path))) << path;
        EXPECT_TRUE(pathExistsNoFollow(trashed + "/" + path)) << path;
    }
    EXPECT_TRUE(pathExistsNoFollow(project.at("debug/deps/libapp-00000000000000a1.rlib")));  // the newest stays
    EXPECT_FALSE(pathExistsNoFollow(project.carrier()));
    // Cargo's locks were let go.
    for (const char* profile : {"debug", "release"})
        EXPECT_EQ(test::run({test::findOnPath("flock"), "-n", project.at(std::string(profile) + "/.cargo-lock"), "true"}),
                  0);
}

TEST(OldBuildCopiesCleanup, CopiesRebuiltSinceTheReviewStayAndTheReceiptSaysHowMany) {
    CargoProject project;
    CleanupPlanItem item = project.listedItem();
    // Cargo rebuilt one copy: its rlib is a new file now.
    const std::string rebuilt = "debug/deps/libutil-00000000000000b2.rlib";
    // The file comes back at the same path with the same 8192 bytes, so its size cannot give the
    // rebuild away.
    removeFile(project.at(rebuilt));
    project.tree.makeAllocatedFile(project.rel(rebuilt), 8192);
    // Only the size of another entry differs from the review: that copy is unchanged.
    (*item.selection->copies)[0].entries[0].bytes += 12345;

    const CleanupRecord receipt = run(project, item);
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // One of the 4 copies was rebuilt, which leaves 3. The altered byte count must not cost a
    // second one.
    EXPECT_EQ(receipt.recoveryItems[0].contentsSummary, "3 old copies of 3 crates");
    // One plan item yields both a recovery row and a failure row here; the "Some of" in front of
    // the name tells a part that stayed from a whole item that did.
    ASSERT_EQ(receipt.failures.size(), 1u);
    EXPECT_EQ(receipt.failures[0].displayName, "Some of " + kName);
    EXPECT_EQ(receipt.failures[0].reason,
              "1 of the listed copies stayed, because Cargo built in this folder since the review.");
    EXPECT_TRUE(pathExistsNoFollow(project.at(rebuilt)));
    // Only the rlib was rebuilt, yet the fingerprint folder stays too: a copy moves with all its
    // entries or not at all, so Cargo never finds half of one.
    EXPECT_TRUE(pathExistsNoFollow(project.at("debug/.fingerprint/util-00000000000000b2")));
}

TEST(OldBuildCopiesCleanup, ABusyProfileIsLeftAloneWhileTheOthersMove) {
    CargoProject project;
    // Another process holds the lock, as a running Cargo would.
    const pid_t cargo = test::holdLockElsewhere(project.at("debug/.cargo-lock"), project.tree.path("ready"));
    if (cargo < 0) GTEST_SKIP() << "flock(1) is not available";

    // Every listed profile busy: nothing moves.
    const CleanupRecord busy = run(project, project.listedItem({"debug"}));
    EXPECT_TRUE(busy.recoveryItems.empty());
    ASSERT_EQ(busy.failures.size(), 1u);
    EXPECT_EQ(busy.failures[0].reason, kBusy);
    EXPECT_EQ(busy.failures[0].displayName, kName);

    // With a free profile beside it, that one's copies move.
    const CleanupPlanItem both = project.listedItem();
    // Of 4 listed copies the 2 in debug stay and the 2 in release move, so the receipt has the
    // partial wording and not kBusy.
    const CleanupRecord partial = run(project, both);
    // Ended before the assertions below, since a failed ASSERT would leave the test with the lock
    // holder still running.
    test::killGroup(cargo);
    ASSERT_EQ(partial.recoveryItems.size(), 1u);
    EXPECT_EQ(partial.recoveryItems[0].contentsSummary, "2 old copies of 2 crates");
    ASSERT_EQ(partial.failures.size(), 1u);
    EXPECT_EQ(partial.failures[0].reason,
              "2 of the listed copies stayed, because Cargo built in this folder since the review.");
    EXPECT_TRUE(pathExistsNoFollow(project.at("debug/deps/libapp-00000000000000a2.rlib")));
    EXPECT_FALSE(pathExistsNoFollow(project.at("release/deps/libapp-00000000000000a2.rlib")));
    // The lock taken on the free profile has to be given back after a partial move as well.
    EXPECT_EQ(test::run({test::findOnPath("flock"), "-n", project.at("release/.cargo-lock"), "true"}), 0);
}

TEST(OldBuildCopiesCleanup, ACarrierLeftByACrashIsMergedBackBeforeTheFolderIsReadAgain) {
    CargoProject project;
    const CleanupPlanItem item = project.listedItem();
    // A run that died between staging and the Trash left this behind.
    const std::string left = BuildCopyMover::makeCarrier(project.target, "demo");
    // Only the first listed copy is staged, and nothing sends the carrier to the Trash.
    BuildCopyMover::stage({item.selection->copies->front()}, project.target, left);
    // Makes sure the copy really left its place; otherwise the run below would have nothing to
    // merge back and would pass for no reason.
    ASSERT_FALSE(pathExistsNoFollow(project.at(item.selection->copies->front().entries.front().path)));

    const CleanupRecord receipt = run(project, item);
    EXPECT_TRUE(receipt.failures.empty());
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // The staged copy counts among the 4, which works only if it is back in its place before the
    // listed copies are compared with the folder.
    EXPECT_EQ(receipt.recoveryItems[0].contentsSummary, "4 old copies of 4 crates");
    for (const auto& path : project.oldEntries(item))
        EXPECT_TRUE(pathExistsNoFollow(receipt.recoveryItems[0].recoveryPath + "/" + path)) << path;
    // One folder in the Trash: the leftover carrier did not go there on its own beside the new
    // one.
    EXPECT_EQ(test::namesIn(project.trash.files()), std::vector<std::string>{"demo old build copies"});
}

// `arrange` runs after the copies are listed and before the executor, and may alter the plan item,
// the disk or the faults. `name` becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Refusal {
    const char* name;
    std::function<void(CargoProject&, CleanupPlanItem&, FaultFs&)> arrange;
    std::string reason;
};

class OldCopiesRefusal : public ::testing::TestWithParam<Refusal> {};

// Nothing moves, every listed copy is where it was and no carrier stays.
TEST_P(OldCopiesRefusal, LeavesEveryCopyInPlace) {
    CargoProject project;
    CleanupPlanItem item = project.listedItem();
    // Taken before arrange, because one case empties the list and another resets it, after which
    // oldEntries() could no longer say what to check.
    const auto entries = project.oldEntries(item);
    FaultFs faults;
    GetParam().arrange(project, item, faults);

    const CleanupRecord receipt = run(project, item);
    EXPECT_TRUE(receipt.recoveryItems.empty());
    // One row for the whole item, not one for each copy.
    ASSERT_EQ(receipt.failures.size(), 1u);
    EXPECT_EQ(receipt.failures[0].reason, GetParam().reason);
    for (const auto& path : entries) EXPECT_TRUE(pathExistsNoFollow(project.at(path))) << path;
    // Where the carrier had already been made, as when the Trash refuses it, the copies have to be
    // merged back and the empty folder removed.
    EXPECT_FALSE(pathExistsNoFollow(project.carrier()));
    EXPECT_TRUE(test::namesIn(project.trash.files()).empty());
}

// The cases stop the run at different points. A missing list, another folder, rebuilt copies and a
// protected item are refused with no fault on the disk at all. With every entry's rename failing,
// staging ends with nothing in the carrier. With only the carrier's rename failing, staging
// succeeds and has to be undone, which is the one case here where copies leave their places and
// come back.
INSTANTIATE_TEST_SUITE_P(
    Executor, OldCopiesRefusal,
    ::testing::Values(
        Refusal{"NothingListed", [](CargoProject&, CleanupPlanItem& item, FaultFs&) { item.selection->copies->clear(); },
                kNothingListed},
        Refusal{"NotListedYet", [](CargoProject&, CleanupPlanItem& item, FaultFs&) { item.selection->copies.reset(); },
                kNothingListed},
        Refusal{"FolderReplaced",
                [](CargoProject&, CleanupPlanItem& item, FaultFs&) { item.fileSystemIdentity->fileID += 1; },
                kOtherFolder},
        Refusal{"EveryCopyRebuilt",
                [](CargoProject&, CleanupPlanItem& item, FaultFs&) {
                    // The listing is altered instead of the disk; either way the two disagree. One
                    // entry with another modification time is enough to make its copy count as
                    // rebuilt.
                    for (auto& copy : *item.selection->copies) copy.entries.back().modified = Date::distantPast();
                },
                kRebuilt},
        Refusal{"NoEntryCouldMove",
                [](CargoProject& p, CleanupPlanItem& item, FaultFs& faults) {
                    // The fault is set on every entry's source path, as a single entry that could
                    // move would change the outcome.
                    for (const auto& path : p.oldEntries(item)) faults.fail(Op::rename, p.at(path), EIO);
                },
                kNoneMoved},
        Refusal{"TrashRefusesTheCarrier",
                [](CargoProject& p, CleanupPlanItem&, FaultFs& faults) { faults.fail(Op::rename, p.carrier(), EIO); },
                test::reason::ioError},
        Refusal{"ProtectedFolder",
                [](CargoProject&, CleanupPlanItem& item, FaultFs&) { item.safety = SafetyLevel::protected_; },
                test::reason::unsafe}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });


// Takes the lock just for the run of `true` and lets it go. Any other exit code, a held lock
// included, counts as not free.
bool lockIsFree(const std::string& lockFile) {
    return test::run({test::findOnPath("flock"), "-n", lockFile, "true"}) == 0;
}

TEST(OldBuildCopiesRestore, TheCarrierComesBackAndEveryCopyReturnsToItsPlace) {
    CargoProject project;
    const CleanupPlanItem item = project.listedItem();
    const CleanupRecord receipt = run(project, item);
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);

    FileSystemCleanupExecutor executor(project.home, FileSystemScanScope::home());
    int checkpoints = 0;
    const RestoreExecution result = executor.restore(receipt, [&](const RestoreExecution&) {
        // Cargo stays locked out until the journal has been written.
        ++checkpoints;
        // If the locks were let go first, Cargo could build into the folder while the journal did
        // not yet say that the copies are back.
        EXPECT_FALSE(lockIsFree(project.at("debug/.cargo-lock")));
        EXPECT_FALSE(lockIsFree(project.at("release/.cargo-lock")));
    });
    // One carrier is one recovery item, so there is one checkpoint however many copies it holds.
    EXPECT_EQ(checkpoints, 1);
    EXPECT_TRUE(result.failures.empty()) << result.failures[0].reason;
    EXPECT_EQ(result.restoredItemIDs, std::set<Uuid>{receipt.recoveryItems[0].id});
    for (const auto& path : project.oldEntries(item)) EXPECT_TRUE(pathExistsNoFollow(project.at(path))) << path;
    EXPECT_FALSE(pathExistsNoFollow(project.carrier()));
    EXPECT_TRUE(test::namesIn(project.trash.files()).empty());
    // The Trash's record of the carrier has to go with it, or the Trash would still list a folder
    // that is no longer there.
    EXPECT_TRUE(test::namesIn(project.trash.info()).empty());
    for (const char* profile : {"debug", "release"}) EXPECT_TRUE(lockIsFree(project.at(std::string(profile) + "/.cargo-lock")));
}

// Cargo built again where some old copies were: those stay in the carrier,
// which stays in the build folder, and one extra row says how many.
TEST(OldBuildCopiesRestore, CopiesWhosePlaceCargoTookStayInTheCarrierWithOneExtraRow) {
    const std::vector<std::string> rebuilt{"debug/deps/libutil-00000000000000b2.rlib",
                                           "release/deps/libapp-00000000000000a2.rlib"};
    // Runs once for each count, because the message differs: "1 old copy" against "2 old copies".
    // Each round has its own project, as a restore uses up the carrier in the Trash.
    for (std::size_t count : {1u, 2u}) {
        SCOPED_TRACE(count);
        CargoProject project;
        const CleanupRecord receipt = run(project, project.listedItem());
        ASSERT_EQ(receipt.recoveryItems.size(), 1u);
        // The old copies are in the Trash by now, so these files take places that are empty.
        for (std::size_t i = 0; i < count; ++i) project.tree.writeFile(project.rel(rebuilt[i]), "new build");

        FileSystemCleanupExecutor executor(project.home, FileSystemScanScope::home());
        std::vector<RestoreExecution> checkpoints;
        const RestoreExecution result =
            executor.restore(receipt, [&](const RestoreExecution& r) { checkpoints.push_back(r); });
        // The item counts as restored although some copies stayed behind, because its carrier has
        // left the Trash and the receipt has nothing more to bring back from there.
        EXPECT_EQ(result.restoredItemIDs, std::set<Uuid>{receipt.recoveryItems[0].id});
        EXPECT_EQ(result.restoredItemCount, 1);
        ASSERT_EQ(result.failures.size(), 1u);
        const std::string expected = count == 1 ? "1 old copy" : "2 old copies";
        EXPECT_EQ(result.failures[0].reason,
                  expected + " stayed in \u201cdemo old build copies\u201d inside the build folder, because Cargo has "
                             "built new ones in their places.");
        EXPECT_EQ(result.failures[0].displayName, kName);
        // The extra row has an ID of its own, so it cannot be mistaken for a failure of the item
        // that was restored.
        EXPECT_NE(result.failures[0].id, receipt.recoveryItems[0].id);
        ASSERT_EQ(checkpoints.size(), 1u);
        // The extra row is already in what the checkpoint receives, so a journal written there has
        // it too.
        EXPECT_EQ(checkpoints[0].failures, result.failures);
        for (std::size_t i = 0; i < count; ++i) {
            // Cargo's new file wins: it is not overwritten, and the old one waits in the carrier
            // under the same relative path.
            EXPECT_EQ(readRegularFile(project.at(rebuilt[i]), 100), "new build");
            EXPECT_TRUE(pathExistsNoFollow(project.carrier() + "/" + rebuilt[i]));
        }
        EXPECT_TRUE(pathExistsNoFollow(project.at("debug/deps/libapp-00000000000000a2.rlib")));
    }
}

TEST(OldBuildCopiesRestore, ABusyCargoOrAnotherBuildFolderKeepsTheCarrierInTheTrash) {
    CargoProject project;
    const CleanupRecord receipt = run(project, project.listedItem());
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    const std::string trashed = receipt.recoveryItems[0].recoveryPath;
    FileSystemCleanupExecutor executor(project.home, FileSystemScanScope::home());

    // Altered in a copy, so the true receipt can still be used below.
    CleanupRecord moved = receipt;
    moved.recoveryItems[0].mergesInto = project.home + "/code/demo/target";
    EXPECT_EQ(test::reasonsOf(executor.restore(moved).failures), std::vector<std::string>{test::reason::buildFolderGone});

    // Only release is held. The restore needs both profiles, so it has to let go of debug again
    // when it cannot have the other.
    const pid_t cargo = test::holdLockElsewhere(project.at("release/.cargo-lock"), project.tree.path("ready"));
    if (cargo < 0) GTEST_SKIP() << "flock(1) is not available";
    const RestoreExecution busy = executor.restore(receipt);
    test::killGroup(cargo);
    EXPECT_EQ(test::reasonsOf(busy.failures), std::vector<std::string>{test::reason::cargoBusy});
    EXPECT_TRUE(busy.restoredItemIDs.empty());
    EXPECT_TRUE(pathExistsNoFollow(trashed));
    EXPECT_FALSE(pathExistsNoFollow(project.carrier()));
    EXPECT_TRUE(lockIsFree(project.at("debug/.cargo-lock")));  // the lock taken on the free profile was let go

    // Once Cargo is done, the same receipt comes back.
    EXPECT_TRUE(executor.restore(receipt).failures.empty());
    EXPECT_FALSE(pathExistsNoFollow(trashed));
}

}  // namespace
}  // namespace dravik

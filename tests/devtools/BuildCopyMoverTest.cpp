/*
 * Exercises how old Cargo build copies leave a target folder and come back, on folders made for
 * each test. makeCarrier creates a carrier folder inside the target with a first note, stage moves
 * the listed entries into it and rewrites the note, and mergeBack or returnLeftovers puts them
 * back. The carrier mirrors the layout of the target, so one relative path names an entry on both
 * sides. Two rules run through the cases: a move does not replace what is already there, and what
 * cannot be moved stays where it was.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "ChildProcess.h"
#include "CargoTargetFixture.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "core/FileInspection.h"
#include "core/TessikError.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildFolder.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::CargoTarget;

bool exists(const std::string& path) { return pathExistsNoFollow(path); }

std::string note(const std::string& carrier) {
    return readRegularFile(carrier + "/" + std::string(BuildCopyMover::listName), 1 << 20).value_or("<none>");
}

// Flattens the copies into one sorted list, which is also the order in which the note is expected
// to list the moved paths.
std::vector<std::string> allPaths(const std::vector<BuildCopy>& copies) {
    std::vector<std::string> paths;
    for (const auto& c : copies)
        for (const auto& e : c.entries) paths.push_back(e.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Two crates with one new and one old build each.
struct TwoOldCopies : CargoTarget {
    TwoOldCopies() {
        // The last argument is the age: 0 for the newest build of a crate, 48 for the one that
        // counts as old.
        build("debug", "app", "aaaaaaaaaaaaaaaa", 0);
        build("debug", "app", "bbbbbbbbbbbbbbbb", 48);
        build("debug", "lib2", "cccccccccccccccc", 0);
        build("debug", "lib2", "dddddddddddddddd", 48);
        // Holds just the two older builds, with six entries between them. That is why the tests
        // with one clash expect five moves.
        old = CargoBuildFolder::analyze(path(), true).copies;
    }
    std::vector<BuildCopy> old;
};

TEST(BuildCopyMover, CarriersTakeTheNextFreeNameUpToFifty) {
    CargoTarget target;
    const auto& t = target.tree();
    t.makeDir(CargoTarget::rel("demo old build copies"));
    t.makeDir(CargoTarget::rel("demo old build copies 2"));
    // The plain name and number 2 are taken, so the next free one is 3. The numbering starts at 2
    // because the name without a number is the first.
    const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
    EXPECT_EQ(carrier, target.path("demo old build copies 3"));
    EXPECT_EQ(note(carrier), "Dravik is moving old build copies here.\n");

    // Fills the numbers from 4 to 50, which together with the plain name, 2 and 3 uses up all
    // fifty carriers.
    for (int n = 4; n <= 50; ++n) t.makeDir(CargoTarget::rel("demo old build copies " + std::to_string(n)));
    try {
        BuildCopyMover::makeCarrier(target.path(), "demo");
        FAIL() << "made a 51st carrier";
    } catch (const TessikError& e) {
        EXPECT_EQ(e, TessikError::unavailable("Dravik couldn't make a folder to carry the old copies."));
    }
    EXPECT_FALSE(exists(target.path("demo old build copies 51")));

    // A note that cannot be written fails the carrier, which stays behind empty.
    test::FaultFs faults;
    // The folder is made before its note, so a failed write leaves the folder behind. The error
    // reaches the caller as a system_error, unlike the TessikError for running out of names.
    faults.fail(test::FaultFs::Operation::write, target.path("app old build copies/Moved by Dravik.txt"), EIO);
    EXPECT_THROW(BuildCopyMover::makeCarrier(target.path(), "app"), std::system_error);
    EXPECT_TRUE(CargoBuildFolder::names(target.path("app old build copies")).empty());
    EXPECT_TRUE(FileInspection::isRealFolder(target.path("app old build copies")));
}

TEST(BuildCopyMover, RecognisesOnlyCarrierNames) {
    // The accepted names are those that makeCarrier can produce, an empty crate name included: no
    // number, or 2 to 50.
    for (const char* name : {"demo old build copies", " old build copies", "a b old build copies 2",
                             "demo old build copies 50"})
        EXPECT_TRUE(BuildCopyMover::isCarrierName(name)) << name;
    // The number must be written exactly as makeCarrier writes it. So 1, 51, a leading zero, a
    // plus sign, a second space and trailing letters are refused, although a lenient number parser
    // would accept some of them.
    for (const char* name : {"debug", "demo old build copies 1", "demo old build copies 51", "demo old build copies 02",
                             "demo old build copies +3", "demo old build copies  3", "demo old build copiesx",
                             "demo old build copies 3x"})
        EXPECT_FALSE(BuildCopyMover::isCarrierName(name)) << name;
}

TEST(BuildCopyMover, StagesListedEntriesWithoutReplacingAndWritesTheNote) {
    TwoOldCopies target;
    ASSERT_EQ(target.old.size(), 2u);
    const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
    // Already taken inside the carrier: this entry must stay where it is.
    const std::string clash = "debug/deps/libapp-bbbbbbbbbbbbbbbb.rlib";
    target.tree().writeFile("target/demo old build copies/" + clash, "taken");
    auto listed = target.old;
    // A listed copy whose file does not exist, as when it was deleted after the analysis. It must
    // be left out without stopping the others.
    listed.push_back(BuildCopy{"debug/eeeeeeeeeeeeeeee", "debug", "gone",
                               {BuildCopy::Entry{"debug/deps/libgone-eeeeeeeeeeeeeeee.rlib", {}, {}, 100, 1}}});

    auto staged = BuildCopyMover::stage(listed, target.path(), carrier);
    // The copy with the clash is still returned with its full list of entries; the count and the
    // bytes below are what leave the unmoved entry out.
    EXPECT_EQ(staged.copies, target.old);  // whole, as listed; the copy with nothing moved left out
    // Six entries were listed for the two real copies and one was blocked by the clash, which
    // leaves five.
    EXPECT_EQ(staged.entriesMoved, 5);
    std::int64_t clashBytes = 0;
    for (const auto& e : target.old[0].entries)
        if (e.path == clash) clashBytes = e.bytes;
    const CargoBuildFolder::Analysis listedOld{target.old, 0, 0};
    // The size of the entry that stayed is subtracted, so the reported bytes cover what really
    // reached the carrier.
    EXPECT_EQ(staged.bytes, listedOld.oldBytes() - clashBytes);
    EXPECT_TRUE(exists(target.path(clash)));

    std::vector<std::string> moved;
    for (const auto& p : allPaths(target.old)) {
        if (p == clash) continue;
        EXPECT_TRUE(exists(carrier + "/" + p)) << p;
        EXPECT_FALSE(exists(target.path(p))) << p;
        moved.push_back(p);
    }
    // Staging replaces the first note with the final one: where the copies came from, an empty
    // line, then one moved path per line. The entry that clashed must not be listed.
    std::string expected = "Dravik moved these old build copies out of " + target.path() +
                           ".\nRestoring the cleanup puts each one back.\n\n";
    for (const auto& p : moved) expected += p + "\n";
    EXPECT_EQ(note(carrier), expected);
    EXPECT_EQ(BuildCopyMover::profiles(carrier), std::vector<std::string>{"debug"});
    // The newest builds stayed.
    EXPECT_TRUE(exists(target.path("debug/deps/libapp-aaaaaaaaaaaaaaaa.rlib")));
}

TEST(BuildCopyMover, StoredPathsNeverLeaveTheTargetOrPassThroughLinks) {
    CargoTarget target;
    const auto& t = target.tree();
    t.writeFile("outside/secret", "keep");
    // One link is the first part of a stored path and the other lies deeper, so a check of the
    // first folder alone would not be enough.
    t.symlink("../outside", CargoTarget::rel("linked"));
    t.writeFile(CargoTarget::rel("debug/deps/x"), "x");
    t.symlink("../outside", CargoTarget::rel("debug/deps-link"));
    const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
    std::vector<BuildCopy> hostile;
    // Stored paths can be anything, so the list has an absolute path, one that climbs out, two
    // through links, and spellings with a dot, a double slash, a trailing slash or nothing at all.
    for (const std::string& p : {t.path("outside/secret"), std::string("../outside/secret"),
                                 std::string("linked/secret"), std::string("debug/deps-link/secret"),
                                 std::string("debug/./deps/x"), std::string("debug//deps/x"),
                                 std::string("debug/deps/x/"), std::string("")})
        hostile.push_back(BuildCopy{"k" + p, "debug", "c", {BuildCopy::Entry{p, {}, {}, 1, 1}}});
    auto staged = BuildCopyMover::stage(hostile, target.path(), carrier);
    EXPECT_EQ(staged.entriesMoved, 0);
    EXPECT_TRUE(staged.copies.empty());
    EXPECT_TRUE(exists(t.path("outside/secret")));
    // This file exists, and the spellings with a dot or a double slash would reach it. It stays
    // because the path is refused as written, not because nothing was found.
    EXPECT_TRUE(exists(target.path("debug/deps/x")));
}

TEST(BuildCopyMover, FallsBackToCheckThenRenameWhereExclusiveRenameIsUnsupported) {
    TwoOldCopies target;
    const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
    const std::string clash = "debug/deps/liblib2-dddddddddddddddd.rlib";
    target.tree().writeFile("target/demo old build copies/" + clash, "taken");
    test::FaultFs faults;
    // Makes the rename of each listed entry report ENOTSUP, as on a file system without exclusive
    // renames, so staging has to take its other way.
    for (const auto& p : allPaths(target.old)) faults.fail(test::FaultFs::Operation::rename, target.path(p), ENOTSUP);
    auto staged = BuildCopyMover::stage(target.old, target.path(), carrier);
    EXPECT_EQ(staged.entriesMoved, 5);
    EXPECT_TRUE(exists(target.path(clash)));
    // An ordinary rename replaces an existing file without asking, so the fallback has to look
    // first. The content shows that the entry already in the carrier survived.
    EXPECT_EQ(readRegularFile(carrier + "/" + clash, 100), "taken");
    EXPECT_FALSE(exists(target.path("debug/deps/libapp-bbbbbbbbbbbbbbbb.rlib")));
}

TEST(BuildCopyMover, MergingBackMeetsRebuiltFoldersEntryByEntry) {
    CargoTarget target;
    const auto& t = target.tree();
    const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
    const std::string c = "target/demo old build copies/";
    t.writeFile(c + "debug/deps/liba-1111111111111111.rlib", "a");
    t.writeFile(c + "debug/deps/libb-2222222222222222.rlib", "old b");
    t.writeFile(c + "debug/.fingerprint/a-1111111111111111/output", "");
    t.writeFile(c + "debug/build/x-3333333333333333/output", "");  // meets a file of the same name
    // Cargo has built since: debug/deps exists and one name was used again.
    t.writeFile(CargoTarget::rel("debug/deps/libb-2222222222222222.rlib"), "new b");
    t.writeFile(CargoTarget::rel("debug/build/x-3333333333333333"), "a file now");

    // A folder missing from the target moves back in one piece and counts once. Where both sides
    // have the folder, as with debug/deps, the merge goes inside and decides for each entry.
    auto merged = BuildCopyMover::mergeBack(carrier, target.path());
    EXPECT_EQ(merged.moved, 2);   // liba…rlib, and .fingerprint whole
    EXPECT_EQ(merged.stayed, 2);  // libb…rlib, and the build folder that met a file
    EXPECT_EQ(readRegularFile(target.path("debug/deps/liba-1111111111111111.rlib"), 10), "a");
    EXPECT_EQ(readRegularFile(target.path("debug/deps/libb-2222222222222222.rlib"), 10), "new b");
    EXPECT_TRUE(exists(target.path("debug/.fingerprint/a-1111111111111111/output")));
    // What stayed keeps the carrier alive, without its note.
    EXPECT_TRUE(exists(carrier + "/debug/deps/libb-2222222222222222.rlib"));
    EXPECT_FALSE(exists(carrier + "/" + std::string(BuildCopyMover::listName)));

    // Once the clash is gone a second merge empties and removes the carrier.
    removeFile(target.path("debug/deps/libb-2222222222222222.rlib"));
    removeFile(target.path("debug/build/x-3333333333333333"));
    // The first merge already removed the note, so this one has to work from the carrier's
    // contents alone.
    merged = BuildCopyMover::mergeBack(carrier, target.path());
    EXPECT_EQ(merged.stayed, 0);
    EXPECT_FALSE(exists(carrier));
}

TEST(BuildCopyMover, ReturnsACarrierLeftByACrashBetweenStagingAndTheTrash) {
    TwoOldCopies target;
    const auto& t = target.tree();
    // Look-alikes that are not carriers of ours stay put.
    t.makeDir(CargoTarget::rel("other old build copies/debug/deps"));
    t.writeFile(CargoTarget::rel("debug/Moved by Dravik.txt"), "planted");

    pid_t child = test::forkWhenQuiet();
    ASSERT_GE(child, 0);
    // The child stages the copies and kills itself, so no destructor or error handling gets a
    // chance to tidy up. What the parent finds is what a crash would leave on disk.
    if (child == 0) {
        const std::string carrier = BuildCopyMover::makeCarrier(target.path(), "demo");
        BuildCopyMover::stage(target.old, target.path(), carrier);
        ::raise(SIGKILL);  // dies before the carrier reaches the Trash
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the child died by the signal. Had it left through an error or _exit, the
    // checks after this would describe a different case.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string carrier = target.path("demo old build copies");
    ASSERT_TRUE(exists(carrier + "/" + std::string(BuildCopyMover::listName)));
    EXPECT_FALSE(exists(target.path("debug/deps/libapp-bbbbbbbbbbbbbbbb.rlib")));

    BuildCopyMover::returnLeftovers(target.path());
    EXPECT_FALSE(exists(carrier));
    for (const auto& p : allPaths(target.old)) EXPECT_TRUE(exists(target.path(p))) << p;
    EXPECT_TRUE(exists(target.path("other old build copies/debug/deps")));
    EXPECT_TRUE(exists(target.path("debug/deps")));  // the planted note flattened nothing
    // The planted note is removed first, so that the analysis sees the same folder as at the
    // start.
    removeFile(target.path("debug/Moved by Dravik.txt"));
    // Analysing again must give the same copies, so the trip into the carrier and back lost
    // nothing that the analysis looks at.
    EXPECT_EQ(CargoBuildFolder::analyze(target.path(), true).copies, target.old);
}

TEST(BuildCopyMover, FindsProfilesInACarrier) {
    test::TempTree t;
    // A profile is recognised by the Cargo folders inside it, such as deps or .fingerprint. It may
    // lie one level down, or two when the build was for a named platform; the stray folder has
    // neither and is left out.
    t.makeDir("c/x86_64-unknown-linux-gnu/release/deps");
    t.makeDir("c/debug/.fingerprint");
    t.makeDir("c/stray/nothing");
    t.writeFile("c/Moved by Dravik.txt", "");
    auto profiles = BuildCopyMover::profiles(t.path("c"));
    // Sorted so that the check does not depend on the order in which the folders are read.
    std::sort(profiles.begin(), profiles.end());
    EXPECT_EQ(profiles, (std::vector<std::string>{"debug", "x86_64-unknown-linux-gnu/release"}));
}

}  // namespace
}  // namespace dravik

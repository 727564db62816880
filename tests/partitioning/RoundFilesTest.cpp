// The pieces of a round: which files wait, checking their copies, deleting
// the originals only while unchanged, and discarding copies that may go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "InodeFlags.h"
#include "CopyVolumes.h"
#include "FaultFs.h"
#include "GrowErrorText.h"
#include "SimulatedDiskTool.h"
#include "TempTree.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::growErrorOf;
using test::TempTree;
namespace FC = FormatConversion;

// Adds a record of moved files to the two-volume fixture. It lives in the same temporary tree,
// beside the source and target folders. The base is built first, so tree is ready when the
// record's path is taken from it.
struct Volumes : test::CopyVolumes {
    MovedFiles movedFiles{tree.path("moved")};
};

// A file counts as copied here when the target holds one of the same size. Otherwise it waits,
// together with its size in the source.
TEST(RoundFiles, FilesToCopyListsWhatWaitsDepthFirstInNameOrder) {
    Volumes v;
    v.tree.writeFile("source/b.txt", "bb");
    v.tree.writeFile("source/a.txt", "a");
    v.tree.writeFile("source/d/x", "xxx");
    v.tree.writeFile("source/d/e/y", "y");
    v.tree.writeFile("source/.Trashes/t", "skipped");
    v.tree.symlink("a.txt", "source/link");
    v.copy({"/a.txt", "/d/e/y"});
    // These 10 bytes stand against 2 in the source, so /b.txt still waits although its name exists
    // in the target.
    v.tree.writeFile("target/b.txt", "other size");

    const auto files = FC::filesToCopy(v.source, v.target, *v.cancellation);
    // The numbers are source sizes: "bb" gives 2 and "xxx" gives 3. The symbolic link and the file
    // under .Trashes appear in neither list, so they are neither waiting nor copied.
    EXPECT_EQ(files.waiting, (std::vector<std::pair<std::string, std::int64_t>>{{"/b.txt", 2}, {"/d/x", 3}}));
    EXPECT_EQ(files.copied, (std::vector<std::string>{"/a.txt", "/d/e/y"}));
}

// The five paths cover a match, a copy that grew, a copy of equal size with other bytes, a copy
// that was never made, and a path that climbs out of the volume.
TEST(RoundFiles, CheckCopiesFindsEveryDifference) {
    Volumes v;
    for (const char* name : {"same", "longer", "last", "missing"}) v.tree.writeFile(std::string("source/") + name, "0123");
    v.copy({"/same", "/longer", "/last"});
    v.tree.writeFile("target/longer", "01234");
    // Still four bytes long, as in the source, with a difference in the last byte. A comparison of
    // sizes, or one that stops early, would let this through.
    v.tree.writeFile("target/last", "0124");
    // The path with ".." leads back to source/same from either volume. Opened naively, the file
    // would be compared with itself and pass, so such a path has to be refused rather than
    // followed.
    const auto checked = FC::checkCopies({"/same", "/longer", "/last", "/missing", "/../source/same"}, v.source,
                                         v.target, *v.cancellation);
    ASSERT_EQ(checked.matched.size(), 1u);
    EXPECT_EQ(checked.matched[0].first, "/same");
    // The stamp describes the original as it was when checked. deleteOriginals later compares it
    // with the file on disk to notice a change in between.
    EXPECT_EQ(checked.matched[0].second, v.stamp("/same"));
    EXPECT_EQ(checked.mismatched, (std::vector<std::string>{"/longer", "/last", "/missing", "/../source/same"}));

    v.cancellation->cancel();
    // /same matched a moment ago, so the error comes from the cancellation alone. A cancelled
    // check throws instead of returning a partial result that could lead to deletions.
    EXPECT_EQ(growErrorOf([&] { FC::checkCopies({"/same"}, v.source, v.target, *v.cancellation); }),
              "Cancelled. Nothing was written");
}

TEST(RoundFiles, DeleteOriginalsKeepsWhatChangedAfterItsCheck) {
    Volumes v;
    for (const char* name : {"a", "b", "c"}) v.tree.writeFile(std::string("source/") + name, name);
    v.copy({"/a", "/b", "/c"});
    const auto checked = FC::checkCopies({"/a", "/b", "/c"}, v.source, v.target, *v.cancellation);
    ASSERT_EQ(checked.matched.size(), 3u);
    // "B" is as long as "b", so the size does not give the change away. The copy in the target now
    // holds outdated contents, and deleting the original would lose the new ones.
    v.tree.writeFile("source/b", "B");  // saved again after its check

    // An entry from an earlier round must survive, because the new deletions are added to the map
    // rather than replacing it.
    MovedFiles::Map moved{{"/earlier", 7}};
    FC::deleteOriginals(checked.matched, v.source, v.movedFiles, moved);
    EXPECT_FALSE(pathExistsNoFollow(v.source + "/a"));
    EXPECT_EQ(readRegularFile(v.source + "/b", 10), "B");
    EXPECT_FALSE(pathExistsNoFollow(v.source + "/c"));
    // The record maps a path to the inode its original had. /b is missing from it because its
    // original stayed.
    EXPECT_EQ(moved, (MovedFiles::Map{{"/earlier", 7}, {"/a", checked.matched[0].second.inode},
                                      {"/c", checked.matched[2].second.inode}}));
    EXPECT_EQ(v.movedFiles.load(), moved);
}

TEST(RoundFiles, AFailedDeletionStillSavesTheRecord) {
    Volumes v;
    for (const char* name : {"a", "b"}) v.tree.writeFile(std::string("source/") + name, name);
    // The pairs are made by hand and no copies exist. deleteOriginals gets no target folder and
    // relies on the check that its caller did before.
    const auto matched = std::vector<std::pair<std::string, FileStamp>>{{"/a", v.stamp("/a")}, {"/b", v.stamp("/b")}};
    FaultFs faults;
    // The first deletion succeeds and the second fails, so the call ends with an exception while
    // one original is already gone.
    faults.fail(fault::Operation::remove, v.source + "/b", EIO);
    MovedFiles::Map moved;
    EXPECT_EQ(growErrorOf([&] { FC::deleteOriginals(matched, v.source, v.movedFiles, moved); }),
              "Couldn’t delete " + v.source + "/b after copying it: Input/output error");
    // /a must be recorded in spite of the exception. Without its entry, a later step could not
    // tell that the copy is now the last one.
    EXPECT_EQ(moved, (MovedFiles::Map{{"/a", matched[0].second.inode}}));
    EXPECT_EQ(v.movedFiles.load(), moved);
    EXPECT_TRUE(pathExistsNoFollow(v.source + "/b"));
}

// Folders are emptied at once; a failure in one stops the others before
// their next file, and whatever was deleted anywhere is in the saved record.
TEST(RoundFiles, OriginalsInSeveralFoldersGoAtOnceAndAFailureStillSavesTheRecord) {
    struct Case {
        const char* name;
        std::optional<int> failing;  // errno of the unlink of /d3/f2
        bool crash = false;          // a crash right before that unlink
    };
    const Case cases[] = {{"nothing fails", std::nullopt}, {"an unlink fails", EIO}, {"a crash", std::nullopt, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Volumes v;
        std::vector<std::pair<std::string, FileStamp>> matched;
        // Six folders of five files give 30 originals, listed folder by folder. The failing one is
        // third in its folder, so it has files before and after it.
        for (int d = 0; d < 6; ++d)
            for (int f = 0; f < 5; ++f) {
                const std::string path = "/d" + std::to_string(d) + "/f" + std::to_string(f);
                v.tree.writeFile("source" + path, path);
                matched.emplace_back(path, v.stamp(path));
            }
        FaultFs faults;
        const std::string failing = v.source + "/d3/f2";
        if (c.failing) faults.fail(fault::Operation::remove, failing, *c.failing);
        // The hook throws before the unlink happens, so the file itself remains. Unlike an errno,
        // this stands for the process dying at that point.
        if (c.crash) faults.before(fault::Operation::remove, failing, [] { throw test::SimulatedCrash{}; });
        MovedFiles::Map moved;
        if (c.failing) {
            EXPECT_EQ(growErrorOf([&] { FC::deleteOriginals(matched, v.source, v.movedFiles, moved); }),
                      "Couldn’t delete " + failing + " after copying it: Input/output error");
        } else if (c.crash) {
            EXPECT_THROW(FC::deleteOriginals(matched, v.source, v.movedFiles, moved), test::SimulatedCrash);
        } else {
            FC::deleteOriginals(matched, v.source, v.movedFiles, moved);
        }
        // Read back from disk, since after a real crash the saved record is what remains and the
        // map in memory is lost.
        const MovedFiles::Map recorded = v.movedFiles.load();
        // After a crash the saved record may differ from the map. What must still hold is checked
        // below: a deleted file has an entry on disk.
        if (!c.crash) { EXPECT_EQ(recorded, moved); }
        for (const auto& [path, stamp] : matched) {
            const bool gone = !pathExistsNoFollow(v.source + path);
            // The map in memory has to agree with the disk in both directions: no deletion left
            // out and no entry for a file that is still there.
            EXPECT_EQ(gone, moved.contains(path)) << path;
            if (gone) { EXPECT_TRUE(recorded.contains(path)) << path << " deleted without a record"; }
        }
        if (c.failing || c.crash) {
            EXPECT_TRUE(pathExistsNoFollow(failing));
            // Within a folder the files go in order, so f3 and f4 must remain once f2 fails.
            // Nothing is asserted about how far the other folders got, because that depends on
            // timing.
            for (const char* after : {"/d3/f3", "/d3/f4"}) EXPECT_TRUE(pathExistsNoFollow(v.source + after)) << after;
        } else {
            EXPECT_EQ(moved.size(), matched.size());
        }
    }
}

// An immutable file can't be unlinked, and neither can a file inside an immutable folder. The
// first case needs the flag cleared on the file itself, the second on its parent.
TEST(RoundFiles, DeleteOriginalClearsImmutableFlags) {
    if (::geteuid() != 0) GTEST_SKIP() << "immutable flags need root";
    Volumes v;
    v.tree.writeFile("source/locked", "l");
    v.tree.writeFile("source/dir/inside", "i");
    ASSERT_TRUE(test::setImmutable(v.source + "/locked", true));
    ASSERT_TRUE(test::setImmutable(v.source + "/dir", true));
    // The stamp is taken after the flag was set, so whatever setting it altered in the file's
    // metadata is already included.
    EXPECT_TRUE(FC::deleteOriginal(v.source, "/locked", v.stamp("/locked")));
    EXPECT_TRUE(FC::deleteOriginal(v.source, "/dir/inside", v.stamp("/dir/inside")));
    EXPECT_FALSE(pathExistsNoFollow(v.source + "/locked"));
    EXPECT_FALSE(pathExistsNoFollow(v.source + "/dir/inside"));
}

TEST(RoundFiles, DeleteOriginalNeverLeavesTheVolume) {
    Volumes v;
    const std::string outside = v.tree.writeFile("outside/f", "f");
    v.tree.symlink(v.tree.path("outside"), "source/via");
    // The stamp is the true one of the outside file, so the refusals below must come from the path
    // and not from a mismatch.
    const FileStamp stamp = FileStamp::of(*statNoFollow(outside));
    EXPECT_FALSE(FC::deleteOriginal(v.source, "/via/f", stamp));
    EXPECT_FALSE(FC::deleteOriginal(v.source, "/../outside/f", stamp));
    EXPECT_TRUE(pathExistsNoFollow(outside));
}

// A copy may go if its original was not recorded as moved, or if the recorded inode is still in
// place in the source. Otherwise the copy may hold the last contents.
TEST(RoundFiles, DiscardKeepsACopyThatMayBeTheOnlyOneLeft) {
    Volumes v;
    v.tree.writeFile("source/present", "p");
    v.tree.writeFile("source/gone", "g");
    v.tree.writeFile("source/replaced", "r");
    v.tree.writeFile("source/plain", "x");
    v.copy({"/present", "/gone", "/replaced", "/plain"});
    const std::uint64_t presentInode = statNoFollow(v.source + "/present")->inode;
    const std::uint64_t replacedInode = statNoFollow(v.source + "/replaced")->inode;
    // ext4 reuses freed inodes: a hard link pins the old one so the new file gets another.
    v.tree.hardLink("source/replaced", "pin");
    ::unlink((v.source + "/replaced").c_str());
    v.tree.writeFile("source/replaced", "new");
    ::unlink((v.source + "/gone").c_str());
    // /present still has its recorded inode, /gone has no file left, and /replaced has a new file
    // under another inode. /plain has no entry, so it was not moved.
    const MovedFiles::Map moved{{"/present", presentInode}, {"/gone", 1}, {"/replaced", replacedInode}};
    const std::string outside = v.tree.writeFile("outside/x", "keep");
    // The link sits in the target this time, so discarding /via/x would delete outside/x if links
    // in the path were followed.
    v.tree.symlink(v.tree.path("outside"), "target/via");

    FC::discardMismatchedCopies({"/present", "/gone", "/replaced", "/plain", "/via/x"}, v.target, v.source, moved);
    EXPECT_FALSE(pathExistsNoFollow(v.target + "/present"));
    EXPECT_TRUE(pathExistsNoFollow(v.target + "/gone"));
    // The name exists in the source again, but with different contents under a new inode. Looking
    // at the name alone would discard the old file's copy.
    EXPECT_TRUE(pathExistsNoFollow(v.target + "/replaced"));
    EXPECT_FALSE(pathExistsNoFollow(v.target + "/plain"));
    EXPECT_TRUE(pathExistsNoFollow(outside));
}

}  // namespace
}  // namespace dravik

// Copying a volume's files onto another: skipping what is copied, replacing
// what is in the way, never leaving either volume, and reporting progress.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "InodeFlags.h"
#include "CopyVolumes.h"
#include "FaultFs.h"
#include "GrowErrorText.h"
#include "ManualClock.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionGauges.h"
#include "partitioning/conversion/TreeCopier.h"
#include "platform/CopyEngine.h"
#include "platform/FileFlags.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::growErrorOf;
using test::ManualClock;
using test::TempTree;

// Every entry below `root`: relative path → "file:<bytes>", "link:<text>" or "folder".
std::map<std::string, std::string> listing(const std::string& root, const std::string& relative = "") {
    // Recursive: the paths of a subfolder already start with its own name, so merging its map
    // can't collide with the keys collected here.
    std::map<std::string, std::string> out;
    auto folder = DirectoryHandle::open(root + relative);
    if (!folder) return out;
    for (const std::string& name : entryNames(*folder)) {
        const std::string path = relative + "/" + name;
        const auto status = statNoFollow(root + path);
        // The status is taken without following links, so a link to a folder is listed as a link
        // and its contents stay out of the map.
        if (status->type == FileType::directory) {
            out[path] = "folder";
            out.merge(listing(root, path));
        } else if (status->type == FileType::symbolicLink) {
            out[path] = "link:" + *readLinkText(*folder, name);
        } else if (status->type == FileType::regular) {
            out[path] = "file:" + *readRegularFile(root + path, 1 << 20);
        } else {
            // A pipe that was wrongly copied would show up here as "other" and break the
            // comparison with an expected listing.
            out[path] = "other";
        }
    }
    return out;
}

using Volumes = test::CopyVolumes;

// The first pass must copy everything but the pipe and the two system folders at the top. The
// second pass runs over the finished target, where each byte should count as done but none as
// copied.
TEST(TreeCopier, CopiesAVolumeAndASecondPassCopiesNothing) {
    Volumes v;
    v.tree.writeFile("source/a.txt", "alpha");
    v.tree.writeFile("source/Photos/2021/b.jpg", "beta");
    v.tree.writeFile("source/.Trashes/gone", "x");
    v.tree.writeFile("source/.fseventsd/gone", "x");
    // The same name as the skipped folder at the top, but one level down: only the top one is left
    // out, so this file has to arrive.
    v.tree.writeFile("source/Photos/.Trashes/kept", "kept");
    v.tree.symlink("../a.txt", "source/Photos/link");
    v.tree.hardLink("source/a.txt", "source/Photos/hard.txt");
    v.tree.makeFifo("source/pipe");
    // Set after the folder's entries are made, because creating an entry changes the folder's
    // time. For the same reason the copier has to set a target folder's time after filling it, and
    // the quarter second shows whether fractions survive.
    v.tree.setModified("source/Photos", 1'500'000'000.25);

    TreeCopier first = v.copier();
    first.copyVolume();
    const std::map<std::string, std::string> expected{
        {"/a.txt", "file:alpha"},         {"/Photos", "folder"},
        {"/Photos/2021", "folder"},       {"/Photos/2021/b.jpg", "file:beta"},
        {"/Photos/.Trashes", "folder"},   {"/Photos/.Trashes/kept", "file:kept"},
        {"/Photos/link", "link:../a.txt"}, {"/Photos/hard.txt", "file:alpha"}};
    EXPECT_EQ(listing(v.target), expected);
    // Bytes of file contents only: a.txt 5, b.jpg 4, kept 4 and hard.txt 5 make 18. Folders and
    // the link add nothing, and the hard link counts in full because it is copied as a file of its
    // own.
    EXPECT_EQ(first.done, 5 + 4 + 4 + 5);
    EXPECT_EQ(first.copied, first.done);
    EXPECT_EQ(first.lostDetails, 0);
    EXPECT_EQ(statNoFollow(v.target + "/Photos")->modifiedTime, statNoFollow(v.source + "/Photos")->modifiedTime);
    EXPECT_NE(statNoFollow(v.target + "/Photos/hard.txt")->inode, statNoFollow(v.target + "/a.txt")->inode);

    // Same size and second, other bytes: the copier's quick test takes it as copied.
    v.tree.writeFile("target/a.txt", "ALPHA");
    // Half a second past the source's whole second, so the two times can differ in their fraction
    // and still pass as equal.
    v.tree.setModified("target/a.txt", statNoFollow(v.source + "/a.txt")->modifiedTime.seconds + 0.5);
    const auto linkBefore = statNoFollow(v.target + "/Photos/link")->inode;
    TreeCopier second = v.copier();
    second.copyVolume();
    // Skipped files still add their size to done, so progress on a resumed copy starts from what
    // is already there instead of from zero.
    EXPECT_EQ(second.done, first.done);
    EXPECT_EQ(second.copied, 0);
    // The capitals prove that the file was really left alone; a fresh copy would have brought back
    // "alpha".
    EXPECT_EQ(readRegularFile(v.target + "/a.txt", 100), "ALPHA");
    // An unchanged inode shows that the link was kept, not deleted and made again with the same
    // text.
    EXPECT_EQ(statNoFollow(v.target + "/Photos/link")->inode, linkBefore);
}

// Each entry stands in the way differently: a folder where a file belongs, a file where a folder
// belongs, a cut-off temporary, an outdated file and a link in place of a folder.
TEST(TreeCopier, ReplacesWhatIsInTheWayAndClearsLeftovers) {
    Volumes v;
    v.tree.writeFile("source/was-folder", "now a file");
    v.tree.writeFile("source/was-file/inside", "in");
    v.tree.writeFile("source/a/b", "b");
    v.tree.writeFile("source/newer", "new");
    v.tree.writeFile("target/was-folder/deep/x", "old");
    v.tree.writeFile("target/was-file", "old");
    v.tree.writeFile("target/.BC.T_0123", "cut off");
    // This folder exists only on the target, so the copy doesn't pass through it. Both the folder
    // and the file with the leftover's prefix must survive.
    v.tree.writeFile("target/was-file.keep/.BC.T_9", "kept: not the folder being copied");
    // Five bytes against the source's three: the sizes differ, so the quick test can't mistake it
    // for a finished copy.
    v.tree.writeFile("target/newer", "older");
    // A link from an earlier pass where the source has a folder must not lead the copy out.
    const std::string outside = v.tree.makeDir("outside");
    v.tree.symlink(outside, "target/a");

    v.copier().copyVolume();
    EXPECT_EQ(listing(v.target),
              (std::map<std::string, std::string>{{"/was-folder", "file:now a file"},
                                                  {"/was-file", "folder"},
                                                  {"/was-file/inside", "file:in"},
                                                  {"/was-file.keep", "folder"},
                                                  {"/was-file.keep/.BC.T_9", "file:kept: not the folder being copied"},
                                                  {"/a", "folder"},
                                                  {"/a/b", "file:b"},
                                                  {"/newer", "file:new"}}));
    // If the copier had followed the old link, b would have landed here.
    EXPECT_TRUE(entryNames(*DirectoryHandle::open(outside)).empty());
}

// An immutable file can't be replaced, and an immutable folder doesn't let its entries be
// replaced, so the copier has to clear both flags before it can put the new file in place.
TEST(TreeCopier, ReplacesAnImmutableTargetEntry) {
    if (::geteuid() != 0) GTEST_SKIP() << "immutable flags need root";
    Volumes v;
    v.tree.writeFile("source/dir/f", "new");
    v.tree.writeFile("target/dir/f", "older");
    ASSERT_TRUE(test::setImmutable(v.target + "/dir/f", true));
    ASSERT_TRUE(test::setImmutable(v.target + "/dir", true));
    v.copier().copyVolume();
    EXPECT_EQ(readRegularFile(v.target + "/dir/f", 100), "new");
    // The source folder has no such flag, so the target folder must not get its old one back after
    // the copy.
    EXPECT_FALSE(statNoFollow(v.target + "/dir")->flags & FileFlag::userImmutable);
}

// The copier is given the inode each moved original had. While the file at that path still has
// this inode it is the original; any other inode means that a new file was saved under the old
// name, and copying stops.
TEST(TreeCopier, RefusesAFileSavedAgainWhereAnOriginalMoved) {
    Volumes v;
    v.tree.writeFile("source/a.txt", "a");
    const std::uint64_t inode = statNoFollow(v.source + "/a.txt")->inode;
    const std::string text =
        "/a.txt was saved again after its original moved to the new section. Move it off the disk, then carry on";
    // Both ways into the copier need the check: the walk over the whole volume and the list of
    // named files.
    for (const bool files : {false, true}) {
        auto copy = [&](std::uint64_t movedInode) {
            TreeCopier copier = v.copier({{"/a.txt", movedInode}});
            if (files) copier.copyFiles({"/a.txt"});
            else copier.copyVolume();
        };
        EXPECT_EQ(growErrorOf([&] { copy(inode); }), "") << files;
        // One more than the real inode stands in for a file that was saved anew, without depending
        // on which inode the file system would hand out.
        EXPECT_EQ(growErrorOf([&] { copy(inode + 1); }), text) << files;
    }
}

TEST(TreeCopier, CopyFilesMakesFoldersAndReportsFailures) {
    Volumes v;
    v.tree.writeFile("source/x/y/z.txt", "zz");
    v.tree.writeFile("source/full.bin", "data");
    TreeCopier copier = v.copier();
    copier.copyFiles({"/x/y/z.txt"});
    EXPECT_EQ(readRegularFile(v.target + "/x/y/z.txt", 100), "zz");
    // Only the two bytes of "zz" count: full.bin lies on the source too, but it wasn't asked for.
    EXPECT_EQ(copier.done, 2);

    const struct {
        const char* name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing", "/nope", "Couldn’t read /nope"},
        {"climbing out", "/../source/full.bin", "Couldn’t read /../source/full.bin"},
        {"through a link", "/up/full.bin", "Couldn’t read /up/full.bin"},
        {"no room", "/full.bin", "Couldn’t copy /full.bin: No space left on device"},
    };
    // Points back at the source itself, so /up/full.bin would reach a real file if links were
    // followed. The path with ".." would reach the same file, so both cases fail because of the
    // route and not because the file is missing.
    v.tree.symlink(v.source, "source/up");
    FaultFs faults;
    faults.fail(fault::Operation::write, v.target + "/full.bin", ENOSPC);
    for (const auto& c : cases) {
        EXPECT_EQ(growErrorOf([&] { v.copier().copyFiles({c.path}); }), c.error) << c.name;
        // Holds for the failed write as well: a file that was cut off must not remain under its
        // final name, where a later pass could find it.
        EXPECT_FALSE(pathExistsNoFollow(v.target + "/full.bin")) << c.name;
    }
}

TEST(TreeCopier, StopsBeforeTheNextEntry) {
    Volumes v;
    v.tree.writeFile("source/a", "a");
    v.tree.writeFile("source/b", "b");
    // The first report comes as soon as the first file is done, so cancelling inside it falls
    // between a and b. The expected listing relies on a being visited first.
    TreeCopier copier(v.source, v.target, 2, {}, v.cancellation, [&](const ConversionProgress&) {
        v.cancellation->cancel();
    });
    EXPECT_EQ(growErrorOf([&] { copier.copyVolume(); }), "Cancelled. Nothing was written");
    EXPECT_EQ(listing(v.target), (std::map<std::string, std::string>{{"/a", "file:a"}}));
}

TEST(TreeCopier, AFolderSwappedForALinkAfterListingIsNotEntered) {
    Volumes v;
    v.tree.writeFile("source/sub/f", "f");
    const std::string outside = v.tree.writeFile("outside/secret", "s");
    FaultFs faults;
    // Runs just before the folder is opened, when the listing of its parent has already called it
    // a folder. This is the gap in which a swap could lead the copy elsewhere.
    faults.before(fault::Operation::open, v.source + "/sub", [&] {
        test::removeTree(v.source + "/sub");
        ASSERT_EQ(::symlink(v.tree.path("outside").c_str(), (v.source + "/sub").c_str()), 0);
    });
    EXPECT_EQ(growErrorOf([&] { v.copier().copyVolume(); }),
              "Dravik can’t read the folder /sub: Not a directory. Nothing more was deleted. Make it readable, then "
              "carry on");
    EXPECT_FALSE(pathExistsNoFollow(v.target + "/sub/secret"));
}

TEST(TreeCopier, LeavesAMountInsideTheSourceAlone) {
    Volumes v;
    v.tree.writeFile("source/plain", "p");
    const std::string point = v.tree.makeDir("source/mnt");
    // The body answers with a number: 3 when the file on the mount couldn't be made, 4 when the
    // plain file wasn't copied, 5 when the mount point appeared on the target, and 0 when all is
    // well.
    const int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        FILE* f = std::fopen((point + "/inside").c_str(), "w");
        if (!f) return 3;
        std::fclose(f);
        v.copier().copyVolume();
        if (!pathExistsNoFollow(v.target + "/plain")) return 4;
        // Not even an empty folder may be made for the mount point.
        if (pathExistsNoFollow(v.target + "/mnt")) return 5;
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

TEST(TreeCopier, ReportsProgressAtMostTwiceASecondWithTimeLeftOnceTheRateIsKnown) {
    Volumes v;
    v.tree.makeSparseFile("source/big", 150'000'000);
    v.tree.writeFile("source/s1", "1");
    v.tree.writeFile("source/s2", "2");
    // Time stands still until the test advances it, so the first file takes no time at all, no
    // rate can be worked out, and the first report has no time left.
    ManualClock clock;
    TreeCopier copier = v.copier({}, 300'000'000, clock);
    copier.copyFiles({"/big"});
    ASSERT_EQ(v.reports.size(), 1u);  // at once
    EXPECT_EQ(v.reports[0].step, ConversionStep::copy);
    EXPECT_DOUBLE_EQ(*v.reports[0].fraction, 0.5);
    EXPECT_EQ(v.reports[0].detail, "150 MB of 300 MB");

    // Less than half a second after the first report, so this file is counted but not reported.
    clock.advance(0.4);
    copier.copyFiles({"/s1"});
    EXPECT_EQ(v.reports.size(), 1u);

    clock.advance(10.0);
    copier.copyFiles({"/s2"});
    ASSERT_EQ(v.reports.size(), 2u);
    const double elapsed = 10.4;
    // Bytes still to copy divided by the rate so far: 149,999,998 bytes at about 14.4 MB a second,
    // or roughly 10.4 seconds. The two small files are in the sum because one copier keeps its
    // count across calls.
    const auto left = remainingLabel((300'000'000.0 - 150'000'002.0) / (150'000'002.0 / elapsed));
    ASSERT_TRUE(left);
    EXPECT_EQ(v.reports[1].detail, "150 MB of 300 MB · " + *left);

    // A total of 0 caps the fraction at 1.
    Volumes empty;
    empty.tree.writeFile("source/one", "1");
    TreeCopier zero = empty.copier({}, 0, clock);
    zero.copyVolume();
    EXPECT_DOUBLE_EQ(*empty.reports.at(0).fraction, 1.0);
    EXPECT_EQ(empty.reports.at(0).detail, "Zero KB of Zero KB");
}

}  // namespace
}  // namespace dravik

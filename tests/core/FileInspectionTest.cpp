/*
 * Measures temporary trees on the real file system and compares sizes, item counts, dates and hard
 * link bookkeeping with what stat reports. A hard linked file adds its bytes to the allocated size
 * once all its names have been found; until then it is carried as an open link, which lets partial
 * tallies be merged. The split walk has to give the same result as the single walk, and several
 * tests run both. FaultFs stands between the code and the disk where a test needs errors, altered
 * status or a hook at a given path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <random>
#include <stop_token>

#include "ChildProcess.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "core/FileInspection.h"
#include "core/FileSizeTally.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

using FileInspection::PackageContents;

using test::FaultFs;
using test::TempTree;

// Dereferences the status unchecked, so the path must exist; a link is measured itself, not its
// target.
std::int64_t allocated(const std::string& path) { return statNoFollow(path)->allocatedSize; }
FileSystemIdentity identity(const std::string& path) {
    auto s = statNoFollow(path);
    return {s->device, s->inode};
}

// Runs the call and returns the error number of a PosixError, or 0 when nothing was thrown.
// Exceptions of other types pass through and fail the test.
template <class F>
int errnoOf(F&& f) {
    try {
        f();
    } catch (const PosixError& e) {
        return e.errorNumber();
    }
    return 0;
}

TEST(FileInspection, MeasuresFilesFoldersAndOtherItems) {
    TempTree tree;
    tree.makeDir("empty");
    // The half second shows that fractions of a modification date are kept.
    tree.setModified("empty", 1'600'000'000.5);
    FileMetrics empty = FileInspection::metrics(tree.path("empty"));
    EXPECT_EQ(empty.allocatedSize, 0);
    EXPECT_EQ(empty.itemCount, 0);
    EXPECT_EQ(empty.everyNameSize, 0);
    EXPECT_EQ(empty.newestModificationDate, Date::since1970(1'600'000'000.5));
    EXPECT_FALSE(empty.linkedFiles);
    // Folder dates are recorded when a required device is passed, which this call leaves out.
    EXPECT_FALSE(empty.folderDates);
    EXPECT_EQ(empty.identity, identity(tree.path("empty")));

    const auto file = tree.makeAllocatedFile("f.bin", 40960);
    FileMetrics one = FileInspection::metrics(file);
    EXPECT_EQ(one.allocatedSize, allocated(file));
    EXPECT_GE(one.allocatedSize, 40960);
    EXPECT_EQ(one.itemCount, 1);
    EXPECT_EQ(one.everyNameSize, one.allocatedSize);

    // Sparse files count what they occupy, not their length.
    const auto sparse = tree.makeSparseFile("sparse", 1 << 30);
    // The file is 1 GiB long with nothing written to it; the 1 MiB bound leaves room for what the
    // file system itself may allocate.
    EXPECT_LT(FileInspection::metrics(sparse).allocatedSize, 1 << 20);

    const auto fifo = tree.makeFifo("pipe");
    FileMetrics other = FileInspection::metrics(fifo);
    EXPECT_EQ(other.allocatedSize, 0);
    EXPECT_EQ(other.itemCount, 0);
    // A pipe has no size under any name, so the field stays empty, unlike the 0 of an empty
    // folder. Its modification date is still reported.
    EXPECT_FALSE(other.everyNameSize);
    EXPECT_TRUE(other.newestModificationDate);

    // Without a block count from the file system, the logical size stands in.
    const auto unknown = tree.writeFile("unknown", std::string(3000, 'x'));
    FaultFs faults;
    faults.changeStatus(unknown, [](FileStatus& s) {
        s.allocatedSizeKnown = false;
        s.allocatedSize = 0;
    });
    EXPECT_EQ(FileInspection::metrics(unknown).allocatedSize, 3000);

    // The one file lies inside an application package, so the count is 1 when packages are
    // measured and 0 when they are skipped.
    tree.writeFile("pkg/Big.app/Contents/MacOS/Big", "binary");
    EXPECT_EQ(FileInspection::metrics(tree.path("pkg")).itemCount, 1);
    EXPECT_EQ(FileInspection::metrics(tree.path("pkg"), PackageContents::skipped).itemCount, 0);
}

TEST(FileInspection, CountsAHardLinkedFileOnceAndOnlyWhenAllItsNamesAreInside) {
    TempTree tree;
    const auto a = tree.makeAllocatedFile("item/a", 16384);
    tree.hardLink("item/a", "item/sub/b");
    const std::int64_t size = allocated(a);

    // Measured by itself, a file with two names frees nothing.
    FileMetrics alone = FileInspection::metrics(a);
    // Removing one of two names leaves the data reachable through the other, so the allocated size
    // is 0 while everyNameSize still reports the bytes.
    EXPECT_EQ(alone.allocatedSize, 0);
    EXPECT_EQ(alone.itemCount, 1);
    EXPECT_EQ(alone.everyNameSize, size);

    FileMetrics both = FileInspection::metrics(tree.path("item"));
    EXPECT_EQ(both.allocatedSize, size);
    // everyNameSize adds the bytes once per name, so two names give twice the size; allocatedSize
    // counts the inode once.
    EXPECT_EQ(both.everyNameSize, 2 * size);
    EXPECT_EQ(both.itemCount, 2);
    // Both names were found, so no link is left open.
    EXPECT_FALSE(both.linkedFiles);

    FileMetrics half = FileInspection::metrics(tree.path("item/sub"));
    EXPECT_EQ(half.allocatedSize, 0);
    EXPECT_EQ(half.everyNameSize, size);
    ASSERT_TRUE(half.linkedFiles);
    // The file's bytes, its two links in all, and the one name found inside this folder. The entry
    // is kept so that a tally higher up can add the missing name.
    EXPECT_EQ(half.linkedFiles->at(identity(a)), (LinkedFile{size, 2, 1}));

    // Split over two subfolders, the two halves meet in the top tally.
    tree.makeAllocatedFile("split/one/x", 8192);
    tree.hardLink("split/one/x", "split/two/y");
    // The last argument is the depth to which the walk is split; one and two are measured apart,
    // and each alone sees one name of the pair.
    FileMetrics split = FileInspection::splitMetrics(tree.path("split"), 3);
    EXPECT_EQ(split.allocatedSize, allocated(tree.path("split/one/x")));
    EXPECT_FALSE(split.linkedFiles);
    EXPECT_EQ(split, FileInspection::metrics(tree.path("split")));
}

TEST(FileInspection, TallyMergesPiecesAndCountsUnreadableLinkedNamesAtOnce) {
    FileSizeTally tally;
    tally.add(100, 2, std::string("/nonexistent/for/sure"));  // identity unreadable: counted at once
    EXPECT_EQ(tally.plainBytes, 100);
    FileMetrics part;
    part.allocatedSize = 10;
    // The first entry is a 50 byte file with three links, two of them seen so far, so it is still
    // open after the merge.
    part.linkedFiles = LinkedFiles{{FileSystemIdentity{1, 2}, LinkedFile{50, 3, 2}},
                                   {FileSystemIdentity{1, 3}, LinkedFile{70, 2, 2}}};
    tally.add(part);
    EXPECT_EQ(tally.everyNameSize, 110);  // no everyNameSize: the part's allocated size stands in
    EXPECT_EQ(tally.total(), 110);
    tally.add(50, 3, std::optional<FileSystemIdentity>(FileSystemIdentity{1, 2}));
    // The third name completes the 50 byte file, and its bytes join the total: 110 + 50 = 160.
    EXPECT_EQ(tally.total(), 160);
    EXPECT_FALSE(tally.openLinks());
}

TEST(FileInspection, PassesOverLinksInsideAndRefusesALinkAsTheItem) {
    TempTree tree;
    tree.makeAllocatedFile("huge/blob", 1 << 20);
    tree.writeFile("item/small", "x");
    // Following this link would add the megabyte in huge, which lies outside the item.
    tree.symlink(tree.path("huge"), "item/to-huge");
    tree.setModified("item/small", 1'500'000'000);
    // Set after the entries were created, because creating them changes the folder's own
    // modification date.
    tree.setModified("item", 1'500'000'000);
    // Later than the other two dates, so it would show up as the newest if the link's own date
    // were counted.
    tree.setModified("item/to-huge", 1'700'000'000);

    FileMetrics m = FileInspection::metrics(tree.path("item"));
    EXPECT_EQ(m.allocatedSize, allocated(tree.path("item/small")));
    EXPECT_EQ(m.itemCount, 1);
    EXPECT_EQ(m.newestModificationDate, Date::since1970(1'500'000'000));
    EXPECT_EQ(FileInspection::splitMetrics(tree.path("item"), 2), m);

    // The unary plus turns each lambda into a plain function pointer; the two then share one type
    // and fit in one initializer list.
    for (auto measure : {+[](const std::string& p) { FileInspection::metrics(p); },
                         +[](const std::string& p) { FileInspection::splitMetrics(p, 3); }}) {
        try {
            measure(tree.path("item/to-huge/"));  // a trailing "/" must not lead through the link
            ADD_FAILURE() << "a link was measured";
        } catch (const TessikError& e) {
            EXPECT_EQ(e.kind(), TessikError::Kind::unsafePath);
        }
    }
    // A missing item is reported as a system error, not as an unsafe path.
    EXPECT_EQ(errnoOf([&] { FileInspection::metrics(tree.path("missing")); }), ENOENT);
}

TEST(FileInspection, AnUnreadablePartFailsTheWholeMeasurementAfterTheWalk) {
    TempTree tree;
    tree.writeFile("item/a/b/c/file", "x");
    tree.writeFile("item/z/file", "x");
    FaultFs faults;
    // Two faults in separate branches; which one is met first depends on the order in which the
    // folder lists its entries, so the check below accepts either.
    faults.fail(FaultFs::Operation::open, tree.path("item/a/b/c"), EACCES);
    faults.fail(FaultFs::Operation::stat, tree.path("item/z/file"), EIO);
    try {
        FileInspection::metrics(tree.path("item"));
        ADD_FAILURE() << "a partial result was returned";
    } catch (const PosixError& e) {
        // The first error met wins; the walk still visited the rest.
        EXPECT_TRUE((e.errorNumber() == EACCES && e.path() == tree.path("item/a/b/c")) ||
                    (e.errorNumber() == EIO && e.path() == tree.path("item/z/file")))
            << e.what();
    }
    // The log holds a line for each operation and path. Finding this one shows that z was still
    // visited, also when the fault under a came first.
    bool sawZ = false;
    for (const auto& line : faults.log()) sawZ |= line == "stat " + tree.path("item/z/file");
    EXPECT_TRUE(sawZ);
    // errnoOf gives 0 when nothing is thrown, so a nonzero value means the split walk failed as
    // well, whichever fault it reports.
    EXPECT_NE(errnoOf([&] { FileInspection::splitMetrics(tree.path("item"), 3); }), 0);
    EXPECT_NE(errnoOf([&] { FileInspection::splitMetrics(tree.path("item"), 1); }), 0);
}

TEST(FileInspection, RequiredDeviceRecordsFolderDatesAndStopsAtAnotherDevice) {
    TempTree tree;
    tree.writeFile("item/sub/file", "x");
    tree.makeDir("item/sub/deeper");
    tree.setModified("item/sub", 1'400'000'000);
    // Taken from the tree's root, so the whole item lies on the required device.
    const std::uint64_t device = statNoFollow(tree.root())->device;

    FileMetrics measured = FileInspection::metrics(tree.path("item"), PackageContents::measured, device);
    ASSERT_TRUE(measured.folderDates);
    // The item itself, sub and deeper; the dates are keyed by full path.
    EXPECT_EQ(measured.folderDates->size(), 3u);
    EXPECT_EQ(measured.folderDates->at(tree.path("item/sub")), Date::since1970(1'400'000'000));
    EXPECT_TRUE(FileInspection::foldersUnchanged(measured));
    // Measured without a device, so there are no recorded dates to compare, and the result counts
    // as unchanged.
    EXPECT_TRUE(FileInspection::foldersUnchanged(FileInspection::metrics(tree.path("item"))));
    std::stop_source stopped;
    stopped.request_stop();
    // A stop gives false instead of an exception: unfinished checking must not pass for unchanged,
    // even though the folders still match here.
    EXPECT_FALSE(FileInspection::foldersUnchanged(measured, stopped.get_token()));

    // A new entry changes the modification date of sub, and that is what the comparison notices.
    tree.writeFile("item/sub/added", "y");
    EXPECT_FALSE(FileInspection::foldersUnchanged(measured));

    FileMetrics again = FileInspection::metrics(tree.path("item"), PackageContents::measured, device);
    // The folder moves out of the item, and a link to it takes its old place. A check that
    // followed the link would still find the same folder.
    ASSERT_EQ(::rename(tree.path("item/sub/deeper").c_str(), tree.path("moved").c_str()), 0);
    tree.symlink(tree.path("moved"), "item/sub/deeper");
    // Puts back the date that the rename and the new link changed, so the date of sub cannot give
    // the swap away.
    tree.setModified("item/sub", again.folderDates->at(tree.path("item/sub")).timeIntervalSince1970());
    EXPECT_FALSE(FileInspection::foldersUnchanged(again));

    FaultFs faults;
    // Makes sub look like the root of another volume without a real mount.
    faults.overrideDevice(tree.path("item/sub"), device + 1);
    try {
        FileInspection::metrics(tree.path("item"), PackageContents::measured, device);
        ADD_FAILURE() << "another device was measured";
    } catch (const TessikError& e) {
        EXPECT_EQ(e, TessikError::unavailable("This item contains another mounted volume, so Dravik left it alone."));
    }
    // The device override is still in force here; without a required device the walk crosses it.
    EXPECT_NO_THROW(FileInspection::metrics(tree.path("item")));  // no device, no test
}

TEST(FileInspection, StopsAtARealMountInsideWhenADeviceIsRequired) {
    TempTree tree;
    tree.writeFile("item/mnt/.keep", "");
    const std::string item = tree.path("item");
    const std::uint64_t device = statNoFollow(item)->device;
    // The mount is made in a child process, so the test process keeps its own mount namespace.
    pid_t child = test::forkWhenQuiet();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on all its paths, which runs no destructors, so the temporary
    // tree stays for the parent to remove.
    if (child == 0) {
        // Exit code 77 tells the parent that the system refused a step, and the test is then
        // skipped instead of failed.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        // Makes all mounts private in the new namespace; otherwise a shared mount could pass the
        // tmpfs on to the parent's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        if (::mount("tmpfs", (item + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(77);
        // Stays 1 unless the measurement throws the expected kind, so a walk that wrongly succeeds
        // fails the test.
        int code = 1;
        try {
            FileInspection::metrics(item, PackageContents::measured, device);
        } catch (const TessikError& e) {
            if (e.kind() == TessikError::Kind::unavailable) code = 0;
        } catch (...) {
        }
        try {
            FileInspection::metrics(item);  // without a device the walk goes on
        } catch (...) {
            // Overrides the result of the first check, so a failure here is reported even when
            // that one succeeded.
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mount namespaces are not allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileInspection, CancellationIsCheckedBeforeEachEntry) {
    TempTree tree;
    for (int i = 0; i < 20; ++i) tree.writeFile("item/d" + std::to_string(i) + "/f", "x");
    std::stop_source stop;
    // The stop is requested before either walk begins, so both must throw without returning a
    // result.
    stop.request_stop();
    EXPECT_THROW(FileInspection::metrics(tree.path("item"), PackageContents::measured, std::nullopt, stop.get_token()),
                 CancellationError);
    EXPECT_THROW(FileInspection::splitMetrics(tree.path("item"), 3, stop.get_token()), CancellationError);

    // Stopped in the middle of a split walk: every job ends, and the call
    // reports the cancellation rather than a partial result.
    std::stop_source midway;
    FaultFs faults;
    // The hook runs as the walk reaches one file among the twenty folders, when jobs of the split
    // walk may already be under way.
    faults.before(FaultFs::Operation::stat, tree.path("item/d7/f"), [&] { midway.request_stop(); });
    EXPECT_THROW(FileInspection::splitMetrics(tree.path("item"), 1, midway.get_token()), CancellationError);
}

TEST(FileInspection, QuickStampsChangeWithModeAndStatusTime) {
    TempTree tree;
    const auto file = tree.writeFile("f", "content");
    FileSystemQuickStamp first = FileInspection::quickStamp(file);
    EXPECT_EQ(first, FileInspection::quickStamp(file));
    EXPECT_EQ(first.identity, identity(file));
    // The length of "content".
    EXPECT_EQ(first.size, 7);
    // 0170000 masks the file type bits of the mode, and 0100000 is the type of a regular file.
    EXPECT_EQ(first.mode & 0170000, 0100000);  // a regular file
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    FileSystemQuickStamp second = FileInspection::quickStamp(file);
    // The content is untouched; chmod alone updates the status change time, so the stamps differ
    // even if the permission bits were 0600 before.
    EXPECT_NE(first, second);
    EXPECT_EQ(second.mode & 07777, 0600);
    // Equal stamps must hash alike, or a lookup in a hashed container would miss them.
    EXPECT_EQ(std::hash<FileSystemQuickStamp>()(second), std::hash<FileSystemQuickStamp>()(FileInspection::quickStamp(file)));
    EXPECT_EQ(errnoOf([&] { FileInspection::quickStamp(tree.path("gone")); }), ENOENT);
}

TEST(FileInspection, SplitWalkEqualsOneWalkOnGeneratedTreesWithLinksAcrossFolders) {
    // Fixed seeds give the same sequence of random numbers on each run, so a failure can be
    // repeated from the seed in its message.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        TempTree tree;
        std::mt19937 random(seed);
        std::vector<std::string> folders{"root"};
        std::vector<std::string> files;
        tree.makeDir("root");
        tree.makeDir("outside");
        for (int i = 0; i < 60; ++i) {
            // Picks among all folders made so far, so later ones can nest deeper.
            const std::string parent = folders[random() % folders.size()];
            if (random() % 3 == 0) {
                folders.push_back(parent + "/d" + std::to_string(i));
                tree.makeDir(folders.back());
            } else {
                files.push_back(parent + "/f" + std::to_string(i));
                // Between one and five times 4096 bytes, that is 4096 to 20480.
                tree.makeAllocatedFile(files.back(), 4096 * static_cast<std::int64_t>(1 + random() % 5));
            }
        }
        int outsideLinks = 0;
        for (int i = 0; i < 25 && !files.empty(); ++i) {
            const std::string& target = files[random() % files.size()];
            if (random() % 5 == 0) {
                // A name outside the root keeps the file's link count above the names found
                // inside, so its bytes must not be counted and its link stays open.
                tree.hardLink(target, "outside/l" + std::to_string(i));
                ++outsideLinks;
            } else {
                tree.hardLink(target, folders[random() % folders.size()] + "/l" + std::to_string(i));
            }
        }
        // If the walk followed this link, it would find the outside names and close files that
        // should stay open.
        tree.symlink(tree.path("outside"), "root/link-out");

        // The oracle: each inode's bytes once, when its names inside reach its link count.
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::int64_t, std::pair<std::uint64_t, std::uint64_t>>>
            inodes;  // identity → (bytes, (names inside, links))
        std::int64_t expected = 0;
        // Collects candidate paths inside the root: the files plus, below, each link name in each
        // folder. Names under outside are left out on purpose, since the walk must not find them
        // either.
        std::vector<std::string> names = files;
        for (int i = 0; i < 25; ++i)
            for (const auto& d : folders) names.push_back(d + "/l" + std::to_string(i));
        for (const auto& name : names) {
            auto s = statNoFollow(tree.path(name));
            // Many of the combined names were never created; those have no status and are skipped.
            if (!s) continue;
            auto& entry = inodes[{s->device, s->inode}];
            entry.first = s->allocatedSize;
            // One more name found inside for this inode; bytes and link count are the same
            // whichever name is read.
            entry.second.first += 1;
            entry.second.second = s->linkCount;
        }
        for (const auto& [key, value] : inodes)
            if (value.second.first >= value.second.second) expected += value.first;

        FileMetrics whole = FileInspection::metrics(tree.path("root"));
        EXPECT_EQ(whole.allocatedSize, expected) << "seed " << seed;
        // Open links are reported exactly when at least one link was made outside.
        EXPECT_EQ(whole.linkedFiles.has_value(), outsideLinks > 0) << "seed " << seed;
        // Depth 0 and depths beyond the folders' nesting are included: where the walk is split
        // must not change any field of the result.
        for (int depth : {0, 1, 2, 3, 5})
            EXPECT_EQ(FileInspection::splitMetrics(tree.path("root"), depth), whole) << "seed " << seed << " depth " << depth;
    }
}

}  // namespace
}  // namespace dravik

#include <gtest/gtest.h>

#include <cerrno>

#include "FaultFs.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "devtools/TreeSize.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::TempTree;

std::int64_t allocated(const TempTree& t, std::string_view relative) {
    return statNoFollow(t.path(relative))->allocatedSize;
}

FileSystemIdentity identity(const TempTree& t, std::string_view relative) {
    auto s = statNoFollow(t.path(relative));
    return {s->device, s->inode};
}

// root/ a (64 KiB) · sub/ b (16 KiB) and a second name of a · link → a · locked/ c
struct Sample {
    TempTree t;
    Sample() {
        t.makeAllocatedFile("root/a", 65536);
        t.makeAllocatedFile("root/sub/b", 16384);
        t.hardLink("root/a", "root/sub/a-again");
        t.symlink("a", "root/link");
        t.makeAllocatedFile("root/locked/c", 8192);
    }
    std::int64_t folders() const {
        return allocated(t, "root") + allocated(t, "root/sub") + allocated(t, "root/locked");
    }
    std::int64_t everything() const {
        return folders() + allocated(t, "root/a") + allocated(t, "root/sub/b") + allocated(t, "root/link") +
               allocated(t, "root/locked/c");
    }
};

TEST(TreeSize, CountsAllocatedBytesWithHardLinksOnceAndLinksUnfollowed) {
    Sample s;
    TreeSize::IdentitySet seen;
    EXPECT_EQ(TreeSize::measure(s.t.path("root"), seen), (TreeSize::Measured{s.everything(), 5}));
    // The same set again: the linked file is already counted.
    EXPECT_EQ(TreeSize::measure(s.t.path("root/sub"), seen).bytes,
              allocated(s.t, "root/sub") + allocated(s.t, "root/sub/b"));
    // A file or a link measured on its own counts as one file.
    TreeSize::IdentitySet fresh;
    EXPECT_EQ(TreeSize::measure(s.t.path("root/link"), fresh), (TreeSize::Measured{allocated(s.t, "root/link"), 1}));
    EXPECT_EQ(TreeSize::measure(s.t.path("missing"), fresh), (TreeSize::Measured{}));
}

TEST(TreeSize, UnreadableFoldersAndOtherDevicesCountNothing) {
    Sample s;
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, s.t.path("root/locked"), EACCES);
    faults.overrideDevice(s.t.path("root/sub"), 4242);
    TreeSize::IdentitySet seen;
    EXPECT_EQ(TreeSize::measure(s.t.path("root"), seen),
              (TreeSize::Measured{allocated(s.t, "root") + allocated(s.t, "root/a") + allocated(s.t, "root/link"), 2}));
    faults.fail(test::FaultFs::Operation::list, s.t.path("root"), EIO);
    EXPECT_EQ(TreeSize::measure(s.t.path("root"), seen), (TreeSize::Measured{}));
}

TEST(TreeSize, AStopRequestEndsTheWalkWithWhatWasCounted) {
    Sample s;
    std::stop_source stop;
    stop.request_stop();
    TreeSize::IdentitySet seen;
    EXPECT_EQ(TreeSize::measure(s.t.path("root"), seen, stop.get_token()), (TreeSize::Measured{}));
}

TEST(TreeSize, MeasureBothCountsAgainstOwnAndAllAndRecordsLinkedFiles) {
    Sample s;
    test::ManualClock clock;
    TreeSize::Sightings seen;
    std::unordered_map<FileSystemIdentity, LinkedFile> linked;
    auto first = TreeSize::measureBoth(s.t.path("root/sub"), 1, seen, linked, clock.now() + 60, clock);
    const auto sub = allocated(s.t, "root/sub") + allocated(s.t, "root/sub/b") + allocated(s.t, "root/a");
    EXPECT_EQ(first, (TreeSize::MeasuredBoth{sub, sub, 2, 2}));

    // A second walk shares the sightings: the file linked from both counts
    // once among all of them, and the nested folder's entries are its own too.
    auto second = TreeSize::measureBoth(s.t.path("root"), 2, seen, linked, clock.now() + 60, clock);
    EXPECT_EQ(second.ownBytes, s.everything());
    EXPECT_EQ(second.files, 4);  // a and a-again are one file
    EXPECT_EQ(second.newBytes, s.everything() - sub);
    EXPECT_EQ(second.newFiles, 2);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked.at(identity(s.t, "root/a")), (LinkedFile{allocated(s.t, "root/a"), 2, 3}));
}

TEST(TreeSize, MeasureBothStopsAtThe4096thEntryOnceTheDeadlineHasPassed) {
    TempTree t;
    t.makeDir("many");
    for (int i = 0; i < 9999; ++i) t.writeFile("many/f" + std::to_string(i), "");
    test::ManualClock clock;
    TreeSize::Sightings seen;
    std::unordered_map<FileSystemIdentity, LinkedFile> linked;
    auto cut = TreeSize::measureBoth(t.path("many"), 1, seen, linked, clock.now() - 1, clock);
    EXPECT_EQ(seen.size(), 4095u);  // the folder and 4,094 files
    EXPECT_EQ(cut.files, 4094);
    EXPECT_EQ(cut.ownBytes, allocated(t, "many"));  // empty files have no blocks

    TreeSize::Sightings fresh;
    auto whole = TreeSize::measureBoth(t.path("many"), 1, fresh, linked, clock.now() + 1, clock);
    EXPECT_EQ(whole.files, 9999);
}

TEST(TreeSize, MeasureBothGivesTheSameOverSeveralThreadsAsOverOne) {
    // Enough folders that the walk is shared out, with names of one file in
    // folders walked apart, links, a folder that cannot be opened, one that
    // cannot be listed and one on another device.
    TempTree t;
    for (int f = 0; f < 24; ++f) {
        const std::string folder = "root/d" + std::to_string(f);
        for (int i = 0; i < 20; ++i) t.makeAllocatedFile(folder + "/deep/f" + std::to_string(i), 4096 * (i % 3 + 1));
        t.makeAllocatedFile(folder + "/own", 8192);
        if (f > 0) t.hardLink("root/d0/own", folder + "/d0-own");
        t.hardLink(folder + "/own", folder + "/deep/own-again");
        t.symlink("../d0", folder + "/to-d0");
    }
    t.hardLink("root/d0/deep/f1", "outside");  // a name the walks never meet
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, t.path("root/d3/deep"), EACCES);
    faults.fail(test::FaultFs::Operation::list, t.path("root/d5"), EIO);
    faults.overrideDevice(t.path("root/d7"), 4242);

    struct Outcome {
        TreeSize::MeasuredBoth nested, whole;
        std::size_t sightings = 0;
        LinkedFiles linked;
    };
    auto measure = [&](unsigned threads) {
        test::ManualClock clock;
        TreeSize::Sightings seen;
        Outcome out;
        out.nested = TreeSize::measureBoth(t.path("root/d1"), 1, seen, out.linked, clock.now() + 60, clock, threads);
        out.whole = TreeSize::measureBoth(t.path("root"), 2, seen, out.linked, clock.now() + 60, clock, threads);
        out.sightings = seen.size();
        return out;
    };
    const Outcome one = measure(1);
    // Of 22 folders (d5 and d7 left out): the files of 21 deep folders (not
    // d3's), each folder's own file once over its names, and its link.
    EXPECT_EQ(one.whole.files, 21 * 20 + 22 + 22);
    for (unsigned threads : {2U, 4U, 8U}) {
        SCOPED_TRACE(threads);
        const Outcome many = measure(threads);
        EXPECT_EQ(many.nested, one.nested);
        EXPECT_EQ(many.whole, one.whole);
        EXPECT_EQ(many.sightings, one.sightings);
        EXPECT_EQ(many.linked, one.linked);
    }
}

TEST(TreeSize, MeasureBothOverSeveralThreadsStopsEveryWalkerAtTheDeadline) {
    TempTree t;
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < 400; ++i) t.writeFile("many/d" + std::to_string(f) + "/f" + std::to_string(i), "");
    test::ManualClock clock;
    TreeSize::Sightings seen;
    LinkedFiles linked;
    // The walker that reads the 4,096th entry stops them all (the others
    // may each read a few more before they see it), far short of the whole.
    auto cut = TreeSize::measureBoth(t.path("many"), 1, seen, linked, clock.now() - 1, clock, 4);
    EXPECT_LT(cut.files, 8000);
}

}  // namespace
}  // namespace dravik

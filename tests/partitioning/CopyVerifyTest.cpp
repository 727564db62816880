// Comparing a whole copy with its source, and the fingerprint that tells
// whether the source changed since.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "FaultFs.h"
#include "GrowErrorText.h"
#include "ManualClock.h"
#include "SimulatedConversion.h"
#include "TempTree.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;

// A source tree and the copy TreeCopier makes of it, built on disk anew for each instance so that
// a test can damage either side freely. Members initialise in the order written, so tree has to
// stay above source and target, which create their folders through it.
struct Copy {
    TempTree tree;
    std::string source = tree.makeDir("source");
    std::string target = tree.makeDir("target");
    ConversionCancellation cancellation;

    Copy() {
        tree.writeFile("source/a.txt", "alpha");
        // 5 << 20 is 5,242,880 bytes, so a difference near the end of this file shows up only if
        // the comparison reads on past its first block.
        tree.writeFile("source/Photos/b.jpg", std::string(5 << 20, 'b'));  // more than one read
        tree.symlink("../a.txt", "source/Photos/link");
        tree.writeFile("source/.Trashes/t", "left out");
        // The copier gets a cancellation of its own; the member is used only by comparisons and
        // fingerprints, so a test can cancel those after the copy is complete.
        TreeCopier(source, target, 0, {}, ConversionCancellation::make(), {}).copyVolume();
    }

    CopyComparison compare(std::int64_t total = 100) const {
        return FormatConversion::compare(source, target, total, cancellation, {});
    }
    // The paths of the mismatch compare throws; empty when it throws none.
    std::vector<std::string> mismatches() const {
        // Only CopyMismatch is turned into a list. Any other exception passes through and fails
        // the test, so a listing error can't pass for matching trees.
        try {
            compare();
        } catch (const CopyMismatch& mismatch) {
            return mismatch.paths();
        }
        return {};
    }
};

void setXattr(const std::string& path, const char* name, const std::string& value) {
    // The l variant sets the attribute on a link itself rather than on what it points to, and
    // flags of 0 create or replace. A failed ASSERT leaves only this helper; the calling test
    // carries on.
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path;
}

TEST(CopyVerify, IdenticalTreesMatchAndGiveTheSourcesFingerprint) {
    Copy c;
    const CopyComparison result = c.compare();
    EXPECT_EQ(result.lostTags, 0);
    // The root itself isn't counted, and neither are .Trashes and the file in it, which the copy
    // leaves out.
    EXPECT_EQ(result.fingerprint.entries, 4);  // a.txt, Photos, b.jpg, link
    EXPECT_EQ(result.fingerprint, FormatConversion::fingerprint(c.source, c.cancellation));

    // One nanosecond more on one file's modification time changes it.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 2}};
    // Pins the modification time to a known value, 2 ns past a whole second, so that the next
    // change differs by exactly 1 ns. UTIME_OMIT leaves the access time alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, (c.source + "/a.txt").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const auto before = FormatConversion::fingerprint(c.source, c.cancellation);
    const timespec later[2] = {{0, UTIME_OMIT}, {1'600'000'000, 3}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c.source + "/a.txt").c_str(), later, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_NE(FormatConversion::fingerprint(c.source, c.cancellation), before);
}

TEST(CopyVerify, NamesEveryDifferenceAtTheEnd) {
    const struct {
        const char* name;
        std::function<void(Copy&)> change;
        // Paths start at the volume's root, with a leading slash. The list is empty for the extra
        // file: something that exists only on the target is not a mismatch.
        std::vector<std::string> expected;
    } cases[] = {
        {"a file deleted from the target", [](Copy& c) { ::unlink((c.target + "/a.txt").c_str()); }, {"/a.txt"}},
        {"an extra file on the target", [](Copy& c) { c.tree.writeFile("target/extra", "x"); }, {}},
        {"a file changed in its last byte",
         [](Copy& c) { c.tree.writeFile("target/Photos/b.jpg", std::string((5 << 20) - 1, 'b') + "X"); },
         {"/Photos/b.jpg"}},
        {"a copy one byte longer", [](Copy& c) { c.tree.writeFile("target/a.txt", "alpha!"); }, {"/a.txt"}},
        {"a folder where the target has a file",
         [](Copy& c) {
             // The folder has to go before a file can take its name. Only /Photos is expected
             // then, not the items that were inside it.
             test::removeTree(c.target + "/Photos");
             c.tree.writeFile("target/Photos", "file");
         },
         {"/Photos"}},
        {"a link with other text",
         [](Copy& c) {
             ::unlink((c.target + "/Photos/link").c_str());
             // The old link is unlinked first because a symlink can't be created over an existing
             // name. The texts compared are "../a.txt" and "/".
             c.tree.symlink("/", "target/Photos/link");
         },
         {"/Photos/link"}},
        {"two differences",
         [](Copy& c) {
             ::unlink((c.target + "/a.txt").c_str());
             c.tree.writeFile("target/Photos/b.jpg", "short");
         },
         {"/a.txt", "/Photos/b.jpg"}},
    };
    for (const auto& test : cases) {
        // A fresh copy for each row keeps one row's damage out of the next.
        Copy c;
        test.change(c);
        auto found = c.mismatches();
        // Both lists are sorted, so the order in which the comparison finds differences doesn't
        // matter here.
        std::sort(found.begin(), found.end());
        auto expected = test.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << test.name;
    }
    // One path gives "it" and several give "them"; just the first path is named, however many
    // there are.
    EXPECT_EQ(CopyMismatch({"/a"}).description(),
              "1 item changed or didn’t copy correctly, such as /a. Nothing was removed. Carry on to copy it again");
    EXPECT_EQ(CopyMismatch({"/a", "/b", "/c"}).description(),
              "3 items changed or didn’t copy correctly, such as /a. Nothing was removed. Carry on to copy them again");
}

TEST(CopyVerify, CountsLostAttributesButNotStampedOnes) {
    Copy c;
    // Set on the source only, yet it doesn't count as lost: this is the stamped attribute of the
    // test's name.
    setXattr(c.source + "/a.txt", "user.com.apple.provenance", "p");
    EXPECT_EQ(c.compare().lostTags, 0);
    setXattr(c.source + "/Photos/b.jpg", "user.tag", "red");
    setXattr(c.source + "/Photos", "user.tag", "blue");
    // Same name and same length, but another value, so the values themselves must be compared.
    setXattr(c.target + "/Photos", "user.tag", "bluE");
    // One for b.jpg, whose tag is absent from the target, and one for Photos, whose value differs.
    // Lost attributes are counted and don't raise a CopyMismatch.
    EXPECT_EQ(c.compare().lostTags, 2);
    EXPECT_TRUE(FormatConversion::lostAttributes(c.source + "/Photos", c.target + "/Photos"));
    EXPECT_FALSE(FormatConversion::lostAttributes(c.source + "/a.txt", c.target + "/a.txt"));
    EXPECT_EQ(FormatConversion::attributes(c.source + "/Photos/b.jpg"),
              (std::map<std::string, std::string>{{"user.tag", "red"}}));
}

TEST(CopyVerify, ListingFailuresAndStopsEndTheComparison) {
    Copy c;
    {
        FaultFs faults;
        // EACCES is where the "Permission denied" in the expected sentence comes from. The
        // sentence names the folder relative to the source, not by its full path.
        faults.fail(fault::Operation::list, c.source + "/Photos", EACCES);
        EXPECT_EQ(test::growErrorOf([&] { c.compare(); }),
                  "Dravik can’t read the folder /Photos: Permission denied. Nothing more was deleted. Make it "
                  "readable, then carry on");
    }
    // Cancelled before either call starts, so both must look at the flag themselves instead of
    // finishing the walk.
    c.cancellation.cancel();
    EXPECT_EQ(test::growErrorOf([&] { c.compare(); }), "Cancelled. Nothing was written");
    EXPECT_EQ(test::growErrorOf([&] { FormatConversion::fingerprint(c.source, c.cancellation); }),
              "Cancelled. Nothing was written");
}

TEST(CopyVerify, ReportsComparedBytesAgainstTheTotal) {
    Copy c;
    test::ManualClock clock;
    std::vector<ConversionProgress> reports;
    // A total of 0 is less than the bytes compared, so the fraction can't be a plain division:
    // infinity or NaN would fail the check below.
    FormatConversion::compare(c.source, c.target, 0, c.cancellation,
                              [&](const ConversionProgress& p) { reports.push_back(p); }, clock);
    ASSERT_EQ(reports.size(), 1u);  // the clock never moves: only the first entry reports
    EXPECT_EQ(reports[0].step, ConversionStep::verify);
    EXPECT_LE(*reports[0].fraction, 1.0);
}

TEST(CopyVerify, VerifyFindsAndMountsBothPartitionsOfTheJob) {
    test::SimulatedConversion sim;
    constexpr std::int64_t kGiB = 1'073'741'824;
    const std::string disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
    ConversionJob job;
    job.sourceUUID = sim.tool.addPartition(
        disk, {.offset = 20480, .size = 40 * kGiB, .format = PartitionFormat::hfs, .name = "Photos"});
    // The target starts where the source ends, at 20480 + 40 GiB, and is not mounted, so verify
    // has to mount it before it can compare.
    job.targetUUID = sim.tool.addPartition(
        disk, {.offset = 20480 + 40 * kGiB, .size = 40 * kGiB, .name = "Converting", .mounted = false});
    job.originalName = "Photos";
    job.sourceFormat = PartitionFormat::hfs;
    for (const auto& uuid : {job.sourceUUID, *job.targetUUID}) {
        // Files are written through the volume's backing folder, which works for the unmounted
        // target too.
        const std::string folder = sim.tool.folderOf(uuid);
        ASSERT_EQ(::mkdir((folder + "/d").c_str(), 0755), 0);
        FILE* f = std::fopen((folder + "/d/f").c_str(), "w");
        std::fputs("same", f);
        std::fclose(f);
    }
    ConversionCancellation cancellation;
    const CopyComparison result = FormatConversion::verify(sim.operations, job, cancellation, {});
    // The folder d and the file d/f.
    EXPECT_EQ(result.fingerprint.entries, 2);
    EXPECT_EQ(sim.tool.mountOf(job.sourceUUID), test::SimulatedDiskTool::Volume::Mount::readOnly);
    // Reading the source again through its mount point must give the fingerprint that verify
    // returned.
    EXPECT_EQ(result.fingerprint, FormatConversion::fingerprint(sim.tool.mountPointOf(job.sourceUUID), cancellation));
}

}  // namespace
}  // namespace dravik

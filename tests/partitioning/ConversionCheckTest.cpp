// The pre-flight check of a conversion over real folders: what refuses it,
// what it warns of, and the sizes it plans with.
#include <gtest/gtest.h>

#include <functional>

#include "FaultFs.h"
#include "GrowErrorText.h"
#include "SimulatedConversion.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::growErrorOf;
using test::SimulatedConversion;

// 1024 × 1024 × 1024 bytes.
constexpr std::int64_t kGiB = 1'073'741'824;

// A conversion from APFS to exFAT that passes the check as it stands, so a test changes just the
// fields it is about. The member order matters: volume is created inside sim's tree, so sim must
// be built first.
struct Planned {
    SimulatedConversion sim;
    std::string volume = sim.tree.makeDir("volume");
    DiskSegment segment;
    DiskLayout disk;
    NewPartitionFormat format = NewPartitionFormat::exfat;
    std::optional<SizeLimits> limits = SizeLimits{5 * kGiB, 100 * kGiB};
    ConversionCancellation cancellation;

    Planned() {
        segment.id = "disk9s2";
        segment.offset = 200'000'000;
        segment.size = 100 * kGiB;
        segment.format = PartitionFormat::apfs;
        segment.name = "Photos";
        segment.mountPoint = volume;
        segment.used = 10 * kGiB;
        segment.formatDetail = "APFS";
        disk.id = "disk9";
        disk.isGPT = true;
        // The layout holds a copy of the segment. A test that changes segment later leaves this
        // copy as it was, and has to assign the list again where the layout must agree.
        disk.segments = {segment};
    }
    // Reads the fields at the time of the call, so changes made after construction count.
    ConversionCheck run() {
        return FormatConversion::check(sim.operations, segment, disk, format, limits, cancellation);
    }
};

std::vector<std::string> only(std::string text) { return {std::move(text)}; }

// Every case starts from a fresh passing plan, changes it in setUp and lists the exact problems in
// the order they are reported. An empty list means that the conversion is allowed.
TEST(ConversionCheck, RefusalsStopTheCheck) {
    const struct {
        const char* name;
        std::function<void(Planned&)> setUp;
        std::vector<std::string> problems;
    } cases[] = {
        {"already exFAT", [](Planned& p) { p.segment.format = PartitionFormat::exfat; }, only("It’s already exFAT.")},
        {"FAT source", [](Planned& p) { p.segment.format = PartitionFormat::fat; },
         only("Converting FAT32 partitions isn’t available yet.")},
        {"to FAT32", [](Planned& p) { p.format = NewPartitionFormat::fat32; },
         only("Converting to FAT32 isn’t available yet.")},
        {"internal disk", [](Planned& p) { p.disk.isInternal = true; }, only("Dravik only converts external disks.")},
        {"startup disk", [](Planned& p) { p.disk.containsStartup = true; }, only("Dravik only converts external disks.")},
        {"no GUID map", [](Planned& p) { p.disk.isGPT = false; }, only("Dravik only converts external disks.")},
        {"not journaled",
         [](Planned& p) {
             p.segment.format = PartitionFormat::hfs;
             // This detail text is what separates this case from the next one: without
             // "(Journaled)" the change to APFS is refused, with it there is no problem.
             p.segment.formatDetail = "Mac OS Extended";
             p.format = NewPartitionFormat::apfs;
         },
         only("Only journaled Mac OS Extended converts to APFS in place. Run First Aid, or erase it instead.")},
        {"journaled in place", [](Planned& p) {
             p.segment.format = PartitionFormat::hfs;
             p.segment.formatDetail = "Mac OS Extended (Journaled)";
             p.format = NewPartitionFormat::apfs;
         }, {}},
        {"can't mount",
         [](Planned& p) { p.segment.mountPoint.reset(); },
         only("The system couldn’t open it. Run First Aid on the Partitioning page, then try again.")},
        {"nothing in front of an exFAT source",
         [](Planned& p) {
             p.segment.format = PartitionFormat::exfat;
             p.format = NewPartitionFormat::apfs;
             // Free space is listed in front of the source but doesn't count as a partition, so
             // the new one would have nothing to follow.
             p.disk.segments = {DiskSegment::freeSpace(0, 200'000'000), p.segment};
         },
         only("This disk has no partition in front of Photos for the new one to follow. Erase the disk instead.")},
        {"backups and volumes",
         [](Planned& p) {
             // Three findings at once. The backup flag gives the first message, the two volumes
             // the second, and the backup folder on the volume gives the first message again, so
             // the same text is expected twice.
             p.segment.holdsBackup = true;
             p.segment.apfsVolumes = {"Photos", "Other"};
             p.sim.tree.makeDir("volume/Backups.backupdb");
         },
         {"It holds Time Machine backups, which need a Mac format.", "It holds 2 volumes. Dravik converts disks with one.",
          "It holds Time Machine backups, which need a Mac format."}},
    };
    for (const auto& c : cases) {
        Planned p;
        // Gives a scan something to count: one file of 4 bytes. Zero counts in a refused case
        // therefore show that the check ended before the scan.
        p.sim.tree.writeFile("volume/file", "1234");
        c.setUp(p);
        const ConversionCheck result = p.run();
        EXPECT_EQ(result.problems, c.problems) << c.name;
        // The backup case is left out because its check goes on into the scan, which is where the
        // folder is found. The allowed journaled case has no problems and is left out by the first
        // condition.
        if (!c.problems.empty() && c.problems.front() != "It holds Time Machine backups, which need a Mac format.") {
            EXPECT_EQ(result.fileCount, 0) << c.name;
            EXPECT_EQ(result.totalBytes, 0) << c.name;
        }
    }

    // This machine's support refuses every Mac-format pair at the method step alone.
    SimulatedConversion linux;
    const FormatConversion::Operations operations(ConversionServices(
        linux.tool, linux.reader, linux.resizing, linux.tool.volumeSpaceReading(), Clock::system(),
        linux.tree.makeDir("sys2"), ConversionSupport::thisMachine()));
    Planned p;
    // The internal disk would be a reason to refuse too. That its message is absent shows that the
    // machine's support is decided first and ends the check.
    p.disk.isInternal = true;
    const ConversionCheck refused = FormatConversion::check(operations, p.segment, p.disk, p.format, {}, p.cancellation);
    // Comparing the whole struct also requires the counts, sizes and warnings to keep their
    // defaults.
    EXPECT_EQ(refused, ConversionCheck{.problems = only("Converting to or from Mac formats isn’t available on Linux.")});
}

// The same files are scanned in each case, so the differences in the result come from the target
// format and the source's case sensitivity alone.
TEST(ConversionCheck, ScansEveryFolderForWhatExFATCantHold) {
    const struct {
        const char* name;
        NewPartitionFormat format;
        // The check goes by this flag, not by the folder: A and a are both written in every case,
        // yet the pair is reported only when the volume is said to be case-sensitive and the
        // target is exFAT.
        bool caseSensitive;
        std::vector<std::string> problems;
        std::vector<std::string> windowsNames;
    } cases[] = {
        {"exFAT, case-sensitive", NewPartitionFormat::exfat, true,
         only("1 names differ only in capital letters, which exFAT can’t tell apart. Rename one of each, such as /A "
              "and a."),
         {"/what?", "/deep/end."}},
        {"exFAT, case-insensitive", NewPartitionFormat::exfat, false, {}, {"/what?", "/deep/end."}},
        {"from exFAT to APFS", NewPartitionFormat::apfs, true, {}, {}},
    };
    for (const auto& c : cases) {
        Planned p;
        p.format = c.format;
        p.segment.isCaseSensitive = c.caseSensitive;
        // An exFAT source needs a partition in front of it, so an EFI section goes first. The list
        // is built after the source's format is changed, which keeps the copy in the layout in
        // step with p.segment.
        if (c.format == NewPartitionFormat::apfs) {
            p.segment.format = PartitionFormat::exfat;
            DiskSegment efi;
            efi.id = "disk9s1";
            efi.size = 200'000'000;
            efi.format = PartitionFormat::efi;
            p.disk.segments = {efi, p.segment};
        }
        p.sim.tree.writeFile("volume/A", "1");
        p.sim.tree.writeFile("volume/a", "22");
        p.sim.tree.writeFile("volume/what?", "333");
        p.sim.tree.writeFile("volume/deep/end.", "4444");
        // A system folder is skipped only at the top of the volume. The one inside deep is an
        // ordinary folder, so its file counts: A, a, what?, end. and counted make 5 files and 15
        // bytes.
        p.sim.tree.writeFile("volume/.Trashes/skipped", "xxxxx");
        p.sim.tree.writeFile("volume/deep/.Trashes/counted", "55555");
        ConversionCheck result = p.run();
        // Sorted on both sides because the order in which a folder lists its entries isn't fixed.
        std::sort(result.windowsNames.begin(), result.windowsNames.end());
        auto expected = c.windowsNames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(result.problems, c.problems) << c.name;
        EXPECT_EQ(result.windowsNames, expected) << c.name;
        EXPECT_EQ(result.fileCount, 5) << c.name;
        EXPECT_EQ(result.totalBytes, 1 + 2 + 3 + 4 + 5) << c.name;
    }
}

TEST(ConversionCheck, CountsUnreadableItemsAndHardLinks) {
    Planned p;
    p.sim.tree.writeFile("volume/ok", "1");
    const std::string locked = p.sim.tree.writeFile("volume/locked", "2");
    // The byte 0xFF never occurs in valid UTF-8, so this file counts as an item that can't be read
    // although its permissions are fine. The escape ends at the n, which is no hex digit.
    p.sim.tree.writeFile("volume/bad\xFFname", "3");
    p.sim.tree.hardLink("volume/ok", "volume/ok2");
    FaultFs faults;
    // Makes the file fail with a permission error without changing its mode, so the test doesn't
    // depend on the user that runs it.
    faults.fail(fault::Operation::other, locked, EACCES);
    const ConversionCheck result = p.run();
    ASSERT_EQ(result.problems.size(), 1u);
    // Two items: the locked file and the badly named one. Which is met first depends on the
    // folder's order, so the example in the middle of the sentence isn't compared.
    EXPECT_TRUE(result.problems[0].starts_with("Dravik can’t read 2 items, such as /"));
    EXPECT_TRUE(result.problems[0].ends_with(". Fix their permissions, then try again."));
    // Both names of the one linked file are counted, since each becomes a file of its own.
    EXPECT_EQ(result.warnings, only("2 hard-linked files will become separate copies."));
}

TEST(ConversionCheck, PlansTheSizes) {
    // 120 GiB used with limits from 120 GiB: the used margin decides.
    Planned big;
    big.segment.size = 400 * kGiB;
    big.segment.used = 128'849'018'880;
    big.limits = SizeLimits{128'849'018'880, 400 * kGiB};
    big.sim.tree.writeFile("volume/one", "1");
    const ConversionCheck planned = big.run();
    // The used 122,880 MiB plus 2% is 125,337.6 MiB, which rounds up to 125,338 MiB, or
    // 131,426,418,688 bytes. A margin of lower / 200 would give only 120.6 GiB, so the larger one
    // is taken.
    EXPECT_EQ(planned.shrinkTo, 131'426'418'688);
    // What is left after the shrunk source and a reserve of 136 MiB: 409,600 − 125,338 − 136 =
    // 284,126 MiB.
    EXPECT_EQ(planned.targetBytes, 400 * kGiB - 131'426'418'688 - 142'606'336);
    // Over 32,000,000,000 bytes: 128 KiB units, one for the top folder and one for the 1-byte file.
    EXPECT_EQ(planned.neededBytes, 2 * 131'072);
    EXPECT_TRUE(planned.problems.empty());
    EXPECT_FALSE(planned.inRounds);

    // A lower bound of 300 GiB takes a margin of lower / 200.
    Planned bounded;
    bounded.segment.size = 400 * kGiB;
    bounded.segment.used = kGiB;
    bounded.limits = SizeLimits{322'122'547'200, 400 * kGiB};
    // 300 GiB / 200 is 1.5 GiB, so the source shrinks to 301.5 GiB. With 1 GiB used, the margin on
    // the used space stays far below that.
    EXPECT_EQ(bounded.run().shrinkTo, 322'122'547'200 + 1'610'612'736);
}

TEST(ConversionCheck, CopiesInRoundsOnlyWhenTheLargestFileFitsInFreeSpace) {
    // An 8 GiB partition shrunk to 2 GiB: a target of about 5.9 GiB, with room for about 5.3 GiB of files.
    const auto plan = [](std::int64_t used, std::int64_t largest) {
        Planned p;
        p.segment.size = 8 * kGiB;
        p.segment.used = used;
        p.limits = SizeLimits{kGiB, 8 * kGiB};
        // A sparse file reports its full length but takes up almost no room, so gigabytes can be
        // planned with on a small test disk. The used size is set by hand above and needn't match
        // it.
        p.sim.tree.makeSparseFile("volume/large", largest);
        return p.run();
    };
    // Room for the target (8 GiB − 2 GiB − 136 MiB) but not for the files: rounds.
    const ConversionCheck rounds = plan(kGiB, 5 * kGiB + kGiB / 2);
    EXPECT_TRUE(rounds.inRounds);
    EXPECT_TRUE(rounds.problems.empty());
    ASSERT_EQ(rounds.warnings.size(), 1u);
    EXPECT_TRUE(rounds.warnings[0].starts_with("It’s more than half full, so it converts in rounds"));
    // The largest file + 1 GiB doesn't fit in the source's free space: refused.
    const ConversionCheck refused = plan(kGiB, 6 * kGiB + kGiB / 2);
    EXPECT_FALSE(refused.inRounds);
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_TRUE(refused.problems[0].starts_with("Needs "));
    EXPECT_TRUE(refused.problems[0].ends_with(" more free space. Move some files off Photos first."));
}

TEST(ConversionCheck, RefusesWhenAPartitionNamedConvertingIsWhereTheTargetGoes) {
    Planned p;
    const std::string disk = p.sim.tool.addDisk("Backup Drive", 200 * kGiB);
    const std::string source = p.sim.tool.addPartition(
        disk, {.offset = 200'020'480, .size = 100 * kGiB, .format = PartitionFormat::apfs, .name = "Photos"});
    // Starts at the exact byte where the source ends, which is where the new partition would go.
    p.sim.tool.addPartition(disk, {.offset = 200'020'480 + 100 * kGiB,
                                   .size = 50 * kGiB,
                                   .format = PartitionFormat::exfat,
                                   .name = "Converting"});
    // Points the plan at the simulated partitions. The layout in p.disk still lists just Photos,
    // so the refusal has to come from what the tool reports and not from that list.
    p.segment.id = p.sim.tool.deviceOf(source);
    p.disk.id = p.sim.tool.diskOf(source);
    EXPECT_EQ(p.run().problems, only("A section named Converting is already on this disk. Rename it first."));
}

TEST(ConversionCheck, AStopDuringTheScanFailsTheCheck) {
    Planned p;
    p.sim.tree.writeFile("volume/a/b/c", "x");
    FaultFs faults;
    // The stop arrives while the scan is under way, just before it lists the folder a. The path
    // must match the one the scan uses, or the hook doesn't fire.
    faults.before(fault::Operation::list, p.volume + "/a", [&] { p.cancellation.cancel(); });
    // A stop is thrown as an error, so a half-finished scan can't be taken for a verdict.
    EXPECT_EQ(growErrorOf([&] { p.run(); }), "Cancelled. Nothing was written");
}

}  // namespace
}  // namespace dravik

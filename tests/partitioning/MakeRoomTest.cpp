// Making room for the target partition on a simulated disk: shrinking a
// Mac-format source with the target made in the same command, freeing the
// front of an exFAT source and adding the target there, each safe to run
// again after a stop anywhere; and the total a Mac OS Extended shrink moves.
#include <gtest/gtest.h>

#include <filesystem>

#include "../exfatgrow/GptImages.h"
#include "FakeDiskAuthorizer.h"
#include "GrowErrorText.h"
#include "HfsImages.h"
#include "SimulatedConversion.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using test::FakeDiskAuthorizer;
using test::growErrorOf;
using test::SimulatedConversion;
using test::SimulatedCrash;
using Args = std::vector<std::string>;

// Binary units, because the sizes in the expected diskutil arguments are exact byte counts: 30 *
// kGiB is the 32212254720 of the resize commands and 20 * kGiB the 21474836480 of the front
// shrink.
constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;
constexpr std::int64_t kEFIStart = 20480;
constexpr std::int64_t kEFISize = 200 * kMiB;

// One simulated disk with the job that works on it, built afresh for each case so that calls,
// reports and requests don't mix. `sim` has to stay declared before `authorizer`, whose folder is
// made inside `sim.tree` while the members are initialised. Disk images belong in that "images"
// folder under the disk's name; a test that writes none leaves the authorizer with no bytes to
// open.
struct Room {
    SimulatedConversion sim;
    FakeDiskAuthorizer authorizer{sim.tree.makeDir("images")};
    std::string disk;
    std::string source;
    ConversionJob job;
    // Progress of both ways of making room, in order. It is never cleared, so a second run on the
    // same Room adds to the first one's reports.
    std::vector<ConversionProgress> reports;

    // A 100 GiB disk: EFI, then a 60 GiB source `gap` bytes after it.
    Room(PartitionFormat format, std::optional<NewPartitionFormat> target, std::int64_t shrinkTo,
         std::int64_t gap = 0) {
        // With no gap the source starts at 20480 + 200 MiB and ends 60 GiB later, leaving just
        // under 40 GiB free behind it. A gap moves the source back and puts free space between EFI
        // and source, the state a front shrink leaves behind.
        disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
        sim.tool.addPartition(disk, {.offset = kEFIStart, .size = kEFISize, .format = PartitionFormat::efi});
        source = sim.tool.addPartition(
            disk, {.offset = kEFIStart + kEFISize + gap, .size = 60 * kGiB, .format = format, .name = "Photos"});
        job.sourceUUID = source;
        job.sourceFormat = format;
        job.originalName = "Photos";
        job.shrinkTo = shrinkTo;
        job.targetFormat = target;
    }
    // Each run gets a new cancellation that is never triggered, so a run ends only by success, an
    // error or a simulated crash.
    std::string makeRoom() {
        return sim.operations.makeRoom(job, authorizer, std::make_shared<ConversionCancellation>(),
                                       [this](const ConversionProgress& p) { reports.push_back(p); });
    }
    std::string makeRoomInFront() {
        return sim.operations.makeRoomInFront(job, authorizer, sim.tree.makeDir("snapshots"),
                                              [this](const ConversionProgress& p) { reports.push_back(p); });
    }
    // Matches only the first argument, so "apfs" finds a container listing as well as a container
    // resize. Tests that must tell the two apart look at the argument count instead.
    std::vector<Args> verbs(const std::vector<std::string>& names) const {
        std::vector<Args> found;
        for (const Args& arguments : sim.tool.arguments())
            if (std::find(names.begin(), names.end(), arguments.front()) != names.end()) found.push_back(arguments);
        return found;
    }
    // The verbs that alter or check the disk, in call order; plain lookups stay out, so an empty
    // result means the run only looked. "apfs" is left out too, so this suits the exFAT runs and
    // not an APFS source's resize.
    std::vector<Args> changes() const {
        return verbs({"resizeVolume", "addPartition", "unmountDisk", "mountDisk", "verifyVolume"});
    }
};

TEST(MakeRoom, shrinksTheSourceAndMakesTheExFATTargetInOneCommand) {
    struct Case {
        const char* name;
        PartitionFormat format;
        Args arguments;  // with P for the partition
    };
    // The two formats need different verbs, and only resizeVolume takes a partition count, the
    // "1", before the new partition's format, name and size. Both forms come to seven arguments,
    // which is how the resize is picked out below.
    const Case cases[] = {
        {"APFS", PartitionFormat::apfs,
         {"apfs", "resizeContainer", "P", "32212254720B", "ExFAT", "Converting", "0"}},
        {"Mac OS Extended", PartitionFormat::hfs,
         {"resizeVolume", "P", "32212254720B", "1", "ExFAT", "Converting", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room room(c.format, std::nullopt, 30 * kGiB);
        // Read before the run and put in place of "P", since the device is only known once the
        // disk has been simulated.
        const std::string partition = room.sim.tool.deviceOf(room.source);
        const std::string target = room.makeRoom();

        const auto made = room.sim.tool.partition(target);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->format, PartitionFormat::exfat);
        EXPECT_EQ(made->volumes.front().name, "Converting");
        // The target starts exactly where the shrunk source now ends: source start plus 30 GiB,
        // with no gap between them.
        EXPECT_EQ(made->offset, kEFIStart + kEFISize + 30 * kGiB);
        EXPECT_EQ(room.sim.tool.partition(room.source)->size, 30 * kGiB);

        Args expected = c.arguments;
        std::replace(expected.begin(), expected.end(), std::string("P"), partition);
        // Collected by length rather than by verb, so that an APFS listing isn't taken for a
        // resize. Comparing with a list of one also proves that the resize ran once.
        std::vector<Args> resizes;
        for (const Args& arguments : room.sim.tool.arguments())
            if (arguments.size() == 7) resizes.push_back(arguments);
        EXPECT_EQ(resizes, std::vector<Args>{expected});
        for (const ConversionProgress& report : room.reports) {
            EXPECT_EQ(report.step, ConversionStep::makeRoom);
            EXPECT_EQ(report.fraction, std::nullopt) << "no total to move here";
        }

        // Run again: the target is found and nothing changes.
        room.sim.tool.clearCalls();
        // The same identifier must come back: a rerun recognises the target by what is on the
        // disk, not by anything kept from the first run.
        EXPECT_EQ(room.makeRoom(), target);
        EXPECT_TRUE(room.verbs({"resizeVolume", "apfs"}).size() <= 1) << "at most the APFS listing";
        // An APFS resize would also start with "apfs" and slip through the count above, so the
        // seven-argument form is ruled out separately.
        for (const Args& arguments : room.sim.tool.arguments()) EXPECT_NE(arguments.size(), 7u);
    }
}

// The crash comes after the disk has changed but before makeRoom can return the target, so the
// caller never learns its identifier. The second run has to find the finished target on the disk.
TEST(MakeRoom, aStopAfterTheResizeIsCarriedOnWithoutResizingAgain) {
    Room room(PartitionFormat::hfs, std::nullopt, 30 * kGiB);
    // list, (bytesToMove's info), list, the resize: crash once it is applied.
    std::size_t resizeCall = 0;
    {
        // A twin Room runs to the end first, to learn which call is the resize. This keeps the
        // test right if lookups are added or dropped before it.
        Room probe(PartitionFormat::hfs, std::nullopt, 30 * kGiB);
        probe.makeRoom();
        const auto all = probe.sim.tool.arguments();
        // Calls are counted from 1 while the search gives an index from 0, hence the + 1: a resize
        // at index 3 is call 4.
        resizeCall = static_cast<std::size_t>(
            std::find_if(all.begin(), all.end(), [](const Args& a) { return a.front() == "resizeVolume"; }) -
            all.begin() + 1);
    }
    room.sim.tool.crashAfterCall(resizeCall);
    EXPECT_THROW(room.makeRoom(), SimulatedCrash);
    // Taken after the crash, so it already holds the 30 GiB source and the new target. An equal
    // table after the second run means nothing was resized or added twice.
    const auto table = room.sim.tool.table(room.source);

    const std::string target = room.makeRoom();
    EXPECT_EQ(room.sim.tool.partition(target)->volumes.front().name, "Converting");
    EXPECT_EQ(room.sim.tool.table(room.source), table) << "the disk is not changed again";
}

TEST(MakeRoom, failures) {
    {
        SCOPED_TRACE("diskutil ends well but no target shows up");
        Room room(PartitionFormat::apfs, std::nullopt, 30 * kGiB);
        // The command reports exit code 0 but leaves the simulated disk as it was. Success
        // therefore can't be taken from the exit code; the target has to be found on the disk
        // afterwards.
        room.sim.tool.failNext({"apfs", "resizeContainer"}, 0, "Finished APFS operation\n");
        EXPECT_EQ(growErrorOf([&] { room.makeRoom(); }), "The system made room but the new exFAT section didn’t show up");
    }
    {
        SCOPED_TRACE("diskutil fails: its own words");
        Room room(PartitionFormat::hfs, std::nullopt, 30 * kGiB);
        // The expected text is diskutil's whole output with its line break turned into a space and
        // the final one dropped, so that it reads as one line.
        room.sim.tool.failNext({"resizeVolume", room.sim.tool.deviceOf(room.source), "32212254720B"}, 1,
                               "Started\nError: -69519: The target disk is too small\n");
        EXPECT_EQ(growErrorOf([&] { room.makeRoom(); }), "Started Error: -69519: The target disk is too small");
        // A refused resize must leave the source at its full size, so that the job can be tried
        // again.
        EXPECT_EQ(room.sim.tool.partition(room.source)->size, 60 * kGiB);
    }
    {
        SCOPED_TRACE("unplugged");
        Room room(PartitionFormat::hfs, std::nullopt, 30 * kGiB);
        room.sim.tool.unplug(room.disk);
        EXPECT_EQ(growErrorOf([&] { room.makeRoom(); }), "The disk isn’t connected. Connect it to carry on");
    }
    {
        SCOPED_TRACE("unplugged once the source was found: nothing resized");
        Room room(PartitionFormat::apfs, std::nullopt, 30 * kGiB);
        // The first call still sees the disk and finds the source; it is gone for the next one.
        // makeRoom must notice this before the resize and give the same text as for a disk missing
        // from the start.
        room.sim.tool.unplugAfterCall(1, room.disk);
        EXPECT_EQ(growErrorOf([&] { room.makeRoom(); }), "The disk isn’t connected. Connect it to carry on");
        for (const Args& arguments : room.sim.tool.arguments()) EXPECT_NE(arguments.size(), 7u);
        EXPECT_EQ(room.sim.tool.partition(room.source)->size, 60 * kGiB);
    }
}

// A fraction needs the moving stage, both numbers and a total above zero; otherwise there is none.
// 250 of 1000 gives 0.25, while 5000 of 1000 would be 5 and is held at 0.99, because more can be
// written than the total foretold and the step isn't over until diskutil ends. A total of 0 gives
// no fraction instead of a division by zero.
TEST(MakeRoom, fractionIsWrittenOverTotalHeldAt99Percent) {
    using S = DiskutilStage;
    const std::uint64_t total = 1000;
    struct Case {
        S stage;
        std::optional<std::uint64_t> written, total;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {S::moving, 250, total, 0.25},          {S::moving, 990, total, 0.99},
        {S::moving, 5000, total, 0.99},         {S::moving, 0, total, 0.0},
        {S::checking, 250, total, std::nullopt}, {S::moving, std::nullopt, total, std::nullopt},
        {S::moving, 250, std::nullopt, std::nullopt}, {S::moving, 250, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatConversion::Operations::roomFraction(c.stage, c.written, c.total), c.expected);
}

TEST(MakeRoom, bytesToMoveCountsTheBlocksInUsePastTheNewEnd) {
    Room room(PartitionFormat::hfs, std::nullopt, 30 * kGiB);
    // Located before the image is written, because the image must carry the name of the whole
    // disk.
    const auto located = room.sim.operations.locate(room.source);
    // The image stands for the whole disk, so the volume has to lie at the partition's own offset
    // in it, not at byte 0.
    const std::int64_t offset = room.sim.tool.partition(room.source)->offset;
    // Blocks 0 to 15 in use, then 40 to 47: from byte 32 × 4096 on, 8 blocks.
    test::HfsVolume volume{.offset = static_cast<std::uint64_t>(offset),
                           .totalBlocks = 64,
                           .extents = {{2, 1}},
                           .bitmap = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00}};
    test::makeHfsImage(room.sim.tree, volume, "images/" + located.disk);

    // One bit stands for one block of 4096 bytes. The new end, 32 × 4096 = 131072, falls on bitmap
    // byte 4; from there only byte 5 is 0xFF, which is blocks 40 to 47, so 8 × 4096 = 32768 bytes
    // must move. Blocks 0 to 15 lie before the new end and don't count.
    EXPECT_EQ(room.sim.operations.bytesToMove(located, 32 * 4096, room.authorizer), 8u * 4096);
    // Working out the total takes one read-only opening of the whole disk, so it can't change the
    // source.
    EXPECT_EQ(room.authorizer.requests(),
              (std::vector<FakeDiskAuthorizer::Request>{{"openReadOnly", "/dev/" + located.disk}}));

    // Every failure gives nothing.
    EXPECT_EQ(room.sim.operations.bytesToMove({"disk99s2", "disk99"}, 32 * 4096, room.authorizer), std::nullopt);
    room.authorizer.setBehaviour(FakeDiskAuthorizer::Behaviour::refuses);
    EXPECT_EQ(room.sim.operations.bytesToMove(located, 32 * 4096, room.authorizer), std::nullopt);
    room.authorizer.setBehaviour(FakeDiskAuthorizer::Behaviour::allows);
    std::filesystem::remove(room.sim.tree.path("images/" + located.disk));
    // An image of 4096 zero bytes opens well but ends long before the volume's offset, so this
    // failure comes from reading and not from opening.
    room.sim.tree.writeFile("images/" + located.disk, std::string(4096, '\0'));
    EXPECT_EQ(room.sim.operations.bytesToMove(located, 32 * 4096, room.authorizer), std::nullopt);
}

TEST(MakeRoom, inFrontShrinksTheExFATSourceThenAddsTheTarget) {
    Room room(PartitionFormat::exfat, NewPartitionFormat::apfs, 20 * kGiB);
    // Two reports from the resizer, as bytes moved and total. The first has a total of 0, before
    // the amount is known.
    room.sim.resizing.reportMoved({{0, 0}, {1'000'000'000, 4'000'000'000}});
    const std::string device = room.sim.tool.deviceOf(room.source);

    const std::string target = room.makeRoomInFront();
    const auto made = room.sim.tool.partition(target);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->format, PartitionFormat::apfs);
    // The target begins where EFI ends and fills the space up to the source's new start. The
    // source keeps its old end, so 20 GiB less in front leaves it 40 GiB.
    EXPECT_EQ(made->offset, kEFIStart + kEFISize);
    EXPECT_EQ(made->offset + made->size, room.sim.tool.partition(room.source)->offset);
    EXPECT_EQ(room.sim.tool.partition(room.source)->size, 40 * kGiB);
    EXPECT_EQ(room.sim.resizing.requests(), std::vector<std::string>{"shrinkFront " + device + " 21474836480"});
    // addPartition is given the partition before the free space, here EFI as slice 1, and not the
    // source. The shrink itself goes through the resizer, so no resizeVolume appears.
    EXPECT_EQ(room.changes(), (std::vector<Args>{{"addPartition", room.sim.tool.diskOf(room.source) + "s1", "APFS",
                                                  "Converting", "0"}}));

    // The expected sizes go through the same formatter as the real ones, so the test doesn't
    // depend on how bytes are spelled.
    SharedFormatters& formatters = SharedFormatters::shared();
    // Here a total of 0 gives the fraction 0.0, unlike roomFraction, which gives none. 1 of 4
    // billion gives 0.25. Adding the partition has no measure, so its fraction is empty.
    const std::vector<ConversionProgress> expected{
        {ConversionStep::makeRoom, 0.0, "Moving files out of the front · " + formatters.bytes(0) + " of " +
                                            formatters.bytes(0)},
        {ConversionStep::makeRoom, 0.25, "Moving files out of the front · " + formatters.bytes(1'000'000'000) +
                                             " of " + formatters.bytes(4'000'000'000)},
        {ConversionStep::makeRoom, std::nullopt, "Making the APFS section"},
    };
    EXPECT_EQ(room.reports, expected);

    // Again: found, nothing changed.
    room.sim.tool.clearCalls();
    EXPECT_EQ(room.makeRoomInFront(), target);
    EXPECT_TRUE(room.changes().empty());
    // clearCalls empties only the diskutil calls; the resizer's list still holds the first run's
    // request, so 1 means no second shrink.
    EXPECT_EQ(room.sim.resizing.requests().size(), 1u);
}

// Free space already in front of the source is the only sign that an earlier run got past the
// shrink. Up to 64 MiB less than shrinkTo still counts as freed: 21474836480 − 67108864 =
// 21407727616 bytes skips the shrink, and 21407727615 shrinks.
TEST(MakeRoom, inFrontFreedBeforeAStopIsNotShrunkAgain) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    struct Case {
        const char* name;
        std::int64_t gap;
        bool shrinks;
    };
    const Case cases[] = {
        {"free space of shrinkTo − 64 MiB: no shrink, the table checked", 20 * kGiB - 64 * kMiB, false},
        {"1 byte less: shrunk", 20 * kGiB - 64 * kMiB - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room room(PartitionFormat::exfat, NewPartitionFormat::hfs, 20 * kGiB, c.gap);
        // A partition table that sgdisk made is needed because skipping the shrink leads to a
        // check of the table through the authorizer.
        test::makeBaseImage(sgdisk, room.sim.tree, "images/" + room.disk);
        const std::string target = room.makeRoomInFront();
        EXPECT_EQ(room.sim.tool.partition(target)->format, PartitionFormat::hfs);
        EXPECT_EQ(room.sim.resizing.requests().size(), c.shrinks ? 1u : 0u);
        // The table is opened only when the shrink is skipped, as an earlier resize may have been
        // cut off while writing it.
        EXPECT_EQ(room.authorizer.requests().size(), c.shrinks ? 0u : 1u) << "an intact table is only read";
        EXPECT_EQ(room.changes().size(), 1u) << "addPartition only";
    }
}

TEST(MakeRoom, inFrontRepairsATableDamagedByACutOffResize) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    // A gap of the full 20 GiB is past the threshold, so the run skips the shrink and goes
    // straight to checking the table.
    Room room(PartitionFormat::exfat, NewPartitionFormat::apfs, 20 * kGiB, 20 * kGiB);
    const std::string image = test::makeBaseImage(sgdisk, room.sim.tree, "images/" + room.disk);
    // Byte 512 is the second sector, where GPT keeps its primary header. The backup at the end of
    // the disk stays whole, and the repair can work from it.
    test::writeBytes(image, 512, Bytes(512, 0));  // the primary header
    // Read before the run, because the repair brings the disk back under a new number and the
    // expected verifyVolume names the old one.
    const std::string partition = room.sim.tool.deviceOf(room.source);

    const std::string target = room.makeRoomInFront();
    EXPECT_EQ(room.sim.tool.partition(target)->format, PartitionFormat::apfs);
    EXPECT_NE(test::sgdiskVerify(sgdisk, image).find("No problems found"), std::string::npos)
        << test::sgdiskVerify(sgdisk, image);
    const auto changes = room.changes();
    ASSERT_EQ(changes.size(), 4u);
    // The order matters: the disk is unmounted before its table is rewritten, the source is
    // verified before it is mounted again, and the target is added only once the table is sound.
    EXPECT_EQ(changes[0], (Args{"unmountDisk", room.disk}));
    EXPECT_EQ(changes[1], (Args{"verifyVolume", partition}));
    EXPECT_EQ(changes[2], (Args{"mountDisk", room.disk}));
    EXPECT_EQ(changes[3].front(), "addPartition") << "under the disk's new number";
    EXPECT_TRUE(room.sim.resizing.requests().empty());
}

TEST(MakeRoom, inFrontFailures) {
    {
        SCOPED_TRACE("the resizer fails: passed on, nothing added");
        Room room(PartitionFormat::exfat, NewPartitionFormat::apfs, 20 * kGiB);
        // The resizer's text must arrive unchanged, and its failure must end the run before
        // addPartition.
        room.sim.resizing.fail("Photos can’t shrink that far");
        EXPECT_EQ(growErrorOf([&] { room.makeRoomInFront(); }), "Photos can’t shrink that far");
        EXPECT_TRUE(room.changes().empty());
    }
    {
        SCOPED_TRACE("no partition before the free space");
        Room room(PartitionFormat::exfat, NewPartitionFormat::apfs, 20 * kGiB);
        // On a second disk the source is the first and only partition, so after the shrink there
        // is none in front of the free space to add the target behind. The job is pointed at it
        // below.
        const std::string lone =
            room.sim.tool.addPartition(room.sim.tool.addDisk("Drive", 100 * kGiB),
                                       {.offset = 17408, .size = 60 * kGiB, .format = PartitionFormat::exfat});
        room.job.sourceUUID = lone;
        EXPECT_EQ(growErrorOf([&] { room.makeRoomInFront(); }),
                  "The system made room but the free space didn’t show up in front");
    }
    {
        SCOPED_TRACE("addPartition ends well but nothing shows up");
        Room room(PartitionFormat::exfat, NewPartitionFormat::hfs, 20 * kGiB);
        // Exit code 0 with an unchanged disk, as for the APFS resize above. The text names the
        // target's format, here Mac OS Extended, where makeRoom says exFAT.
        room.sim.tool.failNext({"addPartition"}, 0, "Finished partitioning\n");
        EXPECT_EQ(growErrorOf([&] { room.makeRoomInFront(); }),
                  "The system made room but the new Mac OS Extended section didn’t show up");
    }
}

}  // namespace
}  // namespace dravik

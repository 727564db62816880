// The simulated diskutil itself: what the layout reader sees of its model,
// volumes as real folders that move aside while unmounted, renumbering,
// streaming verbs through a real runner, and its faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "GrowErrorText.h"
#include "SimulatedConversion.h"

namespace dravik {
namespace {

using test::SimulatedConversion;
using test::SimulatedCrash;
using test::SimulatedDiskTool;
using Args = std::vector<std::string>;
using Mount = SimulatedDiskTool::Volume::Mount;

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;

// A 100 GiB disk with EFI and APFS back to back, a free stretch up to 50 GiB, exFAT up to 80 GiB
// and free space behind it. The members hold identifiers that stay valid when the disk is
// renumbered. They are built in the order of declaration, so sim must come first and the
// partitions become s1 to s3.
struct Disk {
    SimulatedConversion sim;
    std::string disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
    std::string efi = sim.tool.addPartition(
        disk, {.offset = 20480, .size = 200 * kMiB, .format = PartitionFormat::efi, .mounted = false});
    std::string apfs = sim.tool.addPartition(disk, {.offset = 20480 + 200 * kMiB,
                                                    .size = 40 * kGiB,
                                                    .format = PartitionFormat::apfs,
                                                    .name = "Work",
                                                    .apfsVolumes = {"Backups"}});
    std::string exfat = sim.tool.addPartition(
        disk, {.offset = 50 * kGiB, .size = 30 * kGiB, .format = PartitionFormat::exfat, .name = "Share"});

    // Calls the simulated tool directly, so a test sees the plain exit status and output instead
    // of an error text.
    DiskToolResult diskutil(const Args& arguments) {
        return sim.tool.run(DiskUtility::kExecutable, arguments, std::nullopt);
    }
};

TEST(SimulatedDiskTool, theLayoutReaderSeesTheModel) {
    Disk d;
    const auto disks = d.sim.reader.disks();
    ASSERT_EQ(disks.size(), 1u);
    const DiskLayout& layout = disks.front();
    EXPECT_EQ(layout.id, d.disk);
    EXPECT_EQ(layout.name, "Backup Drive");
    EXPECT_TRUE(layout.isGPT);
    EXPECT_FALSE(layout.isInternal);

    std::vector<std::string> shown;
    for (const DiskSegment& segment : layout.segments)
        shown.push_back(segment.id + " " + segment.displayName() + " " + std::to_string(segment.offset) + " " +
                        std::to_string(segment.size));
    // The APFS partition starts right behind EFI and ends a little above 40 GiB. The free segment
    // that follows takes this offset as its identifier.
    const std::int64_t apfsEnd = 20480 + 200 * kMiB + 40 * kGiB;
    // Free stretches appear as segments of their own, named after their start. The 20480 bytes
    // before EFI are not shown as free. The last stretch is 20 GiB less 34 sectors of 512 bytes,
    // because GPT keeps its backup table at the disk's end.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         d.disk + "s1 EFI 20480 " + std::to_string(200 * kMiB),
                         d.disk + "s2 Work " + std::to_string(20480 + 200 * kMiB) + " " + std::to_string(40 * kGiB),
                         "free-" + std::to_string(apfsEnd) + " Free space " + std::to_string(apfsEnd) + " " +
                             std::to_string(50 * kGiB - apfsEnd),
                         d.disk + "s3 Share " + std::to_string(50 * kGiB) + " " + std::to_string(30 * kGiB),
                         "free-" + std::to_string(80 * kGiB) + " Free space " + std::to_string(80 * kGiB) + " " +
                             std::to_string(20 * kGiB - 34 * 512)}));
    const DiskSegment apfs = *layout.segmentWithUUID(d.apfs);
    EXPECT_EQ(apfs.format, PartitionFormat::apfs);
    // The partition's own name comes first, as a volume, followed by the extra volumes given when
    // it was created.
    EXPECT_EQ(apfs.apfsVolumes, (std::vector<std::string>{"Work", "Backups"}));
    EXPECT_EQ(apfs.mountPoint, d.sim.tool.mountPointOf(d.apfs));
    EXPECT_EQ(layout.segmentWithUUID(d.exfat)->format, PartitionFormat::exfat);
    EXPECT_EQ(layout.segmentWithUUID(d.exfat)->mountPoint, d.sim.tree.path("disks/Volumes/Share"));
}

TEST(SimulatedDiskTool, anUnmountedVolumeIsMovedAsideWithItsFiles) {
    Disk d;
    const std::string point = d.sim.tool.mountPointOf(d.exfat);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the space is measured.
    std::ofstream(point + "/notes.txt") << std::string(5000, 'x');
    const auto space = d.sim.tool.volumeSpace(point);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->totalBytes(), 30 * kGiB);
    // Usage is counted in whole blocks: 5000 bytes don't fit into one of 4096, so two are taken,
    // 8192 bytes in total.
    EXPECT_EQ(space->availableBytes(), 30 * kGiB - 8192) << "two 4 KiB blocks";
    EXPECT_FALSE(space->readOnly);

    const std::string device = d.sim.tool.deviceOf(d.exfat);
    EXPECT_EQ(d.diskutil({"unmount", device}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(point));
    EXPECT_EQ(d.sim.tool.volumeSpace(point), std::nullopt);
    // folderOf gives the place where the files are now, mounted or not, whereas the mount point
    // has vanished. Code that looks at the mount point sees what it would see on a real system.
    EXPECT_TRUE(std::filesystem::exists(d.sim.tool.folderOf(d.exfat) + "/notes.txt"));

    EXPECT_EQ(d.diskutil({"mount", "readOnly", device}).status, 0);
    // Mounting moves the same folder back to its former path, so the file written before is there
    // again.
    EXPECT_TRUE(std::filesystem::exists(point + "/notes.txt"));
    EXPECT_TRUE(d.sim.tool.volumeSpace(point)->readOnly);

    // A whole disk unmounted and mounted again comes back under a new number.
    EXPECT_EQ(d.diskutil({"unmountDisk", d.disk}).status, 0);
    EXPECT_EQ(d.sim.tool.mountOf(d.apfs), Mount::none);
    EXPECT_EQ(d.diskutil({"mountDisk", d.disk}).status, 0);
    // The partition is found by its lasting identifier while the disk's name has changed. The
    // string in device, read before, still carries the old number.
    EXPECT_NE(d.sim.tool.diskOf(d.exfat), d.disk);
    // It was mounted read-only before. mountDisk brings it back writable, so the earlier mode is
    // not remembered.
    EXPECT_EQ(d.sim.tool.mountOf(d.exfat), Mount::writable);
    EXPECT_NE(d.diskutil({"info", "-plist", device}).status, 0) << "the old identifier is gone";
}

TEST(SimulatedDiskTool, verbsChangeTheTable) {
    Disk d;
    const std::string apfs = d.sim.tool.deviceOf(d.apfs);
    const std::string exfat = d.sim.tool.deviceOf(d.exfat);
    struct Step {
        Args arguments;
        int status;
    };
    // The steps build on each other. Growing APFS closes the gap up to 50 GiB, deleting it frees
    // that whole stretch, and the new partition behind EFI fills it because size 0 means all the
    // room there is. The last two must fail and leave the table as it was.
    const Step steps[] = {
        {{"apfs", "resizeContainer", apfs, "0"}, 0},  // grows up to the exFAT partition
        {{"rename", exfat, "Shared"}, 0},
        {{"resizeVolume", exfat, "R"}, 0},  // to the disk's end
        {{"apfs", "deleteContainer", apfs}, 0},
        {{"addPartition", d.sim.tool.deviceOf(d.efi), "JHFS+", "Converting", "0"}, 0},
        {{"resizeVolume", exfat, std::to_string(200 * kGiB) + "B"}, 1},  // past the disk's end
        {{"frobnicate"}, 1},
    };
    for (const Step& step : steps) EXPECT_EQ(d.diskutil(step.arguments).status, step.status) << step.arguments[0];
    const std::vector<std::string> table = d.sim.tool.table(d.exfat);
    ASSERT_EQ(table.size(), 3u);
    // A row holds name, format number, offset and size. The new partition takes over the start of
    // the deleted one and reaches to 50 GiB, where exFAT begins.
    EXPECT_EQ(table[1], "Converting " + std::to_string(static_cast<int>(PartitionFormat::hfs)) + " " +
                            std::to_string(20480 + 200 * kMiB) + " " + std::to_string(50 * kGiB - 20480 - 200 * kMiB));
    // The new name and the size up to the end are still there, so the refused resize to 200 GiB
    // had no effect. The size again leaves out the 34 sectors at the disk's end.
    EXPECT_EQ(table[2], "Shared " + std::to_string(static_cast<int>(PartitionFormat::exfat)) + " " +
                            std::to_string(50 * kGiB) + " " + std::to_string(50 * kGiB - 34 * 512));
    EXPECT_EQ(d.sim.tool.partition(d.apfs), std::nullopt);

    const std::string removed = d.sim.tool.deviceOf(d.exfat);
    EXPECT_EQ(d.diskutil({"eraseVolume", "free", "none", removed}).status, 0);
    // The disk is looked up through EFI, as the exFAT partition no longer exists. EFI and the
    // converted partition are left.
    EXPECT_EQ(d.sim.tool.table(d.efi).size(), 2u);
}

TEST(SimulatedDiskTool, streamingVerbsApplyTheirChangeAndRunATranscript) {
    Disk d;
    std::vector<std::string> details;
    // Goes through runDiskutil as the conversion does, with the runner options of the simulated
    // services. An empty string means that no error was thrown.
    const auto run = [&](const Args& arguments) {
        return test::growErrorOf([&] {
            FormatConversion::runDiskutil(
                arguments, d.disk, [](DiskutilStage, std::optional<std::uint64_t>) { return std::nullopt; },
                [&](const std::string& detail, std::optional<double>) { details.push_back(detail); },
                d.sim.operations.services().runOptions());
        });
    };
    const std::string exfat = d.sim.tool.deviceOf(d.exfat);
    EXPECT_EQ(run({"resizeVolume", exfat, std::to_string(20 * kGiB) + "B"}), "");
    EXPECT_EQ(d.sim.tool.partition(d.exfat)->size, 20 * kGiB);

    // Naming just the verb is enough to match the next resize, whatever its device and size.
    d.sim.tool.failNext({"resizeVolume"}, 1, "Started resize\nError: -69787: The volume is busy\n");
    // The transcript's lines come back as one text, with a space in place of the line break
    // between them.
    EXPECT_EQ(run({"resizeVolume", exfat, std::to_string(10 * kGiB) + "B"}),
              "Started resize Error: -69787: The volume is busy");
    EXPECT_EQ(d.sim.tool.partition(d.exfat)->size, 20 * kGiB) << "a failed verb changes nothing";
}

TEST(SimulatedDiskTool, faultsByCallAndACrashAfterAnAppliedVerb) {
    Disk d;
    const std::string exfat = d.sim.tool.deviceOf(d.exfat);
    // Calls are counted from the start of the simulation. Setting up the disk makes none, so the
    // list is call 1 and the unmount is call 2.
    d.sim.tool.failCall(2, 5, "no\n");
    EXPECT_EQ(d.diskutil({"list", "-plist"}).status, 0);
    EXPECT_EQ(d.diskutil({"unmount", exfat}).status, 5);
    // A failed call has no effect on the model, so the volume is still mounted and writable.
    EXPECT_EQ(d.sim.tool.mountOf(d.exfat), Mount::writable);

    // The third call is the next unmount. It changes the model first and throws afterwards, like a
    // process that dies before it learns that diskutil succeeded.
    d.sim.tool.crashAfterCall(3);
    EXPECT_THROW(d.diskutil({"unmount", exfat}), SimulatedCrash);
    EXPECT_EQ(d.sim.tool.mountOf(d.exfat), Mount::none) << "applied before the crash";
    EXPECT_EQ(d.diskutil({"mount", exfat}).status, 0) << "one crash only";

    d.sim.tool.dropLimitValues();
    // The query itself still succeeds with a readable plist. The minimum is absent while the
    // maximum stays, so a reader has to cope with a reply that is valid but incomplete.
    const auto limits = PlistValue::parse(d.diskutil({"resizeVolume", exfat, "limits", "-plist"}).output);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->find("MinimumSizeNoGuard"), nullptr);
    EXPECT_NE(limits->find("MaximumSize"), nullptr);
    // The refused unmount and the one that ended in a crash count as calls too: list, two
    // unmounts, mount and limits make five.
    EXPECT_EQ(d.sim.tool.calls().size(), 5u);
}

}  // namespace
}  // namespace dravik

// Disks as lsblk lists them, read through the Linux disk tool and the real
// layout reader, and the Partitioning page presented over what was read: a
// file system on the whole disk (no partition table) is the disk's one
// volume, shown only; a disk with neither table nor file system is free.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "DiskMachine.h"
#include "core/SharedFormatters.h"
#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "screens/partitioning/PartitioningPagePresentation.h"

namespace dravik {
namespace {

constexpr std::int64_t kMiB = 1 << 20;
// Held in 64 bits so that 4 * kGiB, 4294967296, does not overflow an int in the expected
// free-space id.
constexpr std::int64_t kGiB = 1024 * kMiB;

// Gives the number of the device that holds path, in the major:minor form used by both lsblk's
// maj:min and the third field of a mountinfo line, such as "8:32". It reads st_dev, the device the
// path lives on, and falls back to "0:0" when stat fails.
std::string majMinOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "0:0";
    return std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
}

// What one segment must show, matched by position against the segments read from the disk.
struct Expected {
    DiskSegment::Kind kind;
    std::string id;
    std::string name;
    std::string subtitle;
    std::optional<std::string> mountPoint;
    // Only whether a figure was read: the figure itself depends on the machine running the test,
    // so the loop asks no more than that it is above zero.
    bool knowsUsed;
};

// The rows below fill this by position, so a field added or moved here must be added or moved in
// every row too.
struct Case {
    const char* what;
    std::string disk;  // lsblk's entry for the one disk
    // Written out as the machine's mount table; empty means nothing is mounted.
    std::string mountInfo;
    std::vector<Expected> segments;
    std::string partitionCount;
    // Tells apart two disks whose first segment has no used figure: the unmounted exFAT stick
    // reads "Use unknown", the empty disk "Zero KB used".
    bool usedUnknown;
    std::optional<std::string> viewOnly;
    // Also decides whether the selected segment's detail must offer actions.
    bool hasMenu;
    bool containsStartup;
};

TEST(PartitioningWholeDisk, ShowsAWholeDiskFileSystemAsItsOneVolume) {
    // The root file system really is where the test says: its used space is read.
    const std::string root = majMinOf("/");
    // Fields that end each disk entry, left without a closing brace so that the GUID row can still
    // append its children.
    const std::string plain = R"("start": null, "ro": false, "log-sec": 512, "partuuid": null, "parttype": null)";
    // In the first row fstype is null, so ext4 can come only from the mount line, which carries
    // the same device number and /dev/vda. In the last, start counts 512-byte sectors while size
    // is in bytes: 2048 * 512 + 4 GiB puts the free space at 4296015872, hence its id. The 1 MiB
    // before the partition is not expected as a segment.
    const Case cases[] = {
        {"a whole-disk ext4 mounted at /, its type known only from the mount table",
         R"({"name": "vda", "maj:min": ")" + root + R"(", "type": "disk", "size": 274877906944, "rm": false,
             "hotplug": false, "tran": "virtio", "model": null, "pttype": null, "fstype": null, "label": null, )" +
             plain + "}",
         "22 1 " + root + " / / rw,relatime shared:1 - ext4 /dev/vda rw\n",
         {{DiskSegment::Kind::partition, "vda", "Untitled", "ext4", "/", true}},
         "1 partition", false, "View only · not a GUID partition map", false, true},
        {"a whole-disk exFAT stick, not mounted",
         R"({"name": "sdc", "maj:min": "8:32", "type": "disk", "size": 32010928128, "rm": true, "hotplug": true,
             "tran": "usb", "model": "Flash Drive", "pttype": null, "fstype": "exfat", "label": "STICK", )" +
             plain + "}",
         "", {{DiskSegment::Kind::partition, "sdc", "STICK", "ExFAT", std::nullopt, false}},
         "1 partition", true, "View only · not a GUID partition map", false, false},
        {"an empty disk with no table",
         R"({"name": "sdd", "maj:min": "8:48", "type": "disk", "size": 8589934592, "rm": true, "hotplug": true,
             "tran": "usb", "model": "Blank", "pttype": null, "fstype": null, "label": null, )" +
             plain + "}",
         "", {{DiskSegment::Kind::free, "free-0", "Free space", "Not in use", std::nullopt, false}},
         "0 partitions", false, "View only · not a GUID partition map", false, false},
        {"a GUID disk with an exFAT partition",
         R"({"name": "sde", "maj:min": "8:64", "type": "disk", "size": 8589934592, "rm": true, "hotplug": true,
             "tran": "usb", "model": "Card", "pttype": "gpt", "fstype": null, "label": null, )" + plain + R"(,
             "children": [{"name": "sde1", "maj:min": "8:65", "type": "part", "size": 4294967296, "start": 2048,
               "ro": false, "rm": true, "hotplug": true, "log-sec": 512, "fstype": "exfat", "label": "Card",
               "partuuid": "0fc63daf-1111-2222-3333-444455556666",
               "parttype": "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"}]})",
         "", {{DiskSegment::Kind::partition, "sde1", "Card", "ExFAT", std::nullopt, false},
              {DiskSegment::Kind::free, "free-" + std::to_string(2048 * 512 + 4 * kGiB), "Free space", "Not in use",
               std::nullopt, false}},
         "1 partition", true, std::nullopt, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // A new machine for each row, so no disk or mount table carries over from the one before.
        test::DiskMachine machine(R"({"blockdevices": [)" + row.disk + "]}");
        machine.tree.writeFile("mountinfo", row.mountInfo);
        const std::unique_ptr<LinuxDiskTool> tool = machine.tool();
        // The health callback gives a fixed answer, keeping drive health out of the results. The
        // tool is declared before the reader and so outlives it.
        const DiskutilLayoutReader reader(
            DiskUtility(*tool), [](const std::string&, const PlistValue::Dictionary&) { return DriveHealth::unreported(); });
        const std::vector<DiskLayout> disks = reader.disks();
        // Fatal, since front() on an empty vector is undefined; a failure here ends the test and
        // the remaining rows do not run.
        ASSERT_EQ(disks.size(), 1u);
        const DiskLayout& disk = disks.front();
        EXPECT_EQ(disk.containsStartup, row.containsStartup);

        // The counts must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(disk.segments.size(), row.segments.size());
        for (std::size_t i = 0; i < row.segments.size(); ++i) {
            const DiskSegment& segment = disk.segments[i];
            const Expected& expected = row.segments[i];
            EXPECT_EQ(segment.kind, expected.kind) << i;
            EXPECT_EQ(segment.id, expected.id) << i;
            EXPECT_EQ(segment.displayName(), expected.name) << i;
            EXPECT_EQ(segment.subtitle(), expected.subtitle) << i;
            EXPECT_EQ(segment.mountPoint, expected.mountPoint) << i;
            EXPECT_EQ(segment.used.has_value(), expected.knowsUsed) << i;
            if (segment.used) {
                EXPECT_GT(*segment.used, 0) << i;
            }
        }
        // A lone segment, volume or free space, must cover the disk from its first byte to its
        // end. The GUID row has two segments and skips this.
        if (row.segments.size() == 1) {
            EXPECT_EQ(disk.segments[0].offset, 0);
            EXPECT_EQ(disk.segments[0].size, disk.size);
        }

        PartitioningPageInputs inputs;
        inputs.disks = disks;
        inputs.hasLoaded = true;
        inputs.selectedDisk = disk;
        // Selecting the first segment makes the detail checked below that of the volume, or of the
        // free space on the empty disk.
        inputs.selectedSegmentID = disk.segments.front().id;
        const PartitioningPagePresentation page = presentPartitioningPage(inputs);
        ASSERT_TRUE(page.panel);
        // Built from the figure just read, because the root file system's usage differs between
        // machines.
        const std::string used = disk.segments.front().used
                                     ? SharedFormatters::shared().bytes(*disk.segments.front().used) + " used"
                                     : std::string("Zero KB used");
        EXPECT_EQ(page.panel->used, row.usedUnknown ? "Use unknown" : used);
        EXPECT_EQ(page.panel->partitionCount, row.partitionCount);
        // Wrapping the title gives both branches a common type, so a page without the notice
        // compares equal to a row that expects none.
        EXPECT_EQ(page.viewOnly ? std::optional(page.viewOnly->title) : std::nullopt, row.viewOnly);
        EXPECT_EQ(page.menu.has_value(), row.hasMenu);
        ASSERT_TRUE(page.panel->detail);
        // A disk that is only shown offers nothing to change on its volume.
        EXPECT_EQ(page.panel->detail->actions.has_value(), row.hasMenu);
        if (row.containsStartup) {
            EXPECT_NE(page.subtitle.find("Startup disk"), std::string::npos) << page.subtitle;
        }
    }
}

}  // namespace
}  // namespace dravik

// The disk utility's stand-in over recorded lsblk listings and fake sysfs,
// udev and mount trees (test::DiskMachine): a machine with an NVMe disk
// under LVM, a SATA disk with a FUSE mount, a USB stick known only to udev,
// loop devices and zram.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <sys/sysmacros.h>

#include "DiskMachine.h"
#include "FakeDriveSmart.h"
#include "platform/Plist.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

using Dictionary = PlistValue::Dictionary;
using Array = PlistValue::Array;
using Args = std::vector<std::string>;

// Runs a LinuxDiskTool with diskutil's own arguments and compares the property lists, error
// sentences and exit status it gives back. A Machine holds the lsblk answer and the fake trees;
// plist() is used where a dictionary is expected, run() where the wording or status of a failure
// matters. Each test builds its own Machine, so the files one test adds or unlinks don't reach
// another. A test may change the tree or the lsblk answer between two calls, and the next call has
// to show the change. An absent key and an empty value are different answers here, so absence is
// checked with count() or find().
constexpr const char* kDiskutil = test::DiskMachine::kDiskutil;

using Machine = test::DiskMachine;

// The defaults describe a run that succeeded and wrote nothing to standard error, so a test spells
// out a status or an error text only when it matters.
ProcessResult printed(std::string output, int status = 0, std::string errors = {}) {
    return test::printedResult(std::move(output), status, std::move(errors));
}

TEST(LinuxDiskTool, ListsTheWholeDisksWithTheirPartitions) {
    Machine machine;
    const Dictionary list = machine.plist({"list", "-plist"});
    // The loop device without a backing file and the empty one are no disks.
    EXPECT_EQ(list.at("WholeDisks"), PlistValue(Array{"nvme0n1", "sda", "sdb", "loop0", "zram0"}));
    // The order is part of the answer: a disk is followed directly by its own partitions before
    // the next disk starts, as nvme0n1, nvme0n1p1, nvme0n1p2, sda show. zram0 has no partitions
    // and stands alone.
    EXPECT_EQ(list.at("AllDisks"), PlistValue(Array{"nvme0n1", "nvme0n1p1", "nvme0n1p2", "sda", "sda1", "sdb", "sdb1",
                                                    "loop0", "loop0p1", "zram0"}));
    const Array& disks = *list.at("AllDisksAndPartitions").array();
    ASSERT_EQ(disks.size(), 5u);
    // Comparing the entire entry also catches an extra key. The sizes are bytes: 67108864 is a 64
    // MiB image and 33554432 the 32 MiB partition in it. Index 3 is loop0's place in WholeDisks,
    // so the ASSERT on the size above has to come before this access.
    EXPECT_EQ(disks[3], PlistValue(Dictionary{
                            {"DeviceIdentifier", "loop0"},
                            {"Size", std::int64_t{67108864}},
                            {"Content", "GUID_partition_scheme"},
                            {"Partitions", Array{Dictionary{{"DeviceIdentifier", "loop0p1"},
                                                            {"Size", std::int64_t{33554432}},
                                                            {"Content", "Microsoft Basic Data"},
                                                            {"VolumeName", "Photos"},
                                                            {"DiskUUID", "0FC63DAF-1111-2222-3333-444455556666"}}}}}));
    // A disk without a partition table has no partition list.
    EXPECT_EQ(disks[4].find("Partitions"), nullptr);

    // Naming a partition narrows the listing to the disk it lies on: sda1 gives sda, not sda1,
    // under WholeDisks.
    const Dictionary one = machine.plist({"list", "-plist", "sda1"});
    EXPECT_EQ(one.at("WholeDisks"), PlistValue(Array{"sda"}));
}

TEST(LinuxDiskTool, ListsOnlyThePhysicalDisks) {
    Machine machine;
    const Dictionary list = machine.plist({"list", "-plist", "physical"});
    // loop0 and zram0 drop out because they are virtual; the USB stick stays, since physical is
    // not the same as internal. The three keys have to agree, so the filter is checked on each: 3
    // disks, and those 3 with their 4 partitions.
    EXPECT_EQ(list.at("WholeDisks"), PlistValue(Array{"nvme0n1", "sda", "sdb"}));
    EXPECT_EQ(list.at("AllDisks"),
              PlistValue(Array{"nvme0n1", "nvme0n1p1", "nvme0n1p2", "sda", "sda1", "sdb", "sdb1"}));
    EXPECT_EQ(list.at("AllDisksAndPartitions").array()->size(), 3u);
}

TEST(LinuxDiskTool, GivesOnlySATADisksTheirSelfCheckVerdict) {
    Machine machine;
    auto smart = std::make_shared<test::FakeDriveSmart>();
    // The NVMe disk and the USB stick get a good verdict as well. Without it, a missing
    // SMARTStatus below could just mean that the fake had nothing to say, and the test would pass
    // for the wrong reason.
    for (const char* name : {"nvme0n1", "sda", "sdb"}) {
        test::FakeDriveSmart::Drive drive;
        drive.status = "Verified";
        smart->set(name, drive);
    }
    machine.smart = smart;
    EXPECT_EQ(machine.plist({"info", "-plist", "sda"}).at("SMARTStatus"), PlistValue("Verified"));
    // These are a disk on another bus, a USB disk, a partition of the SATA disk itself and a loop
    // device: the verdict belongs to the whole SATA disk and isn't handed down to sda1.
    for (const char* device : {"nvme0n1", "sdb", "sda1", "loop0"})
        EXPECT_EQ(machine.plist({"info", "-plist", device}).count("SMARTStatus"), 0u) << device;
    // The log shows that the other devices weren't even asked, rather than asked and then left out
    // of the answer. It is compared before sda is queried again below, as that is a further
    // question to the drive.
    EXPECT_EQ(smart->calls(), std::vector<std::string>{"status:sda"});

    // A drive that cannot be asked (no privilege) gives no verdict.
    smart->set("sda", {});
    EXPECT_EQ(machine.plist({"info", "-plist", "sda"}).count("SMARTStatus"), 0u);
}

TEST(LinuxDiskTool, AnswersInfoWithDiskutilsKeys) {
    Machine machine;
    // The dictionary is compared as a whole, so a key that turns up unasked fails the test as much
    // as a missing one. That also pins that an unmounted whole disk answers MountPoint with an
    // empty string instead of leaving it out, and that it carries no file system keys.
    EXPECT_EQ(machine.plist({"info", "-plist", "nvme0n1"}),
              (Dictionary{{"DeviceIdentifier", "nvme0n1"},
                          {"ParentWholeDisk", "nvme0n1"},
                          {"WholeDisk", true},
                          {"BusProtocol", "PCI-Express"},
                          {"WritableMedia", true},
                          {"VirtualOrPhysical", "Physical"},
                          {"TotalSize", std::int64_t{512110190592}},
                          {"Size", std::int64_t{512110190592}},
                          {"DeviceBlockSize", 512},
                          {"Content", "GUID_partition_scheme"},
                          {"Internal", true},
                          {"MediaName", "Samsung SSD 980 PRO 512GB"},
                          {"IORegistryEntryName", "Samsung SSD 980 PRO 512GB Media"},
                          {"MountPoint", ""}}));
    // A leading /dev/ is accepted and is gone from DeviceIdentifier. The offset is in bytes while
    // the start is counted in 512-byte sectors: 2048 * 512 = 1048576. A partition has keys of its
    // own, such as VolumeName and DiskUUID, and lacks those that describe the drive, such as
    // MediaName and Internal.
    EXPECT_EQ(machine.plist({"info", "-plist", "/dev/nvme0n1p1"}),
              (Dictionary{{"DeviceIdentifier", "nvme0n1p1"},
                          {"ParentWholeDisk", "nvme0n1"},
                          {"WholeDisk", false},
                          {"BusProtocol", "PCI-Express"},
                          {"WritableMedia", true},
                          {"PartitionMapPartitionOffset", std::int64_t{2048 * 512}},
                          {"TotalSize", std::int64_t{536870912}},
                          {"Size", std::int64_t{536870912}},
                          {"DeviceBlockSize", 512},
                          {"Content", "EFI"},
                          {"FilesystemType", "msdos"},
                          {"FilesystemName", "msdos"},
                          {"FilesystemUserVisibleName", "MS-DOS FAT32"},
                          {"VolumeName", "ESP"},
                          {"DiskUUID", "9A1B2C3D-0001-4E5F-8A9B-0C1D2E3F4A5B"},
                          {"Encryption", false},
                          {"MountPoint", "/boot/efi"}}));
}

TEST(LinuxDiskTool, MapsEachKindOfDisk) {
    struct Case {
        const char* device;
        const char* key;
        PlistValue expected;
    };
    // Each row pins one key of one device, so a new kind of disk needs only the rows in which it
    // differs.
    const Case cases[] = {
        {"sda", "BusProtocol", "SATA"},
        {"sda", "Content", "FDisk_partition_scheme"},
        {"sda1", "Content", "0x7"},
        {"sda1", "FilesystemType", "ntfs"},
        {"sda1", "DiskUUID", "1A2B3C4D-01"},
        // a FUSE mount carries a device of its own; its source names the partition
        {"sda1", "MountPoint", "/media/user/My Data"},
        {"sdb", "BusProtocol", "USB"},
        {"sdb", "Internal", false},
        {"sdb", "MediaName", "Flash Drive"},
        // what lsblk left null comes from udev's data; the partition's own table type is ignored
        {"sdb", "Content", "GUID_partition_scheme"},
        {"sdb1", "PartitionMapPartitionOffset", std::int64_t{2048 * 512}},
        {"sdb1", "FilesystemUserVisibleName", "ExFAT"},
        {"sdb1", "Content", "Microsoft Basic Data"},
        {"sdb1", "VolumeName", "My \"Stick\"/\n\xEF\xBF\xBD"},
        {"sdb1", "DiskUUID", "4D3C2B1A-AAAA-BBBB-CCCC-DDDDEEEEFFFF"},
        {"sdb1", "MountPoint", "/media/user/STICK"},
        {"loop0", "BusProtocol", "Disk Image"},
        {"loop0", "VirtualOrPhysical", "Virtual"},
        {"loop0", "Internal", false},
        {"loop0p1", "FilesystemName", "exfat"},
        {"zram0", "VirtualOrPhysical", "Virtual"},
        {"zram0", "DeviceBlockSize", 4096},
        {"zram0", "Content", ""},
    };
    Machine machine;
    for (const Case& c : cases) {
        const Dictionary info = machine.plist({"info", "-plist", c.device});
        const auto it = info.find(c.key);
        // This has to be an ASSERT: the next line dereferences the iterator, which must not be the
        // end. It stops the test at the first missing key, and the message names the device and
        // key.
        ASSERT_NE(it, info.end()) << c.device << " " << c.key;
        EXPECT_EQ(it->second, c.expected) << c.device << " " << c.key;
    }
    // The table can only check keys that are present, so the absent ones are checked apart. An
    // image's file name goes under DiskImageFileName and must not also appear as a drive's
    // MediaName.
    EXPECT_EQ(machine.plist({"info", "-plist", "loop0"}).count("MediaName"), 0u);
    EXPECT_EQ(machine.plist({"info", "-plist", "loop0"}).at("DiskImageFileName"), PlistValue("photos.img"));
    EXPECT_EQ(machine.plist({"info", "-plist", "sdb"}).count("BusProtocol"), 1u);
    // zram0 sits on no bus, so the key is left out, whereas its Content above is present and
    // empty.
    EXPECT_EQ(machine.plist({"info", "-plist", "zram0"}).count("BusProtocol"), 0u);
}

// How each kind of disk is named, from what sysfs and udev say of it: the
// backing file of a loop device as the kernel tells it now, a drive's
// maker and model (sysfs pads them with blanks; udev escapes them).
TEST(LinuxDiskTool, NamesEachDiskAsADesktopDoes) {
    // lsblk's own model field is given for some disks and missing for others, so that names have
    // to be put together from whichever source has them: sde and nvme1n1 have a model only in
    // sysfs, and sdf has none anywhere.
    Machine machine(R"({"blockdevices": [
        {"name": "loop5", "maj:min": "7:5", "type": "loop", "size": 1073741824},
        {"name": "loop6", "maj:min": "7:6", "type": "loop", "size": 1073741824},
        {"name": "loop7", "maj:min": "7:7", "type": "loop", "size": 1073741824},
        {"name": "loop8", "maj:min": "7:8", "type": "loop", "size": 1073741824},
        {"name": "loop9", "maj:min": "7:9", "type": "loop", "size": 1073741824},
        {"name": "sdc", "maj:min": "8:32", "type": "disk", "size": 32017047552, "tran": "usb", "model": "Ultra"},
        {"name": "sdd", "maj:min": "8:48", "type": "disk", "size": 32017047552, "tran": "usb", "model": "Cruzer_Blade"},
        {"name": "sde", "maj:min": "8:64", "type": "disk", "size": 1000204886016, "tran": "sata"},
        {"name": "sdf", "maj:min": "8:80", "type": "disk", "size": 8053063680, "tran": "usb"},
        {"name": "sdg", "maj:min": "8:96", "type": "disk", "size": 8053063680, "tran": "usb", "model": "Portable SSD"},
        {"name": "nvme1n1", "maj:min": "259:8", "type": "disk", "size": 512110190592, "tran": "nvme"}]})");
    // With the four characters of ".img" the file name comes to 300 characters, and it is expected
    // back whole, neither cut nor refused.
    const std::string longName(296, 'n');
    // loop9 has no backing file: it went between the listing and its name.
    const std::pair<std::string, std::string> answers[] = {
        {"sys/block/loop5/loop/backing_file", "/home/person/photos.img\n"},
        {"sys/block/loop6/loop/backing_file", "/home/person/old.img (deleted)\n"},
        {"sys/block/loop7/loop/backing_file", "/tmp/two\nlines\r.img\n"},
        {"sys/block/loop8/loop/backing_file", "/tmp/" + longName + ".img\n"},
        {"sys/block/sdc/device/vendor", "SanDisk \n"},
        {"sys/block/sdc/device/model", "Ultra           \n"},
        {"udev/b8:48", "E:ID_VENDOR=SanDisk_Corp\nE:ID_VENDOR_ENC=SanDisk\\x20Corp\nE:ID_MODEL=Cruzer_Blade\n"},
        {"sys/block/sde/device/vendor", "ATA     \n"},
        {"sys/block/sde/device/model", "WDC WD10EZEX-08W\n"},
        {"sys/block/sdg/device/vendor", "Samsung\n"},
        {"sys/block/sdg/device/model", "Samsung Portable SSD T7\n"},
        {"sys/block/nvme1n1/device/vendor", "0x144d\n"},
        {"sys/block/nvme1n1/device/model", "Samsung SSD 990 PRO 1TB                 \n"},
    };
    // The files are written after the machine is built but before the first call, which is soon
    // enough because the tool reads them when it is run.
    for (const auto& [path, text] : answers) machine.tree.writeFile(path, text);

    struct Case {
        const char* disk;
        std::optional<std::string> name;  // nothing: no MediaName
    };
    // Maker and model are trimmed and joined with one blank: "SanDisk " and "Ultra   " give
    // "SanDisk Ultra". Makers that tell nothing are dropped: "ATA" for sde, and the bare number
    // "0x144d" for nvme1n1. sdg's model already begins with "Samsung", so the maker isn't put in
    // front a second time. sdd has no sysfs files; udev's underscores and \x20 become blanks. For
    // loop devices the folders go and the rest stays, including the kernel's " (deleted)".
    const Case cases[] = {
        {"loop5", "photos.img"},
        {"loop6", "old.img (deleted)"},
        {"loop7", "two lines .img"},  // line breaks in a name are blanks
        {"loop8", longName + ".img"},
        {"sdc", "SanDisk Ultra"},
        {"sdd", "SanDisk Corp Cruzer Blade"},
        {"sde", "WDC WD10EZEX-08W"},
        {"sdf", std::nullopt},
        {"sdg", "Samsung Portable SSD T7"},
        {"nvme1n1", "Samsung SSD 990 PRO 1TB"},
    };
    for (const Case& c : cases) {
        const Dictionary info = machine.plist({"info", "-plist", c.disk});
        const bool loop = std::string_view(c.disk).starts_with("loop");
        // A disk image's media name is its format's on a Mac: its file's name has a key of its own.
        EXPECT_EQ(info.count(loop ? "MediaName" : "DiskImageFileName"), 0u) << c.disk;
        const auto media = info.find(loop ? "DiskImageFileName" : "MediaName");
        // A drive without any name must have no key at all. The continue keeps the end iterator
        // from being dereferenced below.
        if (!c.name) {
            EXPECT_EQ(media, info.end()) << c.disk;
            continue;
        }
        ASSERT_NE(media, info.end()) << c.disk;
        EXPECT_EQ(media->second, PlistValue(*c.name)) << c.disk;
    }
    // lsblk still lists loop9, but without a backing file it answers just like a device that was
    // never there.
    EXPECT_EQ(machine.run({"info", "-plist", "loop9"}).output, "Could not find disk: loop9\n");

    // A renamed backing file is named anew at the next reading.
    machine.tree.writeFile("sys/block/loop5/loop/backing_file", "/home/person/holiday.img\n");
    // The lsblk answer is the same as before, so the new name can only come from reading sysfs
    // again: a name kept from the earlier call would still say photos.img.
    EXPECT_EQ(machine.plist({"info", "-plist", "loop5"}).at("DiskImageFileName"), PlistValue("holiday.img"));
}

TEST(LinuxDiskTool, WithoutUdevDataLeavesWhatNobodyKnowsAbsent) {
    Machine machine;
    ::unlink(machine.tree.path("udev/b8:16").c_str());
    ::unlink(machine.tree.path("udev/b8:17").c_str());
    const Dictionary stick = machine.plist({"info", "-plist", "sdb1"});
    // Its mount still names the file system.
    EXPECT_EQ(stick.at("FilesystemType"), PlistValue("exfat"));
    // The identifier only udev knew is now absent, while the volume name is present and empty: a
    // caller can count on VolumeName but has to look whether DiskUUID exists. The offset doesn't
    // depend on udev's data and stays 1048576.
    EXPECT_EQ(stick.count("DiskUUID"), 0u);
    EXPECT_EQ(stick.at("VolumeName"), PlistValue(""));
    EXPECT_EQ(stick.at("PartitionMapPartitionOffset"), PlistValue(std::int64_t{2048 * 512}));
}

TEST(LinuxDiskTool, FindsThePartitionUnderADeviceMapperPath) {
    Machine machine;
    const std::string folder = machine.tree.makeDir("on-lvm");
    struct stat status {};
    // The folder is a real one, so its device number is whatever the file system under the test
    // tree has. The fake sysfs entry is named after that number, which makes the lookup work on
    // any machine: folder, then its st_dev, then sys/dev/block/<major>:<minor>, then dm-0, then
    // its slave nvme0n1p2.
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    const std::string majMin = std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    machine.tree.makeDir("sys/dev/block");
    machine.tree.symlink("../../devices/virtual/block/dm-0", "sys/dev/block/" + majMin);
    machine.tree.makeDir("sys/class/block/dm-0/slaves/nvme0n1p2");
    const Dictionary info = machine.plist({"info", "-plist", folder});
    EXPECT_EQ(info.at("DeviceIdentifier"), PlistValue("nvme0n1p2"));
    EXPECT_EQ(info.at("ParentWholeDisk"), PlistValue("nvme0n1"));

    // The device-mapper node itself names the same partition, through its /dev link.
    machine.tree.makeDir("dev/mapper");
    // Here the way in is the link's target and not a device number: vg-root points to dm-0, whose
    // slaves folder made above leads to nvme0n1p2. A plain partition node, checked after it, needs
    // no such detour.
    machine.tree.symlink("../dm-0", "dev/mapper/vg-root");
    EXPECT_EQ(machine.plist({"info", "-plist", "/dev/mapper/vg-root"}).at("DeviceIdentifier"), PlistValue("nvme0n1p2"));
    EXPECT_EQ(machine.plist({"info", "-plist", "/dev/nvme0n1p2"}).at("DeviceIdentifier"), PlistValue("nvme0n1p2"));
    // A path that leads nowhere is repeated in full, not shortened to its last part, so the user
    // sees what was typed.
    EXPECT_EQ(machine.run({"info", "-plist", "/dev/mapper/gone"}).output, "Could not find disk: /dev/mapper/gone\n");
}

TEST(LinuxDiskTool, ReportsUnknownDevicesAndFailedListings) {
    Machine machine;
    for (const Args& arguments : {Args{"info", "-plist", "sdz"}, Args{"list", "-plist", "sdz"}}) {
        const DiskToolResult result = machine.run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "Could not find disk: sdz\n");
    }
    EXPECT_EQ(machine.run({"info", "-plist", "loop2"}).output, "Could not find disk: loop2\n");
    EXPECT_EQ(machine.run({"info", "-plist", "/no/such/path"}).output, "Could not find disk: /no/such/path\n");

    struct Case {
        ProcessResult lsblk;
        const char* output;
    };
    // A failing lsblk has its own error text passed on unchanged. With status 0 the output itself
    // is judged: the first is JSON that breaks off, the second is valid JSON but an array where an
    // object with blockdevices is needed. Both get the same sentence.
    const Case failures[] = {
        {printed("", 32, "lsblk: unknown column\n"), "lsblk: unknown column\n"},
        {printed("{\"blockdevices\": [", 0), "lsblk printed a listing that couldn’t be read.\n"},
        {printed("[]", 0), "lsblk printed a listing that couldn’t be read.\n"},
    };
    for (const Case& failure : failures) {
        machine.answerWith(failure.lsblk);
        // Both verbs are tried because either one depends on the listing; info must not report sda
        // as unknown when the listing is what failed.
        for (const Args& arguments : {Args{"list", "-plist"}, Args{"info", "-plist", "sda"}}) {
            const DiskToolResult result = machine.run(arguments);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.output, failure.output);
        }
    }
}

TEST(LinuxDiskTool, ToleratesNullAndMissingFields) {
    // sdc has a null size, sdd has no size and its child no start, and none has a device number.
    // The last three entries are no usable disks: one without a name, a bare number, and a name
    // that isn't a plain file name. They are skipped one by one and don't spoil the listing for
    // the others.
    Machine machine(R"({"blockdevices": [{"name": "sdc", "type": "disk", "size": null},
                                          {"name": "sdd", "type": "disk", "children": [{"name": "sdd1", "type": "part"}]},
                                          {"type": "disk"}, 7, {"name": "../x", "type": "disk"}]})");
    const Dictionary list = machine.plist({"list", "-plist"});
    EXPECT_EQ(list.at("AllDisks"), PlistValue(Array{"sdc", "sdd", "sdd1"}));
    const Dictionary partition = machine.plist({"info", "-plist", "sdd1"});
    // An unknown offset is left out, since 0 would be a real place on the disk, but an unknown
    // size is reported as 0.
    EXPECT_EQ(partition.count("PartitionMapPartitionOffset"), 0u);
    EXPECT_EQ(partition.at("Size"), PlistValue(std::int64_t{0}));
}

TEST(LinuxDiskTool, RefusesWhatNeedsAMac) {
    Machine machine;
    struct Case {
        Args arguments;
        const char* output;
    };
    // The sentence names the verb as it was typed, and for apfs the second word too, so "apfs
    // convert" and "convert" can be told apart. For resizeVolume, asking for the limits is refused
    // like the change itself.
    const Case cases[] = {
        {{"resizeVolume", "sdb1", "10G"}, "resizeVolume isn’t available on Linux.\n"},
        {{"resizeVolume", "sdb1", "limits", "-plist"}, "resizeVolume isn’t available on Linux.\n"},
        {{"eraseVolume", "JHFS+", "Work", "sdb1"}, "eraseVolume isn’t available on Linux.\n"},
        {{"apfs", "addVolume", "sdb1", "APFS", "Work"}, "apfs addVolume isn’t available on Linux.\n"},
        {{"apfs", "convert", "sdb1"}, "apfs convert isn’t available on Linux.\n"},
        {{"convert", "sdb1"}, "convert isn’t available on Linux.\n"},
    };
    for (const Case& c : cases) {
        const DiskToolResult result = machine.run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.front();
        EXPECT_EQ(result.output, c.output);
    }
    // Listing containers is a question and not a change, so it succeeds with an empty list instead
    // of being refused.
    EXPECT_EQ(machine.plist({"apfs", "list", "-plist"}), (Dictionary{{"Containers", Array{}}}));
    // None of these needed a listing.
    EXPECT_EQ(machine.runner.launches().size(), 0u);

    // This tool is built from the runner and roots alone. launchCommand() doesn't run anything: a
    // refusal comes back as an empty launch with the sentence beside it, and here without the line
    // break that run() puts at the end.
    LinuxDiskTool tool(machine.runner, machine.roots);
    EXPECT_EQ(tool.launchCommand(kDiskutil, {"eraseVolume", "ExFAT", "X", "sdb1"}),
              (DiskToolLaunch{{}, "eraseVolume isn’t available on Linux."}));
}

}  // namespace
}  // namespace dravik

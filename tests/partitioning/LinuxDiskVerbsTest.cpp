// Every partition action Linux carries out, end to end on a real loop
// device: the action resolved against a fresh reading, run through the
// disk utility's Linux stand-in and its tools, then read back through the
// layout reader and, independently, by blkid. Runs as root only; only the
// test's own loop device is admitted, and volumes are mounted in the
// test's own folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>

#include "Environment.h"
#include "GrowErrorText.h"
#include "LoopDisk.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"
#include "platform/MountTable.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kDiskBytes = 256 * kMiB;

// What blkid reads on the device itself, past any cache.
std::string probed(const std::string& node, const std::string& tag) {
    try {
        std::string value = test::runOrThrow({"blkid", "-p", "-o", "value", "-s", tag, node});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    } catch (const std::runtime_error&) {
        return "";  // nothing there
    }
}

class LinuxDiskVerbs : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
        m_disk = std::make_unique<test::LoopDisk>(
            m_tree.path("disk.img"), kDiskBytes,
            std::vector<test::LoopDisk::Partition>{{2048, 65536, "EF00", "vfat", "EFI"},
                                                   // 20 MiB of nothing between them
                                                   {108544, 65536, "0700", "exfat", "Photos"}});
        const std::string own = m_disk->name();
        LinuxDiskRoots roots;
        roots.media = m_tree.makeDir("media");
        roots.user = "person";
        m_media = roots.media + "/person";
        // By name and image: a number this test let go may be another's disk by now.
        const std::string image = m_disk->image();
        m_tool = std::make_unique<LinuxDiskTool>(ProcessRunner::system(), roots, [own, image](const std::string& disk) {
            std::ifstream backing("/sys/block/" + disk + "/loop/backing_file");
            std::string file;
            return disk == own && std::getline(backing, file) && file == image;
        });
    }

    void TearDown() override {
        // Whatever a failed test left mounted goes before the disk does.
        if (const auto mounts = MountTable::current())
            for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
                if (mount->mountPoint.rfind(m_tree.root(), 0) == 0) test::runOrThrow({"umount", "-l", mount->mountPoint});
    }

    DiskUtility utility() const { return DiskUtility(*m_tool); }
    std::vector<DiskLayout> disks() const { return DiskutilLayoutReader{utility()}.disks(); }
    DiskLayout disk() const {
        const auto all = disks();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? DiskLayout{} : all.front();
    }
    DiskSegment segment(const std::string& id) const {
        for (const DiskSegment& each : disk().segments)
            if (each.id == id) return each;
        ADD_FAILURE() << id << " is not on the disk";
        return {};
    }
    std::vector<DiskSegment> partitions() const {
        std::vector<DiskSegment> found;
        for (const DiskSegment& each : disk().segments)
            if (each.kind == DiskSegment::Kind::partition) found.push_back(each);
        return found;
    }
    // Resolved against a fresh reading, then carried out, as the model does.
    void perform(const PartitionAction& action) const {
        DiskutilPartitionActions actions(nullptr, m_tree.path("snapshots"), utility());
        actions.perform(action.resolved(disks()));
    }
    std::string node(int number) const { return "/dev/" + m_disk->partition(number); }

    test::TempTree m_tree;
    std::string m_media;
    std::unique_ptr<test::LoopDisk> m_disk;
    std::unique_ptr<LinuxDiskTool> m_tool;
};

TEST_F(LinuxDiskVerbs, ErasesAVolumeAsExFATAndMountsIt) {
    perform(PartitionAction::Erase{segment(m_disk->partition(1)), NewPartitionFormat::exfat, "  Archive "});

    const DiskSegment erased = segment(m_disk->partition(1));
    EXPECT_EQ(erased.format, PartitionFormat::exfat);
    EXPECT_EQ(erased.name, "Archive");
    EXPECT_EQ(erased.mountPoint, m_media + "/Archive");
    EXPECT_EQ(probed(node(1), "TYPE"), "exfat");
    EXPECT_EQ(probed(node(1), "PART_ENTRY_TYPE"), "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7");
    // The other partition is untouched.
    EXPECT_EQ(probed(node(2), "LABEL"), "Photos");

    // Quotes, "/" and a new line stay in the label; the folder has none of the last two.
    perform(PartitionAction::Erase{segment(m_disk->partition(1)), NewPartitionFormat::exfat, "\"Q\"/a\nb"});
    EXPECT_EQ(probed(node(1), "LABEL"), "\"Q\"/a\nb");
    EXPECT_EQ(segment(m_disk->partition(1)).mountPoint, m_media + "/\"Q\"_a_b");
    EXPECT_NE(::access((m_media + "/Archive").c_str(), F_OK), 0) << "the old folder is removed";
}

TEST_F(LinuxDiskVerbs, ErasesAVolumeAsFAT32WithItsLabelInUpperCase) {
    perform(PartitionAction::Erase{segment(m_disk->partition(2)), NewPartitionFormat::fat32, "Archive"});

    const DiskSegment erased = segment(m_disk->partition(2));
    EXPECT_EQ(erased.format, PartitionFormat::fat);
    EXPECT_EQ(erased.name, "ARCHIVE");
    EXPECT_EQ(probed(node(2), "TYPE"), "vfat");
    EXPECT_EQ(probed(node(2), "PART_ENTRY_TYPE"), "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7");
}

TEST_F(LinuxDiskVerbs, RenamesRepairsUnmountsAndMountsAVolume) {
    perform(PartitionAction::Mount{segment(m_disk->partition(2))});
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, m_media + "/Photos");

    // Mounted: diskutil is given the mount point, and it is mounted again under its new name.
    perform(PartitionAction::Rename{segment(m_disk->partition(2)), " Trips "});
    EXPECT_EQ(probed(node(2), "LABEL"), "Trips");
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, m_media + "/Trips");
    EXPECT_NE(::access((m_media + "/Photos").c_str(), F_OK), 0) << "the old folder is removed";

    perform(PartitionAction::FirstAid{segment(m_disk->partition(2))});
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, m_media + "/Trips");

    perform(PartitionAction::Unmount{segment(m_disk->partition(2))});
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, std::nullopt);

    // Not mounted: renamed by its identifier and left unmounted.
    perform(PartitionAction::Rename{segment(m_disk->partition(2)), "Done"});
    EXPECT_EQ(segment(m_disk->partition(2)).name, "Done");
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, std::nullopt);
}

TEST_F(LinuxDiskVerbs, DeletesAPartitionAndAddsPartitionsIntoTheFreeSpace) {
    perform(PartitionAction::Delete{segment(m_disk->partition(2))});
    ASSERT_EQ(partitions().size(), 1u);
    EXPECT_EQ(probed(node(2), "TYPE"), "");

    // After the EFI partition (ending at 33 MiB), 16 MiB of exFAT.
    const DiskLayout before = disk();
    const DiskSegment efi = before.segments.at(0);
    const DiskSegment gap = before.segments.at(1);
    perform(PartitionAction::Add{gap, efi, NewPartitionFormat::exfat, "New", 16 * kMiB});
    auto added = partitions();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].offset, 33 * kMiB);
    EXPECT_EQ(added[1].size, 16 * kMiB);
    EXPECT_EQ(added[1].name, "New");
    EXPECT_EQ(added[1].format, PartitionFormat::exfat);
    EXPECT_EQ(added[1].mountPoint, m_media + "/New");

    // Without a size: all the rest, up to the backup GUID table.
    const DiskLayout now = disk();
    perform(PartitionAction::Add{now.segments.back(), added[1], NewPartitionFormat::fat32, "Rest", std::nullopt});
    added = partitions();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[2].offset, 49 * kMiB);
    EXPECT_EQ(added[2].offset + added[2].size, kDiskBytes - 33 * 512);
    EXPECT_EQ(added[2].name, "REST");
    EXPECT_EQ(probed("/dev/" + added[2].id, "TYPE"), "vfat");
}

TEST_F(LinuxDiskVerbs, ErasesTheWholeDiskIntoAnEFIPartitionAndAVolume) {
    perform(PartitionAction::Mount{segment(m_disk->partition(2))});
    perform(PartitionAction::EraseDisk{disk(), NewPartitionFormat::exfat, "Backup"});

    const auto found = partitions();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].offset, kMiB);
    EXPECT_EQ(found[0].size, 200 * kMiB);
    EXPECT_EQ(found[0].format, PartitionFormat::efi);
    EXPECT_EQ(probed(node(1), "LABEL"), "EFI");
    EXPECT_EQ(probed(node(1), "TYPE"), "vfat");
    EXPECT_EQ(found[1].offset, 201 * kMiB);
    EXPECT_EQ(found[1].name, "Backup");
    EXPECT_EQ(found[1].format, PartitionFormat::exfat);
    EXPECT_EQ(found[1].mountPoint, m_media + "/Backup");
    EXPECT_GT(found[1].size, 50 * kMiB);
}

TEST_F(LinuxDiskVerbs, EjectUnmountsAndDetachesTheLoopDevice) {
    perform(PartitionAction::Mount{segment(m_disk->partition(2))});
    perform(PartitionAction::Eject{disk()});
    m_disk->markDetached();
    // A loop device another program still holds open (a prober woken by the
    // unmount) is detached by the kernel as soon as that program lets go.
    EXPECT_TRUE(test::eventually([&] { return test::runOrThrow({"losetup", "-j", m_disk->image()}).empty(); }));
    EXPECT_TRUE(disks().empty());
    const auto mounts = MountTable::current();
    ASSERT_TRUE(mounts.has_value());
    for (const MountEntry& mount : *mounts) EXPECT_NE(mount.mountPoint.rfind(m_media, 0), 0u);
}

TEST_F(LinuxDiskVerbs, RefusesWhatCannotBeDoneAndLeavesTheDiskAsItWas) {
    const std::string photos = m_disk->partition(2);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string expected;  // the start of the sentence
    };
    const std::vector<Case> cases{
        {"a size past the free space", {"addPartition", m_disk->partition(1), "ExFAT", "X", "30000000B"},
         "A partition of 30000000 bytes doesn’t fit after " + m_disk->partition(1)},
        {"a size past the disk's end", {"addPartition", photos, "ExFAT", "X", "999999999B"},
         "A partition of 999999999 bytes doesn’t fit after " + photos},
        {"a label exFAT can't hold", {"rename", photos, "Twelve chars"}, "input string is too long"},
        {"a file system Linux can't make", {"eraseVolume", "APFS", "X", photos}, "eraseVolume isn’t available on Linux."},
        {"a device that isn't there", {"mount", "loop999p1"}, "Could not find disk: loop999p1"},
    };
    for (const Case& c : cases) {
        const std::string error = test::growErrorOf([&] { utility().run(c.arguments); });
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(partitions().size(), 2u) << c.what;
        EXPECT_EQ(probed(node(2), "LABEL"), "Photos") << c.what;
    }

    // No room: a partition right after the other one.
    test::runOrThrow({"sgdisk", "-n3:67584:+1M", m_disk->device()});
    test::runOrThrow({"partx", "-a", "--nr", "3", m_disk->device()});
    const std::string error =
        test::growErrorOf([&] { utility().run({"addPartition", m_disk->partition(1), "ExFAT", "X", "0"}); });
    EXPECT_EQ(error, "There’s no room after " + m_disk->partition(1) + " on " + m_disk->name() + ".");
}

TEST_F(LinuxDiskVerbs, RefusesToEraseABusyVolume) {
    perform(PartitionAction::Mount{segment(m_disk->partition(2))});
    const std::string file = m_media + "/Photos/open.txt";
    const int held = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    const std::string error = test::growErrorOf(
        [&] { perform(PartitionAction::Erase{segment(m_disk->partition(2)), NewPartitionFormat::exfat, "Other"}); });
    ::close(held);
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    EXPECT_EQ(probed(node(2), "LABEL"), "Photos");
    EXPECT_EQ(segment(m_disk->partition(2)).mountPoint, m_media + "/Photos");
}

TEST_F(LinuxDiskVerbs, FindsNothingOnALoopDeviceDetachedBeforeTheVerb) {
    const DiskSegment photos = segment(m_disk->partition(2));
    test::runOrThrowOnceFree({"partx", "-d", m_disk->device()});
    test::runOrThrow({"losetup", "-d", m_disk->device()});
    m_disk->markDetached();
    const std::string error =
        test::growErrorOf([&] { utility().run({"eraseVolume", "ExFAT", "X", photos.id}); });
    EXPECT_EQ(error, "Could not find disk: " + photos.id);
}

// The loop device goes away between the listing and the format: a stand-in
// for mkfs.exfat, first on PATH, detaches it and then runs the real tool.
// Another program probing the partition (another test's blkid) keeps it
// busy for a moment: the stand-in tries its removal for up to 10 s.
TEST_F(LinuxDiskVerbs, ReportsALoopDetachedMidVerbAndLosesNothing) {
    const std::string device = m_disk->device();
    const std::string stub = m_tree.writeFile(
        "bin/mkfs.exfat", "#!/bin/sh\nPATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
                          "i=0; until partx -d " + device + "; do i=$((i+1)); [ $i -lt 100 ] || exit 99; sleep 0.1; done\n"
                          "losetup -d " + device + " || exit 99\nexec mkfs.exfat \"$@\"\n");
    ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
    test::EnvironmentGuard environment(m_tree.makeDir("environment"));
    const char* path = std::getenv("PATH");
    environment.set("PATH", m_tree.path("bin") + ":" + (path ? path : ""));

    const std::string photos = m_disk->partition(2);
    const std::string error = test::growErrorOf([&] { utility().run({"eraseVolume", "ExFAT", "Other", photos}); });
    // The stub gave the number up: by now it may be another test's disk.
    // Whatever still holds this image is ours to detach.
    m_disk->markDetached();
    const auto attached = [&] { return test::runOrThrow({"losetup", "-j", m_disk->image()}); };
    // losetup -d on a device someone still has open only marks it; the
    // kernel detaches it when the last one closes.
    const bool released = test::eventually([&] { return attached().empty(); });
    if (const std::string left = released ? "" : attached(); !left.empty())
        test::runOrThrow({"losetup", "-d", left.substr(0, left.find(':'))});
    ASSERT_TRUE(released) << error;
    EXPECT_NE(error.find(photos), std::string::npos) << error;  // mkfs.exfat's own words about the node
    // The image still holds the volume as it was.
    EXPECT_EQ(test::runOrThrow({"blkid", "-p", "-o", "value", "-s", "LABEL", "-O",
                                std::to_string(108544 * 512), m_disk->image()}),
              "Photos\n");
}

}  // namespace
}  // namespace dravik

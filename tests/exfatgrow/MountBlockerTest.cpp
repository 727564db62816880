// Holding off mounts through the disk lock: a real flock(1) sees the lock,
// the disk tool refuses to mount what is blocked, and a disk that cannot be
// locked blocks nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "exfatgrow/MountBlocker.h"
#include "platform/MountBlocking.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

TEST(MountBlocker, IsPartitionFollowsTheKernelsNames) {
    const struct {
        const char* name;
        const char* whole;
        bool partition;
    } cases[] = {
        {"sdb1", "sdb", true},           {"sdb12", "sdb", true},        {"loop3p1", "loop3", true},
        {"nvme0n1p2", "nvme0n1", true},  {"nvme0n10", "nvme0n1", false}, {"sdb", "sdb", false},
        {"sdba", "sdb", false},          {"sdba1", "sdb", false},       {"loop3p", "loop3", false},
        {"loop31", "loop3", false},      {"sdb1", "", false},           {"mmcblk0p1", "mmcblk0", true},
    };
    for (const auto& row : cases) EXPECT_EQ(isPartition(row.name, row.whole), row.partition) << row.name << " of " << row.whole;
}

TEST(MountBlocker, HoldsTheDiskLockUntilStoppedAndRefusesMounts) {
    const std::string flock = test::findOnPath("flock");
    if (flock.empty()) DRAVIK_SKIP_MISSING_TOOL() << "flock(1) is not installed";
    test::TempTree tree;
    // A regular file stands for the disk node: flock works on both alike.
    const std::string dev = tree.makeDir("dev");
    std::ofstream(dev + "/dravikblk7") << "";
    const std::string node = dev + "/dravikblk7";
    LinuxDiskTool tool(ProcessRunner::system());
    auto mount = [&](const std::string& id) {
        return tool.run("/usr/sbin/diskutil", {"mount", id}, std::nullopt);
    };

    {
        auto blocking = MountBlocking::start("dravikblk7", dev);
        EXPECT_NE(test::run({flock, "-n", "-x", node, "true"}), 0);
        EXPECT_TRUE(MountBlocking::isBlocked("dravikblk7"));
        EXPECT_TRUE(MountBlocking::isBlocked("dravikblk7p2"));
        EXPECT_FALSE(MountBlocking::isBlocked("dravikblk70"));
        const DiskToolResult refused = mount("dravikblk7p2");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output, "Volume on dravikblk7p2 failed to mount: This disk is being resized\n");
        EXPECT_EQ(tool.run("/usr/sbin/diskutil", {"mountDisk", "/dev/dravikblk7"}, std::nullopt).output,
                  "Volume on /dev/dravikblk7 failed to mount: This disk is being resized\n");
        blocking->stop();
        blocking->stop();
        EXPECT_EQ(test::run({flock, "-n", "-x", node, "true"}), 0);
        EXPECT_FALSE(MountBlocking::isBlocked("dravikblk7p2"));
        EXPECT_NE(mount("dravikblk7p2").output.find("Could not find disk"), std::string::npos);
    }
    {
        // Stopped by going away, also without stop().
        MountBlocking::start("dravikblk7", dev);
        EXPECT_EQ(test::run({flock, "-n", "-x", node, "true"}), 0);
        MountBlocker blocker("dravikblk7");  // under /dev, where no such disk is: nothing is blocked
        EXPECT_FALSE(MountBlocking::isBlocked("dravikblk7"));
        blocker.stop();
        blocker.stop();
    }
}

}  // namespace
}  // namespace dravik

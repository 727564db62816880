// The last check before a disk is written, over fake mount tables, swap
// lists and sysfs trees: a machine whose root lies on LVM spanning two
// disks, whose home is on LUKS, with a bind-mounted home, swap on a
// partition and in a file, an EFI partition at /boot/efi, and disks that
// hold nothing of the system.
#include <gtest/gtest.h>

#include "TempTree.h"
#include "platform/DiskWriteGuard.h"

namespace dravik {
namespace {

struct Machine {
    test::TempTree tree;
    DiskWriteGuardRoots roots;

    Machine() {
        roots.sys = tree.makeDir("sys");
        roots.dev = tree.makeDir("dev");
        roots.home = "/home/person";
    }

    // A whole disk with numbered partitions, as sysfs lays them out.
    void disk(const std::string& name, int major, int minor, const std::vector<int>& partitions = {}) {
        tree.makeDir("sys/devices/block/" + name);
        tree.symlink("../../devices/block/" + name, "sys/class/block/" + name);
        tree.symlink("../../devices/block/" + name, "sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor));
        for (int number : partitions) {
            const std::string partition = name + (std::isdigit(static_cast<unsigned char>(name.back())) ? "p" : "") +
                                          std::to_string(number);
            const std::string folder = "devices/block/" + name + "/" + partition;
            tree.writeFile("sys/" + folder + "/partition", std::to_string(number) + "\n");
            tree.symlink("../../" + folder, "sys/class/block/" + partition);
            tree.symlink("../../" + folder,
                         "sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor + number));
        }
    }
    // A device-mapper device over `below`, with its /dev/mapper name.
    void mapped(const std::string& name, int minor, const std::string& alias, const std::vector<std::string>& below) {
        tree.makeDir("sys/devices/virtual/block/" + name);
        tree.symlink("../../devices/virtual/block/" + name, "sys/class/block/" + name);
        tree.symlink("../../devices/virtual/block/" + name, "sys/dev/block/254:" + std::to_string(minor));
        for (const std::string& slave : below)
            tree.symlink("../../" + slave, "sys/devices/virtual/block/" + name + "/slaves/" + slave);
        tree.symlink("../" + name, "dev/mapper/" + alias);
    }

    void tables(const std::string& mountInfo, const std::string& swaps) {
        roots.mountInfo = tree.writeFile("mountinfo", mountInfo);
        roots.swaps = tree.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n" + swaps);
    }
};

std::string refused(const std::string& disk, const std::string& what) {
    return "Dravik doesn’t change " + disk + " because it holds " + what + ", so nothing was changed.";
}

TEST(DiskWriteGuard, RefusesEveryDiskUnderTheSystemTheHomeFolderOrSwap) {
    Machine machine;
    machine.disk("nvme0n1", 259, 0, {1, 2});
    machine.disk("sdc", 8, 32, {1});
    machine.disk("sdb", 8, 16, {1, 2});
    machine.disk("sdd", 8, 48, {1});
    machine.disk("sde", 8, 64, {1});
    machine.disk("sdf", 8, 80, {1});
    machine.disk("sdg", 8, 96, {1});
    machine.disk("sdh", 8, 112, {1});
    machine.disk("loop0", 7, 0);
    machine.mapped("dm-0", 0, "vg-root", {"nvme0n1p2", "sdc1"});  // LVM over two disks
    machine.mapped("dm-1", 1, "luks-home", {"sdb2"});             // LUKS
    machine.mapped("dm-2", 2, "vg-home", {"dm-1"});                // LVM inside LUKS
    machine.tables(
        "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n"
        "30 22 8:97 / /boot/efi rw - vfat /dev/sdg1 rw\n"
        "31 22 254:2 / /srv/people rw - ext4 /dev/mapper/vg-home rw\n"
        "40 22 8:49 / /data rw - ext4 /dev/sdd1 rw\n"
        "41 22 8:49 /users /home rw - ext4 /dev/sdd1 rw\n"
        "50 22 8:81 / /data2 rw - ext4 /dev/sdf1 rw\n"
        "60 22 8:113 / /media/person/STICK rw - exfat /dev/sdh1 rw\n"
        "61 22 0:55 / /media/person/Fuse rw - fuseblk /dev/loop0 rw\n",
        "/dev/sde1\tpartition\t1048572\t0\t-2\n/data2/swap\\040file\tfile\t1048572\t0\t-3\n");

    struct Case {
        std::string disk;
        std::string expected;  // empty: allowed
    };
    const std::vector<Case> cases{
        {"nvme0n1", refused("nvme0n1", "“/”")},    // LVM
        {"sdc", refused("sdc", "“/”")},            // the second disk of the volume group
        {"sdg", refused("sdg", "“/boot/efi”")},
        {"sdd", refused("sdd", "the home folder")},  // bound from /data/users
        {"sde", refused("sde", "active swap")},
        {"sdf", refused("sdf", "active swap")},  // a swap file
        {"sdh", ""},
        {"loop0", ""},
        {"sdb", ""},  // LUKS and LVM, but nothing of the system
    };
    for (const Case& c : cases) EXPECT_EQ(DiskWriteGuard(machine.roots).refusal(c.disk).value_or(""), c.expected) << c.disk;

    // The home folder on LVM inside LUKS.
    machine.roots.home = "/srv/people/person";
    EXPECT_EQ(DiskWriteGuard(machine.roots).refusal("sdb"), refused("sdb", "the home folder"));
}

TEST(DiskWriteGuard, RefusesWhenATableCannotBeRead) {
    Machine machine;
    machine.disk("sdb", 8, 16, {1});
    machine.tables("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n", "");
    EXPECT_EQ(DiskWriteGuard(machine.roots).refusal("sdb"), std::nullopt);
    machine.roots.swaps = machine.tree.path("missing");
    EXPECT_EQ(DiskWriteGuard(machine.roots).refusal("sdb"),
              refused("sdb", "something this computer couldn’t check"));
}

}  // namespace
}  // namespace dravik

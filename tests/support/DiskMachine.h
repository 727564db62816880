#pragma once

// A machine's disks as the disk utility's Linux stand-in sees them: fake
// sysfs, udev and mount trees and an lsblk that prints a recorded listing
// (tests/fixtures/lsblk/machine.json: an internal NVMe disk under LVM, a
// SATA disk with a FUSE mount, a USB stick known only to udev, a loop
// device and zram). Header-only: the listing is found from the including
// test's DRAVIK_TEST_DIR, which lies beside tests/fixtures.
//
// Threads: build it on the test's thread; tools made from it may run on
// any thread while it lives.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeProcessRunner.h"
#include "TempTree.h"
#include "platform/DriveSmart.h"
#include "platform/Plist.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik::test {

inline std::string diskMachineListing() {
    std::ifstream in(DRAVIK_TEST_DIR "/../fixtures/lsblk/machine.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline ProcessResult printedResult(std::string output, int status = 0, std::string errors = {}) {
    ProcessResult result;
    result.status = ExitStatus{ExitStatus::Kind::exited, status};
    result.output = std::move(output);
    result.errorOutput = std::move(errors);
    return result;
}

struct DiskMachine {
    static constexpr const char* kDiskutil = "/usr/sbin/diskutil";

    TempTree tree;
    FakeProcessRunner runner;
    LinuxDiskRoots roots;
    std::shared_ptr<DriveSmart> smart;  // null: the drives under the fake trees

    explicit DiskMachine(std::string listing = diskMachineListing()) {
        roots.sys = tree.makeDir("sys");
        roots.udevData = tree.makeDir("udev");
        roots.dev = tree.makeDir("dev");
        roots.mountInfo = tree.writeFile("mountinfo",
                                         "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
                                         "30 22 259:1 / /boot/efi rw,relatime shared:5 - vfat /dev/nvme0n1p1 rw\n"
                                         "40 22 0:50 / /media/user/My\\040Data rw,nosuid - fuseblk /dev/sda1 rw\n"
                                         "45 22 8:17 / /media/user/STICK rw - exfat /dev/sdb1 rw\n");
        tree.writeFile("sys/block/loop0/loop/backing_file", "/var/tmp/photos.img\n");
        tree.writeFile("sys/class/block/sdb1/start", "2048\n");
        tree.writeFile("udev/b8:16", "S:disk/by-id/usb-Flash\nE:ID_PART_TABLE_TYPE=gpt\n");
        tree.writeFile("udev/b8:17",
                       "garbage line\nE:\nE:=x\nE:ID_FS_TYPE=exfat\nE:ID_FS_LABEL=My_\"Stick\"\n"
                       "E:ID_FS_LABEL_ENC=My\\x20\"Stick\"/\\x0a\\xff\nE:ID_PART_ENTRY_UUID=4d3c2b1a-aaaa-bbbb-cccc-ddddeeeeffff\n"
                       "E:ID_PART_ENTRY_TYPE=ebd0a0a2-b9e5-4433-87c0-68b6b72699c7\nE:ID_PART_TABLE_TYPE=dos\n");
        answerWith(printedResult(std::move(listing)));
    }

    // Every lsblk run prints `result` from now on.
    void answerWith(ProcessResult result) {
        runner.onRun([result](const ProcessRequest&, std::stop_token) { return result; });
    }

    // A tool over this machine, asking `smart` for the SATA verdict.
    std::unique_ptr<LinuxDiskTool> tool() { return std::make_unique<LinuxDiskTool>(runner, roots, LinuxDiskTool::Admission{}, smart); }

    DiskToolResult run(const std::vector<std::string>& arguments) { return tool()->run(kDiskutil, arguments, std::nullopt); }

    PlistValue::Dictionary plist(const std::vector<std::string>& arguments) {
        const DiskToolResult result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        const auto value = PlistValue::parse(result.output);
        if (!value || !value->dictionary()) {
            ADD_FAILURE() << "not a dictionary: " << result.output;
            return {};
        }
        return *value->dictionary();
    }
};

}  // namespace dravik::test

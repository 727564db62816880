// The parts of the partition verbs that need no disk: the folder names
// volumes are mounted under, and the wait for the kernel to show a changed
// partition table, over a fake sysfs tree on a manual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "DiskMachine.h"
#include "FakeProcessRunner.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "platform/PartitionRescanner.h"
#include "platform/linux/LinuxDiskTool.h"
#include "platform/linux/ToolDiskWriter.h"

namespace dravik {
namespace {

// Checks how volumes get their mount folder names, how the wait for the kernel ends, and which
// steps a partition verb takes through which writer. The wait runs on a second thread that polls a
// fake sysfs tree, while the test moves a manual clock and changes the tree between polls. The
// verbs run through a LinuxDiskTool holding two recording writers, so their order of steps, or
// that there were none, can be compared as text. The last test drives the real ToolDiskWriter with
// failing tools to pin its sentences.
TEST(LinuxDiskVerbsMountFolders, NamesAFolderAfterTheLabelThatNothingElseHas) {
    struct Case {
        std::string label;
        std::set<std::string> taken;
        std::string expected;
    };
    // A slash, a control character and a leading dot each become an underscore; in ".." only the
    // first dot is replaced, giving "_.", which no longer means the parent folder. Other
    // characters, such as umlauts, stay. A taken name gets a number from 1 upwards: "Photos" and
    // "Photos 1" are taken, so "Photos 2" is next. An empty label falls back to the device name,
    // which is numbered in the same way.
    const std::vector<Case> cases{
        {"Photos", {}, "Photos"},
        {"Photos", {"Photos", "Photos 1"}, "Photos 2"},
        {"a/b/c", {}, "a_b_c"},
        {".hidden", {}, "_hidden"},
        {"..", {}, "_."},
        {"two\nlines\ttab\x7f", {}, "two_lines_tab_"},
        {"Ünïcode ✓", {}, "Ünïcode ✓"},
        {"", {}, "loop0p1"},
        {"", {"loop0p1"}, "loop0p1 1"},
    };
    for (const Case& c : cases) {
        const std::string name = LinuxDiskTool::mountFolderName(
            c.label, "loop0p1", [&](const std::string& candidate) { return c.taken.count(candidate) > 0; });
        EXPECT_EQ(name, c.expected) << c.label;
    }
}

// Runs the wait for loop7 against a tree the test controls. A test calls wait() once, lets the
// waiter fall asleep on the clock, changes the tree and then moves the clock. Changes made while
// the waiter sleeps can't be seen half done.
class LinuxDiskVerbsSettle : public ::testing::Test {
protected:
    // Start and size are in sectors, the same unit as in PartitionExtent, so the numbers compare
    // directly. Showing the same number again overwrites the earlier values, which is how a
    // partition moves.
    void show(int number, std::int64_t start, std::int64_t sectors) {
        const std::string folder = "sys/class/block/loop7/loop7p" + std::to_string(number);
        m_tree.writeFile(folder + "/partition", std::to_string(number) + "\n");
        m_tree.writeFile(folder + "/start", std::to_string(start) + "\n");
        m_tree.writeFile(folder + "/size", std::to_string(sectors) + "\n");
    }
    std::future<bool> wait(const std::vector<PartitionExtent>& expected) {
        std::promise<bool> promise;
        // The future has to be taken before the promise is moved into the thread below.
        auto result = promise.get_future();
        // The expected table is captured by copy because a caller may pass a temporary, as
        // wait({}) does, which is gone while the thread still runs. The lambda is mutable so that
        // it may set the promise it owns.
        m_waiter = std::jthread([this, expected, promise = std::move(promise)]() mutable {
            promise.set_value(waitForKernelPartitions(m_clock, m_tree.path("sys"), "loop7", expected));
        });
        return result;
    }
    // The waiter has looked at sysfs again and gone back to sleep.
    void step(double seconds) {
        // Use this only while the wait is expected to go on. Once it has ended nobody sleeps on
        // the clock any more, so the last move in a test calls advance() directly and then reads
        // the future.
        m_clock.advance(seconds);
        m_clock.waitForSleepers(1);
    }

    test::TempTree m_tree;
    test::ManualClock m_clock;
    std::jthread m_waiter;  // last: joined before the clock and tree go
};

TEST_F(LinuxDiskVerbsSettle, WaitsUntilTheKernelShowsExactlyTheTable) {
    show(1, 2048, 65536);
    show(3, 4096, 100);  // left over from the old table
    // The kernel shows 1 and 3 at first while the table has 1 and 2. So the test needs two things
    // to happen, in either order: 2 has to appear at the right place and 3 has to go.
    const std::vector<PartitionExtent> expected{{1, 2048, 65536}, {2, 108544, 65536}};
    auto settled = wait(expected);
    // This makes sure that the waiter has taken its first look before the tree changes; otherwise
    // it might start with the later state and the steps below would prove nothing.
    m_clock.waitForSleepers(1);

    show(2, 100000, 65536);  // not yet where the table has it
    step(1.0);
    // A wait of zero seconds only asks whether the answer is there. Number 2 exists with the right
    // size but starts at 100000 instead of 108544, so a match on number and size alone isn't
    // enough.
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    show(2, 108544, 65536);
    step(1.0);
    // Now both expected partitions match, and the leftover third is what still holds the wait up.
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // Only the partition file is emptied; the folder with its start and size stays, and that
    // already counts as gone. At 3 seconds in all, the test is still within the time limit.
    m_tree.writeFile("sys/class/block/loop7/loop7p3/partition", "");  // the old one going away
    m_clock.advance(1.0);
    EXPECT_TRUE(settled.get());
}

TEST_F(LinuxDiskVerbsSettle, GivesUpAfterFiveSeconds) {
    show(1, 2048, 65536);
    auto settled = wait({});  // an emptied table the kernel never catches up with
    m_clock.waitForSleepers(1);
    // The limit is approached from both sides: at 4.9 seconds the wait must still be going, and at
    // 4.9 + 0.2 = 5.1 it must have given up with false.
    step(4.9);
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    m_clock.advance(0.2);
    EXPECT_FALSE(settled.get());
}

// Writes nothing: records each step and answers as told.
class RecordingDiskWriter final : public DiskWriter {
public:
    // The name goes in front of each recorded step, so a comparison shows which of two writers was
    // asked.
    explicit RecordingDiskWriter(std::string name) : m_name(std::move(name)) {}
    // Any step returns this until a test changes it. The default status 0 lets a verb run through
    // all its steps; a nonzero one makes its first step fail.
    DiskWriteResult answer{0, "", ""};
    std::vector<std::string> steps;

    DiskWriteResult createTable(const std::string& d) override { return step("createTable " + d); }
    DiskWriteResult createPartition(const std::string& d, std::int64_t o, std::int64_t b, const std::string& t,
                                    const std::string& f, const std::string& l) override {
        return step("createPartition " + d + " " + std::to_string(o) + " " + std::to_string(b) + " " + t + " " + f +
                    " " + l);
    }
    DiskWriteResult deletePartition(const std::string& d, const std::string& p, int n) override {
        return step("deletePartition " + d + " " + p + " " + std::to_string(n));
    }
    DiskWriteResult setType(const std::string& d, const std::string& p, int n, const std::string& t) override {
        return step("setType " + d + " " + p + " " + std::to_string(n) + " " + t);
    }
    DiskWriteResult format(const std::string& p, const std::string& f, const std::string& l) override {
        return step("format " + p + " " + f + " " + l);
    }
    DiskWriteResult setLabel(const std::string& p, const std::string& f, const std::string& l) override {
        return step("setLabel " + p + " " + f + " " + l);
    }
    DiskWriteResult repair(const std::string& p, const std::string& f) override { return step("repair " + p + " " + f); }
    DiskWriteResult mount(const std::string& p, const std::string& f, const std::string& folder) override {
        return step("mount " + p + " " + f + " " + folder);
    }
    DiskWriteResult unmount(const std::string& p, const std::string& folder) override {
        return step("unmount " + p + " " + folder);
    }
    DiskWriteResult detachLoop(const std::string& d) override { return step("detachLoop " + d); }
    DiskWriteResult powerOff(const std::string& d) override { return step("powerOff " + d); }

private:
    // The step is recorded before the answer is given, so a step that is told to fail still
    // appears in the list.
    DiskWriteResult step(std::string text) {
        steps.push_back(m_name + ": " + std::move(text));
        return answer;
    }
    std::string m_name;
};

// The recorded machine of the listing tests: a USB stick sdb with an exFAT
// volume at /media/user/STICK, and an NVMe disk whose EFI partition is /boot/efi.
struct RecordedMachine {
    test::TempTree tree;
    test::FakeProcessRunner runner;
    LinuxDiskRoots roots;
    // The writers are shared with the tool made in run(), so their steps pile up over several runs
    // and can be read after that tool is gone.
    std::shared_ptr<RecordingDiskWriter> tools = std::make_shared<RecordingDiskWriter>("tools");
    std::shared_ptr<RecordingDiskWriter> service = std::make_shared<RecordingDiskWriter>("service");

    RecordedMachine() {
        roots.sys = tree.makeDir("sys");
        roots.udevData = tree.makeDir("udev");
        roots.dev = tree.makeDir("dev");
        roots.media = tree.makeDir("media");
        roots.user = "person";
        roots.home = "/home/person";
        // Only the heading line is there, so no partition counts as swap in use.
        roots.swaps = tree.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n");
        // The third field is the device number: 8:17 is sdb1 and 259:1 is nvme0n1p1. The file
        // never changes during a test, so the stick still counts as mounted after a recorded
        // unmount.
        roots.mountInfo = tree.writeFile("mountinfo",
                                         "30 22 259:1 / /boot/efi rw,relatime - vfat /dev/nvme0n1p1 rw\n"
                                         "45 22 8:17 / /media/user/STICK rw - exfat /dev/sdb1 rw\n");
        tree.writeFile("sys/devices/block/nvme0n1/nvme0n1p1/partition", "1\n");
        // Seen from sys/class/block the link leads to sys/devices/block/nvme0n1/nvme0n1p1, which
        // puts the partition inside the folder of its disk.
        tree.symlink("../../devices/block/nvme0n1/nvme0n1p1", "sys/class/block/nvme0n1p1");
        tree.writeFile("sys/class/block/sdb1/partition", "1\n");
        std::ifstream in(DRAVIK_TEST_DIR "/../fixtures/lsblk/machine.json");
        std::stringstream listing;
        listing << in.rdbuf();
        ProcessResult printed;
        printed.status = ExitStatus{};
        printed.output = listing.str();
        // The request isn't looked at: whatever command the tool runs, it gets the lsblk listing.
        // The result is captured by copy, as the local one ends with the constructor.
        runner.onRun([printed](const ProcessRequest&, std::stop_token) { return printed; });
    }

    DiskToolResult run(const std::vector<std::string>& arguments) {
        // A new tool is made for each call, so what a second call knows comes from the tree and
        // the listing and not from the first one.
        LinuxDiskTool tool(runner, roots, {}, nullptr, LinuxDiskWriters{tools, service});
        return tool.run("/usr/sbin/diskutil", arguments, std::nullopt);
    }
};

TEST(LinuxDiskVerbsWriters, WritesWithTheToolsWhereItMayAndAsksTheServiceElsewhere) {
    RecordedMachine machine;
    // Nothing opens /dev/sdb here: the service is asked.
    EXPECT_EQ(machine.run({"unmount", "sdb1"}).status, 0);
    // An image this process may write: the tools, and no prompt.
    machine.tree.writeFile("dev/sdb", "");
    EXPECT_EQ(machine.run({"eraseVolume", "ExFAT", "Trips", "/dev/sdb1"}).status, 0);
    const std::string stick = machine.roots.media + "/person/";
    EXPECT_EQ(machine.service->steps, std::vector<std::string>{"service: unmount sdb1 /media/user/STICK"});
    // Erasing a volume takes four steps in this order: the volume has to be unmounted before it is
    // formatted, and it is mounted again only at the end. The mount folder is built from the media
    // root, the user and the new label, so it is Trips and no longer STICK. The service list above
    // holds nothing but the step of the first run.
    EXPECT_EQ(machine.tools->steps,
              (std::vector<std::string>{"tools: unmount sdb1 /media/user/STICK", "tools: format sdb1 exfat Trips",
                                        "tools: setType sdb sdb1 1 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "tools: mount sdb1 exfat " + stick + "Trips"}));
}

TEST(LinuxDiskVerbsWriters, GivesBackAFailedStepAndStopsThere) {
    RecordedMachine machine;
    // No dev/sdb exists here, so the service is the one asked, and its answer stands for a prompt
    // that was turned down.
    machine.service->answer = {1, "Cancelled. Nothing was written\n", ""};
    const DiskToolResult cancelled = machine.run({"eraseVolume", "ExFAT", "Trips", "sdb1"});
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_EQ(cancelled.output, "Cancelled. Nothing was written\n");
    // The unmount was asked for and failed, and no format follows it. The writer's text and status
    // reach the caller unchanged.
    EXPECT_EQ(machine.service->steps, std::vector<std::string>{"service: unmount sdb1 /media/user/STICK"});
}

TEST(LinuxDiskVerbsWriters, RefusesADiskTheGuardKeepsBeforeAnyStep) {
    RecordedMachine machine;
    // With a disk file present the tools could be used, so the refusal can't come from having no
    // way to write. It comes from what the disk holds: the partition's mount at /boot/efi keeps
    // the whole of nvme0n1.
    machine.tree.writeFile("dev/nvme0n1", "");
    const DiskToolResult result = machine.run({"unmount", "nvme0n1p1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Dravik doesn’t change nvme0n1 because it holds “/boot/efi”, so nothing was changed.\n");
    EXPECT_TRUE(machine.tools->steps.empty());
    EXPECT_TRUE(machine.service->steps.empty());
}

// What no tool here can do, and a read-only device, is refused before any
// step: nothing is unmounted for a change that would then fail.
TEST(LinuxDiskVerbsWriters, RefusesBeforeAnythingIsUnmounted) {
    RecordedMachine machine;
    machine.tree.writeFile("dev/sda", "");
    machine.tree.writeFile("dev/sdb", "");
    machine.tree.writeFile("sys/class/block/sda1/partition", "1\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    };
    // sda1 is NTFS, and the sentence names the file system and not the device, since the same
    // would hold for any such volume.
    const Case cases[] = {
        {{"rename", "sda1", "Trips"}, "Renaming NTFS volumes isn’t available on Linux.\n"},
        {{"repairVolume", "sda1"}, "First Aid on NTFS volumes isn’t available on Linux.\n"},
    };
    for (const Case& c : cases) {
        const DiskToolResult result = machine.run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments.front();
        EXPECT_EQ(result.output, c.output);
    }

    // The stick's volume set read-only (blockdev --setro), then the whole stick.
    std::string listing = test::diskMachineListing();
    // Changes one flag in the listing text: it finds the device by its quoted name, so "sdb"
    // doesn't match "sdb1", and then the first "ro": false after it, which is 11 characters long.
    // The listing is captured by reference, so the changes add up: after the second call both sdb1
    // and sdb are read-only. The runner gets a copy of the text as it is at that moment.
    const auto readOnly = [&](const std::string& name) {
        const std::size_t entry = listing.find("\"name\": \"" + name + "\"");
        const std::size_t flag = listing.find("\"ro\": false", entry);
        listing.replace(flag, 11, "\"ro\": true");
        machine.runner.onRun([printed = test::printedResult(listing)](const ProcessRequest&, std::stop_token) {
            return printed;
        });
    };
    readOnly("sdb1");
    for (const auto& arguments : {std::vector<std::string>{"eraseVolume", "ExFAT", "Trips", "sdb1"},
                                  std::vector<std::string>{"rename", "sdb1", "Trips"},
                                  std::vector<std::string>{"repairVolume", "sdb1"}})
        EXPECT_EQ(machine.run(arguments).output, "sdb1 is read-only, so nothing was changed.\n") << arguments.front();
    EXPECT_EQ(machine.run({"unmount", "sdb1"}).status, 0) << "a read-only volume still unmounts";
    readOnly("sdb");
    EXPECT_EQ(machine.run({"eraseDisk", "ExFAT", "Trips", "GPT", "sdb"}).output,
              "sdb is read-only, so nothing was changed.\n");
    // Over all the runs above, the allowed unmount is the single step the tools took; a refusal
    // that came too late would have left another unmount here.
    EXPECT_EQ(machine.tools->steps, std::vector<std::string>{"tools: unmount sdb1 /media/user/STICK"});
}

// A failing tool reads as a sentence of ours, with its own last lines kept
// in brackets; a mount the kernel has no driver for says so.
TEST(LinuxDiskVerbsWriters, EachFailingToolReadsAsASentenceWithItsWordsKept) {
    test::TempTree tree;
    test::FakeProcessRunner runner;
    // Answers a rescan with a default result, as the steps tried below are judged by the failing
    // tools alone.
    struct NoRescans final : PartitionRescanner {
        PartitionRescan rescan(const std::string&) override { return {}; }
    } rescanner;
    // The system clock will do, since no time passes on purpose here. The list of file systems has
    // neither vfat nor exfat, which agrees with what the fake mount says about vfat.
    ToolDiskWriter writer(runner, rescanner, Clock::system(),
                          {tree.makeDir("sys"), tree.makeDir("dev"), tree.writeFile("filesystems", "nodev\tsysfs\n\text4\n"),
                           tree.makeDir("media")});
    runner.onRun([](const ProcessRequest& request, std::stop_token) {
        // Keeps what follows the last slash, so a full path to mount becomes "mount". Without a
        // slash, rfind gives npos, and adding 1 wraps to 0, which keeps the entire name.
        const std::string tool = request.launch.executable.substr(request.launch.executable.rfind('/') + 1);
        if (tool == "mount") return test::printedResult("mount: /m/OLD: unknown filesystem type 'vfat'.\n", 32);
        // fsck's 1 says it corrected errors: 4 says it couldn't.
        return test::printedResult("exfatprogs version : 1.2.0\nWriting volume boot record: failed\n",
                                   tool.rfind("fsck", 0) == 0 ? 4 : 1);
    });
    struct Case {
        const char* what;
        std::function<DiskWriteResult()> step;
        std::string output;
    };
    // The bracket starts with the name of the tool that ran, and the lines of its output are
    // joined with "; ". That is why the last case reads "mount: mount:": the first is the added
    // name and the second the tool's own. The label case also pins that a vfat volume is renamed
    // with fatlabel.
    const Case cases[] = {
        {"format", [&] { return writer.format("loop3p2", "exfat", "Photos"); },
         "A new exFAT volume couldn’t be written on loop3p2. (mkfs.exfat: exfatprogs version : 1.2.0; Writing volume "
         "boot record: failed)\n"},
        {"label", [&] { return writer.setLabel("loop3p2", "vfat", "OLD"); },
         "The name of loop3p2 couldn’t be changed. (fatlabel: exfatprogs version : 1.2.0; Writing volume boot record: "
         "failed)\n"},
        {"repair", [&] { return writer.repair("loop3p2", "exfat"); },
         "First Aid couldn’t repair loop3p2. (fsck.exfat: exfatprogs version : 1.2.0; Writing volume boot record: "
         "failed)\n"},
        {"mount", [&] { return writer.mount("loop3p2", "vfat", tree.path("media/OLD")); },
         "This computer’s kernel has no FAT32 driver, so loop3p2 can’t be mounted. (mount: mount: /m/OLD: unknown "
         "filesystem type 'vfat'.)\n"},
    };
    for (const Case& c : cases) {
        const DiskWriteResult result = c.step();
        // The status only has to be nonzero, as the tools end with different ones: 32 for mount, 4
        // for fsck and 1 for the others. The sentence is compared exactly.
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_EQ(result.output, c.output) << c.what;
    }
}

}  // namespace
}  // namespace dravik

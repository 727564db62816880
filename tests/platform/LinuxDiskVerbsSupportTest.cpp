// The parts of the partition verbs that need no disk: the folder names
// volumes are mounted under, and the wait for the kernel to show a changed
// partition table, over a fake sysfs tree on a manual clock.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>

#include "ManualClock.h"
#include "TempTree.h"
#include "platform/PartitionRescanner.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

TEST(LinuxDiskVerbsMountFolders, NamesAFolderAfterTheLabelThatNothingElseHas) {
    struct Case {
        std::string label;
        std::set<std::string> taken;
        std::string expected;
    };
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

class LinuxDiskVerbsSettle : public ::testing::Test {
protected:
    void show(int number, std::int64_t start, std::int64_t sectors) {
        const std::string folder = "sys/class/block/loop7/loop7p" + std::to_string(number);
        m_tree.writeFile(folder + "/partition", std::to_string(number) + "\n");
        m_tree.writeFile(folder + "/start", std::to_string(start) + "\n");
        m_tree.writeFile(folder + "/size", std::to_string(sectors) + "\n");
    }
    std::future<bool> wait(const std::vector<PartitionExtent>& expected) {
        std::promise<bool> promise;
        auto result = promise.get_future();
        m_waiter = std::jthread([this, expected, promise = std::move(promise)]() mutable {
            promise.set_value(waitForKernelPartitions(m_clock, m_tree.path("sys"), "loop7", expected));
        });
        return result;
    }
    // The waiter has looked at sysfs again and gone back to sleep.
    void step(double seconds) {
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
    const std::vector<PartitionExtent> expected{{1, 2048, 65536}, {2, 108544, 65536}};
    auto settled = wait(expected);
    m_clock.waitForSleepers(1);

    show(2, 100000, 65536);  // not yet where the table has it
    step(1.0);
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    show(2, 108544, 65536);
    step(1.0);
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    m_tree.writeFile("sys/class/block/loop7/loop7p3/partition", "");  // the old one going away
    m_clock.advance(1.0);
    EXPECT_TRUE(settled.get());
}

TEST_F(LinuxDiskVerbsSettle, GivesUpAfterFiveSeconds) {
    show(1, 2048, 65536);
    auto settled = wait({});  // an emptied table the kernel never catches up with
    m_clock.waitForSleepers(1);
    step(4.9);
    EXPECT_EQ(settled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    m_clock.advance(0.2);
    EXPECT_FALSE(settled.get());
}

}  // namespace
}  // namespace dravik

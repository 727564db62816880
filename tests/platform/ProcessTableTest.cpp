#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempTree.h"
#include "platform/ProcessTable.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

const ProcessTable& table = ProcessTable::system();

TEST(ProcessTable, LiveProcessesTheirStartAndProgram) {
    const int own = static_cast<int>(::getpid());
    EXPECT_EQ(table.currentProcessID(), own);
    EXPECT_TRUE(table.isAlive(own));
    for (int notAProcess : {0, -1, -own}) {
        EXPECT_FALSE(table.isAlive(notAProcess)) << notAProcess;
        EXPECT_FALSE(table.startTime(notAProcess)) << notAProcess;
        EXPECT_FALSE(table.runsExecutable(notAProcess, currentExecutablePath())) << notAProcess;
    }
    const auto ownStart = table.startTime(own);
    ASSERT_TRUE(ownStart);
    EXPECT_EQ(table.startTime(own), ownStart);
    EXPECT_EQ(table.runsExecutable(own, currentExecutablePath()), true);
    EXPECT_EQ(table.runsExecutable(own, "/bin/sh"), false);
    EXPECT_EQ(table.runsExecutable(own, "/no/such/program"), false);

    // A command name may hold spaces and parentheses: the fields are read
    // after the last ")". The child runs sleep under such a name.
    test::TempTree tree;
    const std::string odd = tree.symlink("/bin/sleep", "a) b (c ) 1 2");
    ChildProcess child = ProcessRunner::system().start(ProcessLaunch{odd, {"30"}, {}, std::nullopt, false}, STDERR_FILENO);
    const auto childStart = table.startTime(child.pid());
    ASSERT_TRUE(childStart);
    EXPECT_GE(*childStart, *ownStart);
    EXPECT_EQ(table.runsExecutable(child.pid(), "/bin/sleep"), true);
    // The program file replaced while it runs (an update) is still its program.
    const std::string copy = tree.path("sleep-copy");
    std::filesystem::copy_file("/bin/sleep", copy);
    ChildProcess updated = ProcessRunner::system().start(ProcessLaunch{copy, {"30"}, {}, std::nullopt, false}, STDERR_FILENO);
    std::filesystem::copy_file("/bin/sleep", copy + ".new");
    std::filesystem::rename(copy + ".new", copy);
    EXPECT_EQ(table.runsExecutable(updated.pid(), copy), true);
    EXPECT_EQ(table.runsExecutable(child.pid(), copy), false);

    const int pid = child.pid();
    ::kill(pid, SIGKILL);
    child.reap();
    EXPECT_FALSE(table.isAlive(pid));
    EXPECT_FALSE(table.startTime(pid));
    EXPECT_FALSE(table.runsExecutable(pid, "/bin/sleep"));
}

}  // namespace
}  // namespace dravik

/*
 * Starts a real probe program through ProgramLauncher and checks what the new process looks like
 * from inside. The test sets LAUNCH_PROBE_REPORT before launching, the probe writes its state to
 * that path, and the test polls for the file and parses it into a ProbeReport. Launching is
 * asynchronous, so nothing about the child can be checked until the report has appeared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Environment.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "platform/AppLauncher.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

struct ProbeReport {
    int pid = -1;
    int sid = -1;
    std::vector<std::string> arguments;
    std::map<int, std::string> descriptors;
    std::vector<int> ignored, blocked;
};

// A line is a keyword and its values: "fd 0 /dev/null" sets descriptors[0] to "/dev/null". A file
// that cannot be opened gives a report with pid and sid still -1 and empty lists.
ProbeReport readReport(const std::string& path) {
    ProbeReport report;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "pid") words >> report.pid;
        if (key == "sid") words >> report.sid;
        // Taken by position, not by word, so an argument with spaces stays whole. The space after
        // "arg" must be there even for an empty argument, or substr(4) throws.
        if (key == "arg") report.arguments.push_back(line.substr(4));
        if (key == "fd") {
            int fd = -1;
            std::string target;
            words >> fd >> target;
            report.descriptors[fd] = target;
        }
        int signal = 0;
        if (key == "ignored" && words >> signal) report.ignored.push_back(signal);
        if (key == "blocked" && words >> signal) report.blocked.push_back(signal);
    }
    return report;
}

class AgentLauncher : public ::testing::Test {
protected:
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    std::string report = tree.path("report");

    void SetUp() override { environment.set("LAUNCH_PROBE_REPORT", report); }
    ProbeReport waitForReport() {
        // A timeout is recorded but does not stop the test, so callers may get a pid of -1.
        EXPECT_TRUE(test::eventually([&] { return pathExistsNoFollow(report); }));
        return readReport(report);
    }
};

TEST_F(AgentLauncher, StartsTheProgramApartFromItsCaller) {
    // What the caller has that must not reach the application: an ignored
    // SIGPIPE, a blocked signal, a descriptor open across exec.
    struct sigaction ignore {}, previousPipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
    const int inherited = ::open(tree.writeFile("held", "x").c_str(), O_RDONLY);

    ProgramLauncher launcher(LAUNCH_PROBE);
    launcher.launch({"--agent-launch"});

    ::close(inherited);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);

    const ProbeReport probe = waitForReport();
    EXPECT_EQ(probe.arguments, (std::vector<std::string>{LAUNCH_PROBE, "--agent-launch"}));
    EXPECT_EQ(probe.sid, probe.pid);  // a session of its own
    EXPECT_EQ(probe.descriptors,
              (std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}));
    EXPECT_TRUE(probe.ignored.empty());
    EXPECT_TRUE(probe.blocked.empty());

    // Once it has ended it is reaped, not left a zombie.
    EXPECT_TRUE(test::eventually([&] {
        launcher.reapEnded();
        return !test::processState(probe.pid);
    }));
}

TEST_F(AgentLauncher, AProgramThatCannotStartIsAnError) {
    ProgramLauncher missing(tree.path("no-such-program"));
    try {
        missing.launch({"--agent-launch"});
        ADD_FAILURE() << "started";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    // This file exists, so the failure differs from ENOENT above; just the exception's type is
    // checked.
    ProgramLauncher notAProgram(tree.writeFile("text", "not a program"));
    EXPECT_THROW(notAProgram.launch({}), PosixError);
}

TEST_F(AgentLauncher, TheStartedProgramOutlivesItsLauncher) {
    environment.set("LAUNCH_PROBE_LINGER", "30");
    int pid = -1;
    {
        // The inner scope destroys the launcher before the pid is checked, which is the point of
        // the test.
        ProgramLauncher launcher(LAUNCH_PROBE);
        launcher.launch({});
        pid = waitForReport().pid;
    }
    // Must stop the test here: kill(-1, SIGKILL) would signal every process this user may signal.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(test::hasEnded(pid));
    ::kill(pid, SIGKILL);
    // Let go to the platform's reaper, which collects it once it ends.
    EXPECT_TRUE(test::eventually([&] { return !test::processState(pid); }));
}

}  // namespace
}  // namespace dravik

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "Environment.h"
#include "FakeProcessRunner.h"
#include "FaultFs.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "ThreadState.h"
#include "containers/ContainerStorageError.h"
#include "containers/LocalContainerCommandRunner.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Runner = LocalContainerCommandRunner;

std::set<std::string> privateFolders(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).rfind(Runner::kFolderPrefix, 0) == 0) names.insert(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

int firstNumber(const std::string& text) { return std::stoi(text.substr(text.find_first_of("0123456789"))); }

// Each test runs with its own temporary folder, which must hold no private
// folder afterwards, whatever the outcome.
class LocalContainerCommandRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { environment.set("TMPDIR", temporary); }
    void TearDown() override { EXPECT_TRUE(privateFolders(temporary).empty()); }

    ContainerCommandResult sh(const std::string& script, double timeout = 20, std::stop_token stop = {}) {
        return runner.run("/bin/sh", {"-c", script}, timeout, std::move(stop));
    }

    template <class Body>
    std::string errorOf(Body body) {
        try {
            body();
        } catch (const ContainerStorageError& e) {
            return e.description();
        }
        return "(no error)";
    }

    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    std::string temporary = tree.makeDir("tmp");
    Runner runner;
};

TEST_F(LocalContainerCommandRunnerTest, ReturnsTheStatusAndBothStreamsInTheOrderWritten) {
    ContainerCommandResult failed = sh("echo 'no such image' >&2; exit 1");
    EXPECT_EQ(failed, (ContainerCommandResult{1, "no such image\n"}));

    ContainerCommandResult alternating = sh("for i in 1 2 3; do echo out$i; echo err$i >&2; done");
    EXPECT_EQ(alternating, (ContainerCommandResult{0, "out1\nerr1\nout2\nerr2\nout3\nerr3\n"}));

    // Arguments reach the program unchanged, without a shell in between.
    ContainerCommandResult echoed = runner.run("/bin/echo", {"a b", "$HOME", "*"}, 20, {});
    EXPECT_EQ(echoed.output, "a b $HOME *\n");

    // The program was reaped: no zombie.
    const int pid = firstNumber(sh("echo $$").output);
    EXPECT_FALSE(test::processState(pid));

    // Bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(sh("printf 'a\\377b\\300'").output, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(LocalContainerCommandRunnerTest, TheProgramSeesOnlyHomePathAndLocaleAndNoOtherDescriptors) {
    environment.set("DOCKER_HOST", "tcp://elsewhere");
    ContainerCommandResult env = runner.run("/usr/bin/env", {}, 20, {});
    std::multiset<std::string> lines;
    std::istringstream in(env.output);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string>{"HOME=" + Paths::home(),
                                                 "PATH=/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin", "LC_ALL=C"}));

    EXPECT_EQ(sh("ls /proc/$$/fd").output, "0\n1\n2\n");
    // Standard input is the null device.
    EXPECT_EQ(sh("readlink /proc/$$/fd/0").output, "/dev/null\n");
    // SIGPIPE (13) at its default although the application ignores it.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    std::istringstream status(runner.run("/bin/cat", {"/proc/self/status"}, 20, {}).output);
    sigaction(SIGPIPE, &previous, nullptr);
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) {
            EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16) & (1ull << 12), 0u);
        }
    }
}

TEST_F(LocalContainerCommandRunnerTest, OutputUpToTheLimitIsReturnedAndOneByteMoreIsAnError) {
    ContainerCommandResult exact = sh("head -c 67108864 /dev/zero");
    EXPECT_EQ(exact.output.size(), 67108864u);
    EXPECT_EQ(errorOf([&] { sh("head -c 67108865 /dev/zero"); }), Runner::kTooMuchOutput);

    // A grandchild that writes on past the limit is stopped with the whole
    // group; its parent only waits for it.
    const std::string pidFile = tree.path("writer.pid");
    EXPECT_EQ(errorOf([&] { sh("yes & echo $! > " + pidFile + "; wait"); }), Runner::kTooMuchOutput);
    std::ifstream in(pidFile);
    int writer = 0;
    in >> writer;
    ASSERT_GT(writer, 0);
    EXPECT_TRUE(test::eventually([&] { return test::hasEnded(writer); }));
}

// A program that has already ended when the runner first looks at it: the
// stand-in runner waits for the real child to end before handing it over.
void startAndWaitForTheEnd(test::FakeProcessRunner& processes) {
    processes.onStart([](const ProcessLaunch& launch, int output) {
        ChildProcess child = ProcessRunner::system().start(launch, output);
        child.waitForExit(20s);
        return child;
    });
}

TEST_F(LocalContainerCommandRunnerTest, ATimeLimitOfZeroStopsARunningProgramButNotAnEndedOne) {
    EXPECT_EQ(errorOf([&] { sh("exec sleep 30", 0); }), Runner::kInterrupted);

    test::FakeProcessRunner processes;
    startAndWaitForTheEnd(processes);
    Runner waiting(processes);
    EXPECT_EQ(waiting.run("/bin/sh", {"-c", "echo finished; exit 5"}, 0, {}), (ContainerCommandResult{5, "finished\n"}));
    // Too much output wins over the time limit, also after a normal end.
    EXPECT_EQ(errorOf([&] { waiting.run("/bin/sh", {"-c", "head -c 67108865 /dev/zero"}, 0, {}); }),
              Runner::kTooMuchOutput);
}

TEST_F(LocalContainerCommandRunnerTest, AProgramIgnoringSigtermIsKilledAfterTheGracePeriod) {
    const std::string pidFile = tree.path("child.pid");
    const auto started = SteadyClock::now();
    EXPECT_EQ(errorOf([&] { sh("trap '' TERM; echo $$ > " + pidFile + "; while :; do sleep 0.05; done", 0.2); }),
              Runner::kInterrupted);
    const auto elapsed = SteadyClock::now() - started;
    EXPECT_GE(elapsed, 2s);
    EXPECT_LT(elapsed, 10s);
    std::ifstream in(pidFile);
    int pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    // Killed and reaped by the platform: no zombie left behind.
    EXPECT_TRUE(test::eventually([&] { return !test::processState(pid); }));
}

TEST_F(LocalContainerCommandRunnerTest, CancellingSendsSigtermPromptlyAndReportsAnInterruption) {
    // Checks ten minutes apart: only the stop request itself can wake the
    // wait in time.
    Runner patient(ProcessRunner::system(), 10min);
    const std::string ready = tree.path("ready"), terminated = tree.path("terminated");
    std::stop_source stop;
    std::promise<pid_t> runnerThread;
    auto running = std::async(std::launch::async, [&] {
        runnerThread.set_value(test::currentThreadID());
        return errorOf([&] {
            patient.run("/bin/sh",
                        {"-c", "trap 'touch " + terminated + "; exit 0' TERM; touch " + ready +
                                   "; while :; do sleep 0.02; done"},
                        60, stop.get_token());
        });
    });
    ASSERT_TRUE(test::eventually([&] { return ::access(ready.c_str(), F_OK) == 0; }));
    // The request comes while the runner waits on the running child.
    EXPECT_TRUE(test::waitUntilAsleep(runnerThread.get_future().get()));
    stop.request_stop();
    ASSERT_EQ(running.wait_for(2min), std::future_status::ready) << "the request did not wake the wait";
    EXPECT_EQ(running.get(), Runner::kInterrupted);
    EXPECT_EQ(::access(terminated.c_str(), F_OK), 0) << "the child got SIGTERM";
}

TEST_F(LocalContainerCommandRunnerTest, AProgramThatCannotStartIsTheSystemsErrorAndLeavesNothing) {
    const std::string notExecutable = tree.writeFile("tool", "#!/bin/sh\n");
    for (const auto& [path, error] : {std::pair{tree.path("missing-tool"), ENOENT}, std::pair{notExecutable, EACCES}}) {
        try {
            runner.run(path, {}, 20, {});
            ADD_FAILURE() << path << " started";
        } catch (const PosixError& e) {
            EXPECT_EQ(e.errorNumber(), error);
        }
    }
}

TEST_F(LocalContainerCommandRunnerTest, TheTemporaryFolderComesFromTheEnvironment) {
    // Missing parents are made.
    environment.set("TMPDIR", temporary + "/not/yet");
    EXPECT_EQ(sh("echo ok").output, "ok\n");
    struct stat st {};
    ASSERT_EQ(::stat((temporary + "/not/yet").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(privateFolders(temporary + "/not/yet").empty());

    // A folder that cannot be written to: the system's error, nothing started.
    environment.set("TMPDIR", temporary);
    {
        test::FaultFs faults;
        faults.failSubtree(temporary, EACCES);
        const std::string marker = tree.path("started");
        try {
            sh("touch " + marker);
            ADD_FAILURE() << "ran";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EACCES);
        }
        EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    }

    // Without TMPDIR, /tmp. Other programs' runs come and go there at the
    // same time, so the run looks at its own folder: where its output goes.
    environment.unset("TMPDIR");
    const std::string output = sh("readlink /proc/$$/fd/1").output;
    const std::string prefix = std::string("/tmp/") + Runner::kFolderPrefix;
    ASSERT_EQ(output.rfind(prefix, 0), 0u) << output;
    const std::string folder = output.substr(0, output.find('/', prefix.size()));
    EXPECT_NE(::access(folder.c_str(), F_OK), 0) << folder << " is left";
}

TEST_F(LocalContainerCommandRunnerTest, RunsAtTheSameTimeOnManyThreads) {
    std::vector<std::future<std::string>> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::async(std::launch::async, [this, i] {
            std::string all;
            for (int k = 0; k < 4; ++k) all += runner.run("/bin/echo", {std::to_string(i * 10 + k)}, 20, {}).output;
            return all;
        }));
    }
    for (int i = 0; i < 8; ++i) {
        std::string expected;
        for (int k = 0; k < 4; ++k) expected += std::to_string(i * 10 + k) + "\n";
        EXPECT_EQ(runs[i].get(), expected);
    }
}

}  // namespace
}  // namespace dravik

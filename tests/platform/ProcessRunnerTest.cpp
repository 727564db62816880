/*
 * Runs real programs through ProcessRunner, both with run(), which collects output and enforces
 * time, size and cancellation, and with start(), which hands back a ChildProcess writing to a
 * given descriptor. The tests follow a child from its launch state through waiting, stopping and
 * reaping, and look up process ids afterwards to see that neither it nor its grandchildren remain.
 * Shell scripts print a process id or touch a file to show how far they have come, and the tests
 * poll for that before they act. The login shell lookup and the scratch folder that holds outputs
 * are checked at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Environment.h"
#include "ProcessProbe.h"
#include "TempTree.h"
#include "ThreadState.h"
#include "platform/PosixError.h"
#include "platform/Processes.h"
#include "platform/ScratchFolder.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The environment given is all the child gets, so PATH has to be listed for the script to find its
// tools.
ProcessLaunch shell(const std::string& script, std::vector<std::string> environment = {"PATH=/usr/bin:/bin"}) {
    return ProcessLaunch{"/bin/sh", {"-c", script}, std::move(environment), std::nullopt, false};
}

// The 20 seconds keep a hanging child from blocking the test run; tests about time replace them.
ProcessRequest request(ProcessLaunch launch) {
    ProcessRequest r;
    r.launch = std::move(launch);
    r.timeout = 20s;
    return r;
}

ProcessRequest request(const std::string& script) { return request(shell(script)); }

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Picks a process id out of the output. Without a digit, substr() gets npos and throws, which
// fails the test instead of yielding a wrong id to signal.
int firstNumber(const std::string& text) { return std::stoi(text.substr(text.find_first_of("0123456789"))); }

// A folder for the outputs of start().
struct OutputFile {
    // The order of the members matters: the folder lies in the tree and the file in the folder,
    // and they are destroyed the other way round. text() opens the file anew, so reading does not
    // move the offset the child writes at.
    test::TempTree tree;
    ScratchFolder folder{tree.root(), "work"};
    OpenFile file = folder.createFile("output", 0600);
    std::string text() const { return fileText(folder.path() + "/output"); }
};

TEST(ProcessRunner, StartPutsBothStreamsOnOneDescriptorInOrderAndReapsTheStatus) {
    OutputFile out;
    ChildProcess child = ProcessRunner::system().start(
        shell("echo one; echo two >&2; echo three; echo four >&2; exit 3"), out.file.descriptor());
    // The child leads its own group, which lets a stop reach its descendants as well.
    EXPECT_EQ(child.processGroup(), child.pid());
    EXPECT_EQ(child.waitForExit(10s), ChildWait::exited);
    // Kept for the look at the process table after reap(), when the child no longer exists.
    const int pid = child.pid();
    EXPECT_EQ(child.reap(), (ExitStatus{ExitStatus::Kind::exited, 3}));
    EXPECT_FALSE(child.isActive());
    EXPECT_FALSE(test::processState(pid));  // reaped, no zombie
    EXPECT_EQ(out.text(), "one\ntwo\nthree\nfour\n");
}

TEST(ProcessRunner, TheChildGetsExactlyItsEnvironmentNoOtherDescriptorsAndDefaultSignals) {
    // What the application does to itself must not reach the child: an
    // ignored SIGPIPE, a blocked signal, a descriptor open without
    // close-on-exec.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    // The old action and mask are saved because both belong to the test program and would carry
    // over into later tests.
    sigaction(SIGPIPE, &ignore, &previous);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
    // Opened without close-on-exec on purpose: if the child inherited it, its number would show up
    // in the listing of /proc/$$/fd.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ::setenv("DRAVIK_SHOULD_NOT_LEAK", "1", 1);

    test::TempTree tree;
    ProcessRequest r = request(
        // The masks are read by grep itself, which the shell execs with what it
        // was given: dash blocks every signal while it waits for a child.
        "env; echo --; pwd; echo --; ls /proc/$$/fd; echo --; exec grep -E '^Sig(Ign|Blk)' /proc/self/status");
    r.launch.environment = {"PATH=/usr/bin:/bin", "ONLY=this one"};
    r.launch.workingDirectory = tree.root();
    ProcessResult result = ProcessRunner::system().run(r, {});

    ::unsetenv("DRAVIK_SHOULD_NOT_LEAK");
    ::close(leaked);
    // Everything is put back before the first assertion, since a failed ASSERT returns at once and
    // would leave the signals changed for the tests that follow.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);

    ASSERT_EQ(result.end, ProcessEnd::exited);
    EXPECT_TRUE(result.status->succeeded());
    // dash adds PWD to what it exports; nothing else comes from anywhere.
    const std::string text = result.output;
    // The expected text holds the environment, the working directory and descriptors 0, 1 and 2,
    // up to where the signal masks begin.
    EXPECT_EQ(text.substr(0, text.find("SigBlk")), "PATH=/usr/bin:/bin\nONLY=this one\nPWD=" + tree.root() + "\n--\n" +
                                                       tree.root() + "\n--\n0\n1\n2\n--\n");
    std::istringstream masks(text.substr(text.find("SigBlk")));
    std::string blockedName, ignoredName;
    // Starting at 1 keeps a missing line from passing as an empty mask, because reads after the
    // stream has failed leave the variable as it was.
    unsigned long long blocked = 1, ignored = 1;
    // The masks are hexadecimal with signal n in bit n - 1, so an inherited ignored SIGPIPE (13)
    // would show as 1000. std::hex stays in force for the second number.
    masks >> blockedName >> std::hex >> blocked >> ignoredName >> ignored;
    EXPECT_EQ(blocked, 0u);
    // Signals 1-31 at their defaults. glibc's posix_spawn leaves its own two
    // thread signals (32, 33) ignored; every glibc program installs them anew.
    EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << text;
}

TEST(ProcessRunner, RunKeepsStreamsMergedInOrderOrApartAndPassesInputBytes) {
    // The letters alternate between the streams, so merged output shows any reordering and
    // separate output shows any letter on the wrong side.
    const std::string script = "echo a; echo b >&2; echo c; echo d >&2; exit 4";
    ProcessResult merged = ProcessRunner::system().run(request(script), {});
    EXPECT_EQ(merged.output, "a\nb\nc\nd\n");
    EXPECT_EQ(merged.errorOutput, "");
    EXPECT_EQ(merged.status, (ExitStatus{ExitStatus::Kind::exited, 4}));

    ProcessRequest apart = request(script);
    apart.mergeOutput = false;
    ProcessResult separate = ProcessRunner::system().run(apart, {});
    EXPECT_EQ(separate.output, "a\nc\n");
    EXPECT_EQ(separate.errorOutput, "b\nd\n");

    // More than a pipe holds in both directions at once, with every byte value.
    std::string input;
    // 7 and 256 have no common factor, so any 256 consecutive steps produce each byte value once.
    for (int i = 0; i < (1 << 20); ++i) input += static_cast<char>(i * 7 % 256);
    ProcessRequest echo = request(ProcessLaunch{"/bin/cat", {}, {}, std::nullopt, false});
    echo.input = input;
    ProcessResult echoed = ProcessRunner::system().run(echo, {});
    EXPECT_EQ(echoed.end, ProcessEnd::exited);
    // EXPECT_TRUE instead of EXPECT_EQ, which would print a mebibyte of bytes on failure.
    EXPECT_TRUE(echoed.output == input);

    // A child that never reads its input is not blocked by it, and a closed
    // reader does not raise SIGPIPE here.
    ProcessRequest ignoring = request("exec 0<&-; echo done");
    // The shell closes its standard input first, so writing this much must run into a broken pipe,
    // and run() has to go on collecting the output.
    ignoring.input = std::string(1 << 20, 'x');
    EXPECT_EQ(ProcessRunner::system().run(ignoring, {}).output, "done\n");
}

TEST(ProcessRunner, ATimeOutStopsTheGroupWithTermThenKillAndTheGrandchildGoesToo) {
    // The child and its grandchild ignore SIGTERM; the grandchild's pid is
    // the first line of output.
    ProcessRequest r = request(
        "trap '' TERM; (trap '' TERM; while :; do sleep 0.05; done) & echo $!; while :; do sleep 0.05; done");
    // Short, because the whole grace period is waited for on top of it.
    r.timeout = 200ms;
    const auto started = Clock::now();
    ProcessResult result = ProcessRunner::system().run(r, {});
    const auto elapsed = Clock::now() - started;

    EXPECT_EQ(result.end, ProcessEnd::timedOut);
    // A run that was stopped reports no exit status, so callers must look at end before they use
    // status.
    EXPECT_FALSE(result.status);
    EXPECT_GE(elapsed, 2s);  // the grace period after SIGTERM
    EXPECT_LT(elapsed, 10s);
    const int grandchild = firstNumber(result.output);
    // Polled, since the grandchild is not this process's to reap and may take a moment to vanish.
    EXPECT_TRUE(test::eventually([&] { return test::hasEnded(grandchild); }));
}

TEST(ProcessRunner, CancellingStopsTheChildAtOnce) {
    std::stop_source stop;
    test::TempTree tree;
    const std::string marker = tree.path("started");
    // run() blocks until the child is done, so it needs a thread of its own while this one cancels
    // it.
    auto running = std::async(std::launch::async, [&] {
        return ProcessRunner::system().run(request("touch " + marker + "; exec sleep 30"), stop.get_token());
    });
    // The marker proves the shell is running, so the stop meets a live child and not a launch
    // still under way. The exec then puts sleep in the shell's place, and SIGTERM reaches it
    // directly.
    ASSERT_TRUE(test::eventually([&] { return ::access(marker.c_str(), F_OK) == 0; }));
    const auto cancelled = Clock::now();
    stop.request_stop();
    ProcessResult result = running.get();
    EXPECT_EQ(result.end, ProcessEnd::cancelled);
    EXPECT_LT(Clock::now() - cancelled, 1s);  // sleep dies of SIGTERM; no grace period needed
}

TEST(ProcessRunner, OutputPastTheLimitStopsTheChildAndKeepsTheLimit) {
    ProcessRequest r = request("exec yes");
    r.outputLimit = 1000;
    ProcessResult result = ProcessRunner::system().run(r, {});
    EXPECT_EQ(result.end, ProcessEnd::outputLimitExceeded);
    // The output is cut to the limit exactly, even if more had been read: 1000 bytes are 500 lines
    // of "y".
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_EQ(result.output.substr(0, 4), "y\ny\n");

    // Reaching the limit is not passing it: exactly 1000 bytes end as a normal exit.
    ProcessRequest exact = request("head -c 1000 /dev/zero");
    exact.outputLimit = 1000;
    EXPECT_EQ(ProcessRunner::system().run(exact, {}).end, ProcessEnd::exited);
}

TEST(ProcessRunner, AfterTheExitReadsOnlyBrieflyWhileAGrandchildHoldsTheOutput) {
    const auto started = Clock::now();
    // The background sleep inherits the output pipe, so no end of file would come for 30 seconds
    // after the shell's exit. It outlives run() and is killed at the end of the test by the id it
    // printed.
    ProcessResult result = ProcessRunner::system().run(request("sleep 30 & echo $!; exit 0"), {});
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(result.end, ProcessEnd::exited);
    EXPECT_TRUE(result.status->succeeded());
    ::kill(firstNumber(result.output), SIGKILL);
}

TEST(ProcessRunner, ANewSessionOrAGroupOfItsOwn) {
    for (bool newSession : {false, true}) {
        ProcessRequest r = request(ProcessLaunch{"/bin/cat", {"/proc/self/stat"}, {}, std::nullopt, newSession});
        // cat prints its own stat line. Splitting at spaces works because the name "(cat)" has
        // none; group and session are the fifth and sixth fields.
        std::istringstream fields(ProcessRunner::system().run(r, {}).output);
        std::string pid, name, state, parent, group, session;
        fields >> pid >> name >> state >> parent >> group >> session;
        // The child leads a group in both cases; only the new session also makes it a session
        // leader.
        EXPECT_EQ(group, pid);
        EXPECT_EQ(session == pid, newSession);
    }
}

TEST(ProcessRunner, ProgramsThatCannotStartAreSystemErrors) {
    test::TempTree tree;
    const std::string plain = tree.writeFile("not-executable", "#!/bin/sh\necho hi\n");
    struct Case {
        std::string executable;
        int error;
    };
    // A missing file, a file without execute permission and a relative path, which is refused with
    // EINVAL and not looked up.
    for (const Case& c : {Case{tree.path("missing"), ENOENT}, Case{plain, EACCES}, Case{"bin/sh", EINVAL}}) {
        SCOPED_TRACE(c.executable);
        ProcessRequest r = request(ProcessLaunch{c.executable, {}, {}, std::nullopt, false});
        try {
            ProcessRunner::system().run(r, {});
            // Reached only if run() returns, which would mean the failed start was reported as a
            // result and not thrown.
            ADD_FAILURE() << "started";
        } catch (const PosixError& e) {
            EXPECT_EQ(e.errorNumber(), c.error);
            EXPECT_EQ(e.path(), c.executable);
        }
    }
}

TEST(ProcessRunner, TerminateEndsAStubbornGroupAndTheReaperCollectsTheChild) {
    OutputFile out;
    ChildProcess child = ProcessRunner::system().start(
        shell("trap '' TERM; (trap '' TERM; while :; do sleep 0.05; done) & echo $!; while :; do sleep 0.05; done"),
        out.file.descriptor());
    const int pid = child.pid();
    // The id is printed after the first trap, so once the line is there the shell already ignores
    // SIGTERM.
    ASSERT_TRUE(test::eventually([&] { return out.text().find('\n') != std::string::npos; }));
    const int grandchild = firstNumber(out.text());
    // A wait that times out leaves the child running and the object usable.
    EXPECT_EQ(child.waitForExit(100ms), ChildWait::timedOut);

    const auto started = Clock::now();
    child.terminate();
    // The bound lies 100 ms under the two-second grace period to allow for timing slack.
    EXPECT_GE(Clock::now() - started, 1900ms);  // it ignored SIGTERM for the whole grace period
    EXPECT_FALSE(child.isActive());
    // Reaped by the platform, not left a zombie; the grandchild ended too.
    EXPECT_TRUE(test::eventually([&] { return !test::processState(pid); }));
    EXPECT_TRUE(test::eventually([&] { return test::hasEnded(grandchild); }));
}

TEST(ProcessRunner, DroppingARunningChildStopsItWithoutWaiting) {
    OutputFile out;
    int pid = -1;
    const auto started = Clock::now();
    {
        // The inner block ends the object's life while sleep still runs. Its destructor must
        // return promptly, so the reaping happens later and is polled for below.
        ChildProcess child = ProcessRunner::system().start(shell("exec sleep 30"), out.file.descriptor());
        pid = child.pid();
    }
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_TRUE(test::eventually([&] { return !test::processState(pid); }));
}

TEST(ProcessRunner, AWaitWakesAtOnceWhenStopped) {
    OutputFile out;
    ChildProcess child = ProcessRunner::system().start(shell("exec sleep 30"), out.file.descriptor());
    std::stop_source stop;
    StopWakeup wakeup(stop.get_token());
    // Taken here, on the thread that will wait; inside the lambda it would name the stopper.
    const pid_t waiter = test::currentThreadID();
    // Declared after the stop source and the wakeup, so the thread is joined before either is
    // destroyed.
    std::jthread stopper([&] {
        EXPECT_TRUE(test::waitUntilAsleep(waiter));  // the stop comes while the wait is under way
        stop.request_stop();
    });
    // With an hour as the limit, only the stop can end this wait in reasonable time.
    EXPECT_EQ(child.waitForExit(1h, &wakeup), ChildWait::stopRequested);
}

TEST(LoginShell, IsShellWhenSetElseThePasswordDatabasesElseBinSh) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root());
    env.set("SHELL", "/usr/bin/zsh");
    EXPECT_EQ(loginShell(), "/usr/bin/zsh");
    const passwd* entry = ::getpwuid(::getuid());
    // Copied into a string before loginShell() runs, because getpwuid() returns static storage
    // that another lookup may overwrite.
    const std::string database = entry && entry->pw_shell && *entry->pw_shell ? entry->pw_shell : "/bin/sh";
    env.set("SHELL", "");
    EXPECT_EQ(loginShell(), database) << "an empty SHELL counts as unset";
    env.unset("SHELL");
    EXPECT_EQ(loginShell(), database);
}

TEST(ScratchFolder, IsMadeAnewAndRemovedWithItsContents) {
    test::TempTree tree;
    const std::string parent = tree.path("missing/parents");
    std::string path;
    {
        // Neither parent exists yet, so the constructor has to create the whole chain.
        ScratchFolder folder(parent, "job");
        path = folder.path();
        EXPECT_EQ(path, parent + "/job");
        OpenFile file = folder.createFile("output", 0600);
        ASSERT_EQ(::write(file.descriptor(), "hello", 5), 5);
        EXPECT_EQ(file.size(), 5);
        bool truncated = false;
        // The limit caps what is read: 3 of 5 bytes count as truncated, while a limit equal to the
        // size does not.
        EXPECT_EQ(folder.readFile("output", 3, &truncated), "hel");
        EXPECT_TRUE(truncated);
        EXPECT_EQ(folder.readFile("output", 5, &truncated), "hello");
        EXPECT_FALSE(truncated);
        EXPECT_THROW(folder.createFile("output", 0600), PosixError);  // never opened twice
        // A nested folder that did not come from createFile() shows that the removal covers the
        // whole tree.
        tree.makeDir("missing/parents/job/inner/deeper");

        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and special bits.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat(parent.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat((path + "/output").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0);

    // Something already under the name is an error and stays as it was.
    tree.writeFile("missing/parents/taken/keep", "x");
    // The constructor must throw before it owns anything, or its clean-up would delete a folder
    // that belongs to someone else.
    try {
        ScratchFolder taken(parent, "taken");
        ADD_FAILURE() << "reused";
    } catch (const PosixError& e) {
        EXPECT_EQ(e.errorNumber(), EEXIST);
    }
    EXPECT_EQ(fileText(parent + "/taken/keep"), "x");
}

}  // namespace
}  // namespace dravik

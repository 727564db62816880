#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ProcessProbe.h"
#include "RecordingSystemLog.h"
#include "TempTree.h"
#include "agent/AgentMailbox.h"
#include "app/Relauncher.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> names) {
    std::vector<std::string> environment = currentEnvironment();
    std::erase_if(environment, [&](const std::string& entry) {
        for (std::string_view name : names)
            if (entry.starts_with(std::string(name) + "=")) return true;
        return false;
    });
    return environment;
}

ProcessRequest request(std::vector<std::string> arguments, std::vector<std::string> environment = currentEnvironment()) {
    ProcessRequest r;
    r.launch.executable = DRAVIK_EXECUTABLE;
    r.launch.arguments = std::move(arguments);
    r.launch.environment = std::move(environment);
    r.mergeOutput = false;
    r.timeout = std::chrono::seconds(60);  // a bound for a broken build, not a timing
    return r;
}

std::string socketPath() { return *Paths::runtimeDirectory() + "/lk.norvane.dravik/instance.socket"; }

// Whether something accepts connections on the socket at `path` (a socket
// left by a killed process refuses them).
bool listening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// The limit is a bound for a broken build, not a timing.
bool waitForPath(const std::string& path) {
    return test::eventually([&] { return pathExistsNoFollow(path); }, std::chrono::seconds(60));
}

TEST(Executable, TheServerModeReadsItsInputToTheEndWithoutADisplay) {
    for (const auto& arguments : {std::vector<std::string>{"mcp"}, std::vector<std::string>{"mcp", "x"}}) {
        ProcessRequest r = request(arguments, environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}));
        r.input = std::string(200'000, 'x') + "\n";  // more than a pipe holds: it must be read
        const ProcessResult result = ProcessRunner::system().run(r, {});
        ASSERT_EQ(result.end, ProcessEnd::exited) << arguments.size();
        EXPECT_EQ(result.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << result.errorOutput;
        EXPECT_EQ(result.output, R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})"
                                 "\n");
        // The server mode never takes the instance lock.
        EXPECT_FALSE(pathExistsNoFollow(*Paths::runtimeDirectory() + "/lk.norvane.dravik"));
    }
}

TEST(Executable, TheServerAnswersLineByLineAndEndsNormallyWhenItsReaderGoes) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n";
    const std::string parseError = R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})" "\n";
    const struct {
        const char* name;
        std::string input;
        std::string output;
    } cases[] = {
        {"blank lines", "\n \t\n\r\n" + ping + "\n\n", pong},
        {"CRLF", ping + "\r\n" + ping + "\r\n", pong + pong},
        {"no final LF", ping + "\n" + ping, pong + pong},
        {"a line over 16 MiB, skipped to its LF", std::string((16u << 20) + 10, 'x') + "\n" + ping + "\n",
         parseError + pong},
        {"a line over 16 MiB at the end", ping + "\n" + std::string((16u << 20) + 10, '{'), pong + parseError},
    };
    for (const auto& c : cases) {
        ProcessRequest r = request({"mcp"});
        r.input = c.input;
        const ProcessResult result = ProcessRunner::system().run(r, {});
        EXPECT_EQ(result.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << c.name << result.errorOutput;
        EXPECT_EQ(result.output, c.output) << c.name;
    }

    // A client that stops reading: the server ends with status 0, not by SIGPIPE.
    ProcessRequest shell;
    shell.launch.executable = "/bin/bash";
    shell.launch.arguments = {"-c",
                              "yes '" + ping + "' | head -n 200000 | \"$0\" mcp | head -c 10 >/dev/null; "
                              "echo \"${PIPESTATUS[2]}\"",
                              DRAVIK_EXECUTABLE};
    shell.launch.environment = currentEnvironment();
    shell.mergeOutput = false;
    shell.timeout = std::chrono::seconds(120);
    const ProcessResult piped = ProcessRunner::system().run(shell, {});
    EXPECT_EQ(piped.output, "0\n") << piped.errorOutput;
}

TEST(Executable, AFloodOfToolCallsIsAnsweredInOrderAndLimited) {
    std::string input = R"({"jsonrpc":"2.0","id":0,"method":"initialize"})" "\n";
    for (int id = 1; id <= 200; ++id)
        input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                 R"(,"method":"tools/call","params":{"name":"measure_paths"}})" "\n";
    ProcessRequest r = request({"mcp"});
    r.input = input;
    const ProcessResult result = ProcessRunner::system().run(r, {});
    ASSERT_EQ(result.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << result.errorOutput;
    std::vector<Json> replies;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        replies.push_back(json::parse(std::string_view(result.output).substr(start, end - start)));
    ASSERT_EQ(replies.size(), 201u);
    for (int id = 1; id <= 200; ++id) {
        const Json& reply = replies[static_cast<std::size_t>(id)];
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["result"]["structuredContent"]["error"],
                  id <= 120 ? "Give paths, a pattern, or both."
                            : "Too many calls. Wait a moment before calling another Dravik tool.")
            << id;
    }
}

TEST(Executable, ACallWaitingWhenInputEndsIsStillAnswered) {
    // A queued proposal whose owner (this test) is alive does not change.
    const AgentMailbox mailbox = AgentMailbox::standard();
    AgentProposal proposal;
    proposal.id = Uuid::random();
    proposal.createdAt = Date::now();
    proposal.updatedAt = proposal.createdAt;
    proposal.reason = "Old caches";
    proposal.state = AgentProposal::State::queued;
    proposal.ownerPID = ::getpid();
    mailbox.write(proposal, mailbox.proposalURL(proposal.id));

    ProcessRequest r = request({"mcp"});
    r.input = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
              R"({"jsonrpc":"2.0","id":"w","method":"tools/call","params":{"name":"cleanup_status","arguments":{"proposal_id":")" +
              proposal.id.string() + R"(","wait_seconds":1}}})";  // and input ends
    const ProcessResult result = ProcessRunner::system().run(r, {});
    removeFile(mailbox.proposalURL(proposal.id));
    ASSERT_EQ(result.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << result.errorOutput;
    const Json reply = json::parse(result.output);
    EXPECT_EQ(reply["id"], "w");
    EXPECT_EQ(reply["result"]["isError"], false) << result.output;
    EXPECT_EQ(reply["result"]["structuredContent"]["state"], "queued");
}

TEST(Executable, ALaterStartHandsOverAndASignalEndsTheFirst) {
    test::TempTree tree;
    const int log = ::open((tree.root() + "/first.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    ProcessLaunch launch = request({}).launch;
    ChildProcess first = ProcessRunner::system().start(launch, log);
    ::close(log);
    ASSERT_TRUE(waitForPath(socketPath())) << *readRegularFile(tree.root() + "/first.log", 1 << 16);

    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--agent-launch"}}) {
        const ProcessResult second = ProcessRunner::system().run(request(arguments), {});
        EXPECT_EQ(second.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << second.errorOutput;
    }
    EXPECT_FALSE(first.hasExited());

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    ASSERT_EQ(first.waitForExit(std::chrono::seconds(60)), ChildWait::exited);
    EXPECT_EQ(first.reap(), (ExitStatus{ExitStatus::Kind::exited, 0}))
        << *readRegularFile(tree.root() + "/first.log", 1 << 16);
    // It let go of its socket; a new start is the first again.
    EXPECT_FALSE(pathExistsNoFollow(socketPath()));
}

TEST(Executable, AStartAfterACrashTakesOverTheLeftoverLockAndSocket) {
    test::TempTree tree;
    const std::string folder = *Paths::runtimeDirectory() + "/lk.norvane.dravik";
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    // What a killed process leaves: the lock file and a socket nobody listens on.
    const int log = ::open((tree.root() + "/crashed.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ChildProcess crashed = ProcessRunner::system().start(request({}).launch, log);
    ASSERT_TRUE(waitForPath(socketPath()));
    ASSERT_EQ(::kill(crashed.pid(), SIGKILL), 0);
    crashed.reap();
    const auto stale = statNoFollow(socketPath());
    ASSERT_TRUE(stale);

    ChildProcess next = ProcessRunner::system().start(request({}).launch, log);
    ::close(log);
    // Listening means a socket of its own in place of the stale one (which
    // may get the stale one's inode number again, so only a connection tells).
    ASSERT_TRUE(test::eventually([] { return listening(socketPath()); }, std::chrono::seconds(60)))
        << *readRegularFile(tree.root() + "/crashed.log", 1 << 16);
    // The next start listens (a later start reaches it) instead of handing over to nobody.
    const ProcessResult later = ProcessRunner::system().run(request({}), {});
    EXPECT_EQ(later.status, (ExitStatus{ExitStatus::Kind::exited, 0})) << later.errorOutput;
    EXPECT_FALSE(next.hasExited());
    ASSERT_EQ(::kill(next.pid(), SIGTERM), 0);
    ASSERT_EQ(next.waitForExit(std::chrono::seconds(60)), ChildWait::exited);
    EXPECT_EQ(next.reap(), (ExitStatus{ExitStatus::Kind::exited, 0}));
}

// A quit while the drive-health check is reading the drives: the read goes
// on to its end and is joined before the process's statics (the drive and
// disk tools it uses) are destroyed, so the exit is clean. The read is held
// in its listing of the disks by an lsblk of the test's, first on PATH,
// until the process has closed its socket on its way out.
TEST(Executable, AQuitDuringADriveReadJoinsTheReadAndEndsCleanly) {
    test::TempTree tree;
    const std::string started = tree.root() + "/lsblk.started";
    const std::string release = tree.root() + "/lsblk.release";
    const std::optional<std::string> lsblk = findExecutable("lsblk", "/usr/bin:/bin:/usr/sbin:/sbin");
    // The shell's own wait is bounded, so that a failed test leaves nothing behind.
    tree.writeFile("bin/lsblk", "#!/bin/sh\necho \"$$\" >> '" + started + "'\ni=0\n"
                                "while [ ! -e '" + release + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n" +
                                    (lsblk ? "exec '" + *lsblk + "' \"$@\"\n" : "echo '{\"blockdevices\":[]}'\n"));
    ASSERT_EQ(::chmod((tree.root() + "/bin/lsblk").c_str(), 0755), 0);
    std::vector<std::string> environment = environmentWithout({"PATH"});
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + tree.root() + "/bin:" + (path ? path : "/usr/bin:/bin"));

    const std::string log = tree.root() + "/dravik.log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ChildProcess dravik = ProcessRunner::system().start(request({}, environment).launch, fd);
    ::close(fd);
    ASSERT_TRUE(waitForPath(started)) << *readRegularFile(log, 1 << 16);
    ASSERT_TRUE(test::eventually([] { return listening(socketPath()); }, std::chrono::seconds(60)));

    ASSERT_EQ(::kill(dravik.pid(), SIGTERM), 0);
    ASSERT_TRUE(test::eventually([] { return !listening(socketPath()); }, std::chrono::seconds(60)))
        << *readRegularFile(log, 1 << 16);
    // Past its shutdown, the read still held: only now may it go on.
    EXPECT_FALSE(dravik.hasExited());
    ASSERT_TRUE(tree.writeFile("lsblk.release", "").size() > 0);

    ASSERT_EQ(dravik.waitForExit(std::chrono::seconds(60)), ChildWait::exited) << *readRegularFile(log, 1 << 16);
    EXPECT_EQ(dravik.reap(), (ExitStatus{ExitStatus::Kind::exited, 0})) << *readRegularFile(log, 1 << 16);
    const std::string output = readRegularFile(log, 1 << 20).value_or("");
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

TEST(Relauncher, StartsTheProgramWithoutArgumentsOnlyWhileItIsThere) {
    test::TempTree tree;
    const std::string marker = tree.root() + "/started";
    const std::string program = tree.writeFile("dravik", "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    test::RecordingSystemLog log;
    const auto makeLauncher = [](const std::string& p) { return std::make_unique<ProgramLauncher>(p); };

    Relauncher(program, makeLauncher, log).relaunch();
    // The shell makes the file before it writes the line.
    test::eventually([&] { return readRegularFile(marker, 100).value_or("") == "0\n"; }, std::chrono::seconds(60));
    EXPECT_EQ(readRegularFile(marker, 100), "0\n");
    EXPECT_TRUE(log.entries().empty());

    // Gone, not executable, or unknown: nothing starts and the log says so.
    const std::string notExecutable = tree.writeFile("plain", "#!/bin/sh\ntouch '" + marker + "2'\n");
    for (const std::string& missing : {tree.root() + "/gone", notExecutable, std::string()}) {
        Relauncher(missing, makeLauncher, log).relaunch();
    }
    EXPECT_EQ(log.entries().size(), 3u);
    EXPECT_FALSE(pathExistsNoFollow(marker + "2"));
}

}  // namespace
}  // namespace dravik

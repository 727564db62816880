// The service's three ways to an engine: the socket probe, the Engine API
// through real curl against a fake engine socket, and the docker tool; and
// the sentences their failures become.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ChildProcess.h"
#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "cleanup/ErrorDescription.h"
#include "containers/ContainerStorageService.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/FakeDockerHome.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/UnixSocketProbe.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;

// Checks how the service reaches an engine and how failures on the way turn into sentences for the
// person. Scripted runners pin down the exact docker and curl command lines, while other tests
// start real curl against a fake engine server or probe Unix sockets made by hand. A failed curl
// run goes through apiError(), which picks a sentence from exit status and body; describe() then
// reduces any of the exceptions tried here to one text. Engines are taken by position from
// allCases(), so the order of that list matters here.
const ContainerEngine& orbstack() { return ContainerEngine::allCases()[0]; }
// The command test relies on this entry having the socket .colima/default/docker.sock below the
// home folder.
const ContainerEngine& colima() { return ContainerEngine::allCases()[2]; }

// The name inside these sentences comes from the engine, so tests that expect them must use an
// engine called OrbStack.
const std::string kCouldNotConnect =
    "Dravik couldn\u2019t connect to OrbStack. Make sure it\u2019s running, then try again. If a cleanup was "
    "underway, its receipt below lists the confirmed changes.";
const std::string kAnsweredWithError = "OrbStack answered with an error. Restart it, then try again.";
const std::string kDiskErrors =
    "OrbStack\u2019s Linux disk has errors, so it can\u2019t list its storage. Restart OrbStack to repair it.";

// Takes a string and not a char because the piece may be several bytes long, as the accented
// letter below is.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// apiError() needs only an exit status and the output, so no engine or curl takes part. The
// statuses 7, 28 and 52 decide by themselves. Status 22, curl's answer to an HTTP error, leads to
// a search through the output's lines for a JSON object with a text message.
TEST(EngineAccessTest, ApiErrorWordsEachFailure) {
    const std::string curlLine = "curl: (22) The requested URL returned error: 500";
    // "e" with a combining acute accent: one character of two code points.
    const std::string accented = "e\u0301";
    struct Row {
        const char* what;
        int status;
        std::string output;
        std::string expected;
    };
    // The rows fix the order of the search. A line that is not JSON, or whose message is a number,
    // is passed over, and the first usable message wins over later ones. Text about an
    // input/output error is replaced by the disk sentence wherever it stands in the message and in
    // any letter case. The cut counts visible characters: each accented letter takes 3 bytes in
    // UTF-8, so 400 of them keep 1,200 bytes, and a cut by bytes or code points would fail the
    // row.
    const std::vector<Row> rows{
        {"no socket", 7, "curl: (7) Couldn't connect to server", kCouldNotConnect},
        {"curl's own time-out", 28, "curl: (28) Operation timed out", kCouldNotConnect},
        {"empty reply", 52, "curl: (52) Empty reply from server", kCouldNotConnect},
        {"input/output error in any case", 22, "{\"message\":\"Input/Output error\"}\n" + curlLine, kDiskErrors},
        {"input/output error inside", 22, "{\"message\":\"read /var: INPUT/OUTPUT ERROR\"}", kDiskErrors},
        {"blank message", 22, "{\"message\":\" \\t \\n \"}\n" + curlLine, kAnsweredWithError},
        {"body not JSON", 22, "<html>404 page</html>\n" + curlLine, kAnsweredWithError},
        {"object without message", 22, "{\"error\":\"no\"}\n" + curlLine, kAnsweredWithError},
        {"message not a text", 22, "{\"message\":42}\n{\"message\":\"the later line\"}",
         "OrbStack answered with an error: the later line"},
        {"several JSON lines: the first decides", 22, "{\"message\":\"first\"}\n{\"message\":\"second\"}\n" + curlLine,
         "OrbStack answered with an error: first"},
        {"message trimmed", 22, "{\"message\":\"\\n  conflict  \\n\"}", "OrbStack answered with an error: conflict"},
        {"1,000 characters cut to 400", 22, "{\"message\":\"" + repeated(accented, 1000) + "\"}",
         "OrbStack answered with an error: " + repeated(accented, 400)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ContainerEngineAccess::apiError(orbstack(), {row.status, row.output}).message(), row.expected);
    }
}

TEST(EngineAccessTest, DescribeGivesOneSentenceAndNeverALibrarysText) {
    // Produces a real DecodeError by decoding bad text, so the cases below see what the decoder
    // throws and not an error built by hand.
    auto decodeFailure = [](const std::string& text) -> json::DecodeError {
        try {
            (void)json::decodeText<EngineInfo>(text);
        } catch (const json::DecodeError& error) {
            return error;
        }
        ADD_FAILURE() << "decoded: " << text;
        // Reached only when the text decoded after all. The test has failed by then, and this
        // merely gives the lambda something to return.
        return json::DecodeError("none");
    };
    EXPECT_EQ(Service::describe(ContainerStorageError("Engine says no.")), "Engine says no.");
    // Broken JSON, a field of the wrong type and a value that is no object share one sentence;
    // only a well-formed object without the required field counts as missing data.
    EXPECT_EQ(Service::describe(decodeFailure("{\"ID\":")), Service::kUnreadableData);
    EXPECT_EQ(Service::describe(decodeFailure("{\"ID\":5}")), Service::kUnreadableData);
    EXPECT_EQ(Service::describe(decodeFailure("[]")), Service::kUnreadableData);
    EXPECT_EQ(Service::describe(decodeFailure("{}")), Service::kMissingData);
    EXPECT_EQ(Service::describe(CancellationError()), LocalContainerCommandRunner::kInterrupted);
    // The error carries a path in its what() text. The expected sentence is the one
    // localizedDescription() gives for the same error.
    const std::system_error launch(ENOENT, std::generic_category(), "/usr/local/bin/docker");
    EXPECT_EQ(Service::describe(launch), localizedDescription(launch));
    // The model's failure texts come from the same place.
    EXPECT_EQ(ContainerStorageServicing::describe(decodeFailure("{}")), Service::kMissingData);
}

// Each test picks its own runner, scripted or real, and gets a service for a given home folder. No
// mover for the trash is supplied.
class EngineAccessWithRunner : public ::testing::Test {
protected:
    Service makeService(const std::string& home, std::shared_ptr<ContainerCommandRunning> runner,
                        std::string docker = "/fake/bin/docker") {
        Service::Tools tools;
        tools.dockerPath = std::move(docker);
        return Service(std::move(runner), home, tools, {}, registries, clock);
    }

    // Services are locals of the test bodies, so they are gone before these two members, which
    // they were built with, are destroyed.
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

// Follows one successful command and three failing ones through access().command(). Success
// returns the output without its trailing line feeds; failure throws the output as the message.
TEST_F(EngineAccessWithRunner, CommandRunsDockerAgainstTheEngineSocketAndTrimsOrCutsItsOutput) {
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    Service service = makeService("/home/someone", runner);
    runner->on({"volume", "ls"}, 0, "word\n\n");
    // The order of trimming and cutting shows here. Without its outer line feeds the output has
    // 2,200 characters, and the last 1,200 are all b. Cutting first would spend one of the 1,200
    // places on the final line feed and leave 1,199.
    runner->on({"volume", "rm", "big"}, 1, "\n" + std::string(1000, 'a') + std::string(1200, 'b') + "\n");
    runner->on({"volume", "rm", "quiet"}, 1, "");
    runner->interrupted({"volume", "rm", "slow"});

    EXPECT_EQ(service.access().command(colima(), {"volume", "ls"}, 90, {}), "word");
    const auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executable, "/fake/bin/docker");
    // The engine's relative socket location is joined to the home folder. `--host` is an option of
    // docker itself, so it stands before the subcommand.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"--host", "unix:///home/someone/.colima/default/docker.sock",
                                                            "volume", "ls"}));
    EXPECT_EQ(calls[0].timeout, 90);

    struct Row {
        std::string volume;
        std::string message;
    };
    // A command that fails without output gives an empty message, and an interrupted one keeps the
    // runner's own sentence.
    for (const Row& row : {Row{"big", std::string(1200, 'b')}, Row{"quiet", ""},
                           Row{"slow", LocalContainerCommandRunner::kInterrupted}}) {
        SCOPED_TRACE(row.volume);
        try {
            service.access().command(colima(), {"volume", "rm", row.volume}, 30, {});
            ADD_FAILURE() << "no error";
        } catch (const ContainerStorageError& error) {
            EXPECT_EQ(error.message(), row.message);
        }
    }
    // An absolute socket location is used unchanged.
    ContainerEngine context{"default", "/var/run/docker.sock", {}};
    EXPECT_EQ(service.discovery().socketPath(context), "/var/run/docker.sock");
    EXPECT_EQ(service.discovery().socketPath(orbstack()), "/home/someone/.orbstack/run/docker.sock");
}

// `--fail-with-body` makes curl exit with 22 on an HTTP error yet still print the body, which is
// where apiError() finds the engine's message. `--noproxy *` keeps proxy settings in the
// environment from applying. The host in the URL does not choose the connection, since the socket
// option does.
TEST_F(EngineAccessWithRunner, TheApiRunsCurlWithItsTenArgumentsAndTheLongerTimeOut) {
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    Service service = makeService("/home/someone", runner);
    const std::vector<std::string> arguments{"--silent",      "--show-error", "--fail-with-body",
                                             "--noproxy",     "*",            "--max-time",
                                             "90",            "--unix-socket", "/home/someone/.orbstack/run/docker.sock",
                                             "http://localhost/info"};
    runner->on(arguments, 0, R"({"ID":"D1","Containers":3})");
    EXPECT_EQ(service.access().api<EngineInfo>(orbstack(), "/info", {}).ID, "D1");
    ASSERT_EQ(runner->calls().size(), 1u);
    EXPECT_EQ(runner->calls()[0].executable, "/usr/bin/curl");
    // The runner waits 5 seconds longer than curl's own 90, so a slow engine normally ends as
    // curl's exit 28, which has a sentence, and not as a kill by the runner.
    EXPECT_EQ(runner->calls()[0].timeout, 95);
    // The runner's own errors pass through unchanged.
    std::vector<std::string> usage = arguments;
    // Only the path differs between requests, so the last argument is the only one to change.
    usage.back() = "http://localhost/system/df";
    runner->interrupted(usage);
    try {
        (void)service.access().apiText(orbstack(), "/system/df", {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), LocalContainerCommandRunner::kInterrupted);
    }
}

// With the real runner a tool that cannot be started surfaces as std::system_error and not as
// ContainerStorageError, so callers have to expect both types.
TEST_F(EngineAccessWithRunner, AMissingDockerToolFailsWithTheLaunchError) {
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    Service service = makeService(tree.root(), std::make_shared<LocalContainerCommandRunner>(),
                                  tree.path("no/such/docker"));
    EXPECT_THROW(service.access().command(orbstack(), {"info"}, 10, {}), std::system_error);
}

TEST_F(EngineAccessWithRunner, TheApiReachesTheEngineThroughRealCurl) {
    if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
    test::FakeDockerHome home(FAKE_DOCKER);
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    // The folder must exist before the server can create its socket in it.
    std::filesystem::create_directories(home.home() + "/.orbstack/run");
    test::FakeEngineServer engine(home.home() + "/.orbstack/run/docker.sock");
    auto state = home.state().read();
    state["daemonID"] = "DAEMON:ONE";
    state["volumes"].push_back({{"name", "pgdata"}, {"size", 4096}});
    home.state().write(state);
    // These two routes take a callback that reads the state when it is called, so the answer
    // follows the fake's state and not a copy made here.
    engine.routeFrom("GET", "/info", [&] { return std::pair{200, home.state().info()}; });
    engine.routeFrom("GET", "/system/df", [&] { return std::pair{200, home.state().systemDf()}; });
    engine.route("GET", "/fail", 500, R"({"message":"Input/Output error"})");
    engine.route("GET", "/plain", 404, "404 page not found");
    engine.route("GET", "/chunked", 200, R"({"ID":"DAEMON:CHUNKED","Other":[1,2,3]})");
    engine.replyStyle("GET", "/chunked", test::FakeEngineServer::Reply::chunked);
    engine.route("GET", "/hang", 200, "{}");
    // Closing the connection without a reply makes curl exit with 52, which counts as an engine
    // that could not be reached.
    engine.replyStyle("GET", "/hang", test::FakeEngineServer::Reply::hangUp);
    // This and the next two routes answer with 200, so curl succeeds and the failure arises in
    // decoding.
    engine.route("GET", "/truncated", 200, R"({"ID":"DAE)");
    engine.route("GET", "/wrong-type", 200, R"({"ID":7})");
    engine.route("GET", "/no-id", 200, R"({"Name":"engine"})");
    engine.route("GET", "/silent", 200, "{}", std::chrono::seconds(30));

    Service service = makeService(home.home(), std::make_shared<LocalContainerCommandRunner>());
    // Catches std::exception because the paths fail with different types: ContainerStorageError
    // for HTTP and connection failures, DecodeError for bad bodies. describe() turns either into
    // the sentence to compare.
    auto failure = [&](const std::string& path) {
        try {
            (void)service.access().api<EngineInfo>(orbstack(), path, {});
        } catch (const std::exception& error) {
            return Service::describe(error);
        }
        return std::string("no error");
    };

    EXPECT_EQ(service.access().api<EngineInfo>(orbstack(), "/info", {}).ID, "DAEMON:ONE");
    EXPECT_EQ(service.access().api<EngineInfo>(orbstack(), "/chunked", {}).ID, "DAEMON:CHUNKED");
    const Json usage = json::parse(service.access().apiText(orbstack(), "/system/df", {}));
    // The name and the size of 4096 were put into the state above, so they have travelled through
    // the server, the socket and curl.
    EXPECT_EQ(usage["Volumes"][0]["Name"], "pgdata");
    EXPECT_EQ(usage["Volumes"][0]["UsageData"]["Size"], 4096);
    EXPECT_EQ(failure("/fail"), kDiskErrors);
    EXPECT_EQ(failure("/plain"), kAnsweredWithError);
    EXPECT_EQ(failure("/hang"), kCouldNotConnect);
    EXPECT_EQ(failure("/truncated"), Service::kUnreadableData);
    EXPECT_EQ(failure("/wrong-type"), Service::kUnreadableData);
    EXPECT_EQ(failure("/no-id"), Service::kMissingData);
    // A socket that takes the request and never answers ends at curl's own
    // limit (a short one here) as an engine that could not be reached.
    Service::Tools quick;
    quick.dockerPath = "/fake/bin/docker";
    // One second in place of the default 90, so that the silent route can be tested quickly.
    quick.apiMaxTime = 1;
    Service impatient(std::make_shared<LocalContainerCommandRunner>(), home.home(), quick, {}, registries, clock);
    const auto asked = std::chrono::steady_clock::now();
    try {
        (void)impatient.access().api<EngineInfo>(orbstack(), "/silent", {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), kCouldNotConnect);
    }
    // The server holds this answer back for 30 seconds. Finishing in under 20 shows that the
    // client gave up and did not simply wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
    const auto requests = engine.requests();
    ASSERT_FALSE(requests.empty());
    // Requests are kept in order, and /info was the first path asked for above.
    EXPECT_EQ(requests[0].target, "/info");
    EXPECT_EQ(requests[0].headers.at("host"), "localhost");

    // No socket at all: curl's exit 7, and the output never shows.
    ContainerEngine gone{"OrbStack", home.home() + "/nothing.sock", {}};
    try {
        (void)service.access().api<EngineInfo>(gone, "/info", {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        // The engine has the name OrbStack and an absolute socket path, so the same sentence
        // applies although its socket differs.
        EXPECT_EQ(error.message(), kCouldNotConnect);
    }
}

// A listening Unix socket made by hand, with the backlog the test asks for.
struct Listener {
    // The copy includes the terminating zero, so the path must be at least one byte shorter than
    // sun_path, which has 108 bytes on Linux. A failed bind or listen is reported as a test
    // failure and not thrown.
    explicit Listener(const std::string& path, int backlog = 16) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0)
            ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
    }
    // Closing does not remove the socket file from the disk. The case of a listener that has gone
    // depends on this.
    ~Listener() { ::close(fd); }
    int fd;
};

TEST_F(EngineAccessWithRunner, TheProbeAnswersWhetherSomethingListens) {
    test::FakeDockerHome home(FAKE_DOCKER);
    Service service = makeService(home.home(), std::make_shared<test::ScriptedContainerRunner>());
    // Pads the file name until the whole path has the wanted length; the 5 stands for ".sock".
    // With a prefix of 21 characters, 103 - 21 - 5 gives 77 x, and 21 + 77 + 5 is 103 again. The
    // prefix must leave room for this, because the subtraction is unsigned.
    auto pathOfLength = [&](std::size_t length) {
        std::string path = home.home() + "/";
        path += std::string(length - path.size() - 5, 'x') + ".sock";
        return path;
    };
    const std::string at103 = pathOfLength(103), at104 = pathOfLength(104);
    ASSERT_EQ(at103.size(), 103u);
    ASSERT_EQ(at104.size(), 104u);
    // Both paths get a live listener, so length is the only difference between them. Linux can
    // bind the longer one, but 104 bytes plus the zero exceed the 104 bytes that sun_path has on
    // macOS.
    Listener fits(at103), tooLong(at104);
    EXPECT_TRUE(service.acceptsConnections(ContainerEngine{"Fits", at103, {}}));
    // Something listens there, but a path that leaves no room for the
    // terminating zero is never tried.
    EXPECT_FALSE(service.acceptsConnections(ContainerEngine{"Long", at104, {}}));

    EXPECT_FALSE(service.acceptsConnections(ContainerEngine{"Missing", home.home() + "/missing.sock", {}}));
    {
        // A socket file whose listener has gone.
        Listener closed(home.home() + "/closed.sock");
    }
    // The socket file is still there, but a connection to it is refused.
    EXPECT_FALSE(service.acceptsConnections(ContainerEngine{"Closed", home.home() + "/closed.sock", {}}));

    // A full backlog still means an engine listens, and the probe does not wait.
    const std::string busy = home.home() + "/busy.sock";
    // A backlog of 0 fills after very few connections, and nothing here ever accepts one.
    Listener listener(busy, 0);
    std::vector<int> clients;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, because an ordinary connect would wait for room once the backlog is full
        // and the test would hang.
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, busy.c_str(), busy.size() + 1);
        const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Stored before the check for failure, so the client that was turned away is closed at the
        // end too.
        clients.push_back(client);
        if (!connected) break;
    }
    ASSERT_LT(clients.size(), 64u) << "the backlog never filled";
    // The clients stay open until after this call; that keeps the backlog full while the probe
    // runs.
    EXPECT_TRUE(unixSocketAcceptsConnections(busy));
    for (int client : clients) ::close(client);
}

// A socket this process may not open is told apart from one nobody
// listens on: a daemon runs there, for the group that owns the socket.
TEST_F(EngineAccessWithRunner, ASocketThatMayNotBeOpenedIsNotAClosedOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    test::TempTree tree;
    // The tree and this folder get mode 0755 so that another user can walk down to the socket.
    // Otherwise the refusal could come from a folder and would say nothing about the socket's own
    // mode.
    const std::string folder = tree.makeDir("run");
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    const std::string socket = folder + "/docker.sock";
    Listener daemon(socket);
    // Connecting to a Unix socket needs write permission on its file. Mode 0660 grants that to
    // owner and group only, so the unprivileged user is refused while root still gets through.
    ASSERT_EQ(::chmod(socket.c_str(), 0660), 0);
    const std::string regular = tree.writeFile("run/regular.sock", "");
    const std::string dangling = tree.symlink(folder + "/gone.sock", "run/dangling.sock");
    // Returns the state as an int, the form in which results from runAsNobody() are compared
    // below.
    const auto state = [](const std::string& path) { return static_cast<int>(unixSocketState(path)); };
    EXPECT_EQ(unixSocketState(socket), UnixSocketState::accepting);
    EXPECT_EQ(test::runAsNobody([&] { return state(socket); }), static_cast<int>(UnixSocketState::accessDenied));
    // A regular file, a link to nothing and a missing path must read as closed for both users, so
    // an unprivileged caller does not mistake an absent engine for a forbidden one.
    for (const auto& closed : {regular, dangling, folder + "/missing.sock"}) {
        EXPECT_EQ(unixSocketState(closed), UnixSocketState::closed) << closed;
        EXPECT_EQ(test::runAsNobody([&] { return state(closed); }), static_cast<int>(UnixSocketState::closed)) << closed;
    }
}

}  // namespace
}  // namespace dravik

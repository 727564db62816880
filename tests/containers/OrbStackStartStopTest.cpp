// Starting OrbStack for an analysis and stopping it again, over stub orbctl
// and docker scripts run as real child processes and a fake engine socket.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Control = OrbStackControl;

// Compared as a whole with what Service::describe gives, so a change to the service's wording has
// to be made here too. Of the rows below, the one where "orbctl start" fails and no engine answers
// expects it.
const std::string kCouldNotConnect =
    "Dravik couldn\u2019t connect to OrbStack. Make sure it\u2019s running, then try again. If a cleanup was "
    "underway, its receipt below lists the confirmed changes.";

// A temporary home with stub tools in "bin": orbctl prints the text of
// "status.txt" for "status" and exits with the number in "start-exit" or
// "stop-exit"; docker prints "context.txt" for "context show" (exit
// "show-exit") and exits with "use-exit" for "context use". Both log their
// arguments, one line per run.
class OrbStackStubs {
public:
    // The defaults describe a stopped OrbStack, a selected context and tools that succeed, so a
    // test sets just what differs. The scripts read these files on each run, which lets a test
    // change a tool's answer between two calls on the same service.
    OrbStackStubs() {
        tree.makeDir("bin");
        const std::string root = tree.root();
        // The arguments are logged before the case is chosen, so a run that fails is logged too.
        // "$*" joins them with spaces, which makes "context use desktop-linux" one line. The root
        // stands inside single quotes in the script, so its path must not contain one.
        script("bin/orbctl", "echo \"$*\" >> '" + root + "/orbctl.log'\n"
                             "case \"$1\" in\n"
                             "status) cat '" + root + "/status.txt' ;;\n"
                             "start) exit $(cat '" + root + "/start-exit') ;;\n"
                             "stop) exit $(cat '" + root + "/stop-exit') ;;\n"
                             "esac\n");
        // "context show" prints the file even when it then exits with an error, so a caller has to
        // look at the status and not just the output. A docker command other than the two handled
        // here exits with 2 and still shows up in the log.
        script("bin/docker", "echo \"$*\" >> '" + root + "/docker.log'\n"
                             "if [ \"$1 $2\" = 'context show' ]; then cat '" + root + "/context.txt'; exit $(cat '" +
                                 root + "/show-exit'); fi\n"
                             "if [ \"$1 $2\" = 'context use' ]; then exit $(cat '" + root + "/use-exit'); fi\n"
                             "exit 2\n");
        set("status.txt", "Stopped\n");
        set("context.txt", "desktop-linux\n");
        set("show-exit", "0");
        set("use-exit", "0");
        set("start-exit", "0");
        set("stop-exit", "0");
    }

    void set(const std::string& name, const std::string& text) { tree.writeFile(name, text); }
    // "bin" is the only folder on the service's search path, so no other orbctl can be found
    // through it.
    void removeOrbctl() { std::filesystem::remove(tree.path("bin/orbctl")); }
    // The fake OrbStack engine, answering "/info".
    void engineAnswers() {
        // The socket's folder has to exist before the server can bind there. It lies below the
        // tree's root, which service() passes as the home folder.
        std::filesystem::create_directories(tree.path(".orbstack/run"));
        engine = std::make_unique<test::FakeEngineServer>(tree.path(".orbstack/run/docker.sock"));
        engine->route("GET", "/info", 200, R"({"ID":"ORB1"})");
    }

    // A tool that never ran has no log file. The stream then fails to open, the loop ends at once
    // and the result is empty, so tests can compare with an empty list.
    std::vector<std::string> log(const std::string& name) const {
        std::ifstream in(tree.path(name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Without a path, orbctl is left to the search path; a given path is passed on even if nothing
    // exists there. The stubs must outlive the service, whose tools, home and socket lie in their
    // tree.
    Service service(std::optional<std::string> orbctlPath = std::nullopt) {
        Service::Tools tools;
        tools.dockerPath = tree.path("bin/docker");
        tools.orbctlPath = std::move(orbctlPath);
        tools.searchPath = tree.path("bin");  // orbctl is looked up here
        return Service(std::make_shared<LocalContainerCommandRunner>(), tree.root(), tools, {}, registries, clock);
    }

    // Declared before the engine, so it is destroyed after it and the socket's folder outlasts the
    // server.
    test::TempTree tree;
    std::unique_ptr<test::FakeEngineServer> engine;

private:
    void script(const std::string& name, const std::string& body) {
        const std::string path = tree.writeFile(name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

// Nothing means the start returned normally. Catching std::exception covers launch errors as well
// as the service's own, so both can be compared as text.
std::optional<std::string> startError(Service& service) {
    try {
        service.startOrbStack();
    } catch (const std::exception& error) {
        return Service::describe(error);
    }
    return std::nullopt;
}

TEST(OrbStackStartStopTest, StartFollowsOrbctlsStatusAndAlwaysPutsTheContextBack) {
    using Lines = std::vector<std::string>;
    // The selection is read before the start and put back after it. The stub prints
    // "desktop-linux" with a line end, which must be trimmed: passed on as it is, it would add an
    // empty line to the log.
    const Lines showAndUse{"context show", "context use desktop-linux"};
    // This message wins over the connection error when both the start and the restore fail.
    const std::string notRestored =
        "OrbStack started, but the previous Docker selection could not be restored: desktop-linux.";
    struct Row {
        const char* what;
        // Files that replace the defaults; one not named here keeps its default text.
        std::map<std::string, std::string> files;
        bool engineAnswers;
        bool orbctl;
        std::optional<std::string> error;
        Lines orbctlLog;
        Lines dockerLog;
        // True as soon as "orbctl start" was run, even if it exited with 1, because OrbStack may
        // have to be stopped again.
        bool owns;
    };
    // In the rows that end before "start", the logs show how far the service got: an unclear
    // status stops it before docker is asked, an unsaved selection before OrbStack is touched.
    const std::vector<Row> rows{
        {"stopped: started, context restored", {}, true, true, std::nullopt, {"status", "start"}, showAndUse, true},
        {"already running", {{"status.txt", "Running"}}, true, true, std::nullopt, {"status"}, {}, false},
        {"running with a line end", {{"status.txt", "  Running\n"}}, true, true, std::nullopt, {"status"}, {}, false},
        {"starting", {{"status.txt", "Starting\n"}}, true, true, Control::kOrbStackChangingState, {"status"}, {}, false},
        {"empty status", {{"status.txt", ""}}, true, true, Control::kOrbStackChangingState, {"status"}, {}, false},
        {"no current context", {{"context.txt", "\n"}}, true, true, Control::kSelectionNotSaved, {"status"},
         {"context show"}, false},
        {"context show fails", {{"show-exit", "1"}}, true, true, Control::kSelectionNotSaved, {"status"},
         {"context show"}, false},
        {"start fails, engine silent", {{"start-exit", "1"}}, false, true, kCouldNotConnect, {"status", "start"},
         showAndUse, true},
        {"restore fails too", {{"start-exit", "1"}, {"use-exit", "1"}}, false, true, notRestored,
         {"status", "start"}, showAndUse, true},
        {"restore fails, engine up", {{"use-exit", "1"}}, true, true, notRestored, {"status", "start"}, showAndUse,
         true},
        {"no orbctl", {}, true, false, Control::kNoOrbctlToStart, {}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        OrbStackStubs stubs;
        for (const auto& [name, text] : row.files) stubs.set(name, text);
        if (row.engineAnswers) stubs.engineAnswers();
        if (!row.orbctl) stubs.removeOrbctl();
        Service service = stubs.service();
        EXPECT_EQ(startError(service), row.error);
        EXPECT_EQ(stubs.log("orbctl.log"), row.orbctlLog);
        EXPECT_EQ(stubs.log("docker.log"), row.dockerLog);
        EXPECT_EQ(service.ownsOrbStackStart(), row.owns);
        // The engine pointer is null in rows without an answering engine, so this condition also
        // guards the access. One successful "/info" is enough, also when the restore fails
        // afterwards.
        if (row.engineAnswers && row.owns) {
            EXPECT_EQ(stubs.engine->requests().size(), 1u);
        }
    }
}

TEST(OrbStackStartStopTest, AnOrbctlThatCannotRunFailsTheStartWithNothingElseRun) {
    OrbStackStubs stubs;
    // The working stub in "bin" is still there, so this also shows that a given path is not
    // replaced by a lookup.
    const std::string missing = stubs.tree.path("bin/not-there");
    Service service = stubs.service(missing);
    std::string launchError;
    // The expected text comes from running the same missing path directly, which keeps the
    // system's wording out of the test.
    try {
        LocalContainerCommandRunner().run(missing, {"status"}, 10, {});
    } catch (const std::exception& error) {
        launchError = Service::describe(error);
    }
    ASSERT_FALSE(launchError.empty());
    EXPECT_EQ(startError(service), launchError);
    EXPECT_TRUE(stubs.log("docker.log").empty());
    EXPECT_FALSE(service.ownsOrbStackStart());
}

TEST(OrbStackStartStopTest, StopRunsOnlyForAStartOfItsOwnAndAFailedStopCanBeTriedAgain) {
    OrbStackStubs stubs;
    stubs.engineAnswers();
    Service service = stubs.service();

    service.stopOrbStack();  // not started here: nothing runs
    EXPECT_TRUE(stubs.log("orbctl.log").empty());

    service.startOrbStack();
    ASSERT_TRUE(service.ownsOrbStackStart());
    // Running now: a second start request keeps the flag.
    stubs.set("status.txt", "Running\n");
    // OrbStack reports that it runs, so this call adds just "status" to the log.
    service.startOrbStack();
    EXPECT_TRUE(service.ownsOrbStackStart());

    stubs.set("stop-exit", "1");
    try {
        service.stopOrbStack();
        ADD_FAILURE() << "a failed stop must throw";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), Control::kOrbStackNotStopped);
    }
    // Losing the flag here would turn the next stop into a call that does nothing.
    EXPECT_TRUE(service.ownsOrbStackStart());

    stubs.set("stop-exit", "0");
    service.stopOrbStack();
    EXPECT_FALSE(service.ownsOrbStackStart());
    // The first start gives "status" and "start", the second "status", and the failed and the
    // repeated stop one "stop" each: five lines. A stop does not ask for the status first.
    EXPECT_EQ(stubs.log("orbctl.log"), (std::vector<std::string>{"status", "start", "status", "stop", "stop"}));

    service.stopOrbStack();  // stopped already: nothing more runs
    EXPECT_EQ(stubs.log("orbctl.log").size(), 5u);
}

TEST(OrbStackStartStopTest, StopWithoutOrbctlKeepsTheFlag) {
    OrbStackStubs stubs;
    stubs.engineAnswers();
    Service service = stubs.service();
    service.startOrbStack();
    // Removed only after the start, which needs orbctl to set the flag.
    stubs.removeOrbctl();
    try {
        service.stopOrbStack();
        ADD_FAILURE() << "a stop without orbctl must throw";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), Control::kNoOrbctlToStop);
    }
    EXPECT_TRUE(service.ownsOrbStackStart());
}

// A scripted runner replaces the real scripts here, so the stop request arrives exactly during
// "start" and the time limits can be read from the calls.
TEST(OrbStackStartStopTest, AStartStoppedByTheCallerStillPutsTheContextBack) {
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    std::stop_source stop;
    runner->on({"status"}, 0, "Stopped\n");
    runner->on({"context", "show"}, 0, "desktop-linux\n");
    runner->on({"start"}, 0, "", [&] { stop.request_stop(); });  // the person cancels meanwhile
    runner->on({"context", "use", "desktop-linux"}, 0);
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
    Service::Tools tools;
    tools.dockerPath = "/stub/docker";
    tools.orbctlPath = "/stub/orbctl";
    Service service(runner, "/home/someone", tools, {}, registries, clock);

    EXPECT_THROW(service.startOrbStack(stop.get_token()), ContainerStorageError);
    const auto calls = runner->calls();
    ASSERT_FALSE(calls.empty());
    // The restore is the last call and runs although the token was already stopped; passing that
    // token on to it could leave the person with another context.
    EXPECT_EQ(calls.back().executable, "/stub/docker");
    EXPECT_EQ(calls.back().arguments, (std::vector<std::string>{"context", "use", "desktop-linux"}));
    // status, context show, start, the engine's "/info", context use
    std::vector<double> timeouts;
    for (const auto& call : calls) timeouts.push_back(call.timeout);
    // The start gets 60 seconds and the wait for the engine 95; the status and both context
    // commands get 10 each.
    EXPECT_EQ(timeouts, (std::vector<double>{10, 10, 60, 95, 10}));
    // The start did run, so a later stopOrbStack can still undo it.
    EXPECT_TRUE(service.ownsOrbStackStart());
}

}  // namespace
}  // namespace dravik

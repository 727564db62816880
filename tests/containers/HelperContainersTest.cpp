// Container listings and helper containers against fake-docker, a real
// child process over an engine model, through the real command runner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/ClockDriver.h"
#include "containers/FakeDockerHome.h"
#include "containers/FakeDockerServiceTest.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Json = test::FakeDockerState::Json;
using Calls = std::vector<std::vector<std::string>>;

// Runs container listings, the leftover sweep, helper removal and worker runs against an engine
// model kept as JSON state, and checks results together with the commands that were logged. A test
// first puts containers, scripted outcomes and an onStart state into the model, then calls the
// service, then reads the state or log back. A script is tied to one exact argument list; it
// either gives the answer itself or, with passThrough, changes the model first and lets it answer.
// Worker tests that wait also need the manual clock moved or a stop requested from another thread.
// The last test swaps the model for an in-process runner that records time-outs.
const ContainerEngine kEngine{"Colima", ".colima/default/docker.sock", {}};
// Has no character with a special meaning in a regular expression, so between ^/ and $ in the name
// filter it matches just itself.
const std::string kHelper = "tessik-inspect-0a1b";
// The full listing as log() prints it: arguments joined by spaces, with the host option and its
// address already dropped.
const std::string kListing = "container ls --all --quiet --no-trunc";

// Zero-padded lower-case hex: 64 digits and the terminating null fill the 65 bytes. hexID(10) is
// 62 zeros and then "0a". Small numbers share their first 12 digits, so tests that tell containers
// apart need the full form.
std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// The image number is the container number plus 1000, so container 2 has image hexID(1002). With
// containers numbered 1 to 1000, no container ID equals an image ID. The name carries the leading
// slash that exists() and the name filter also expect.
Json container(int n, const std::string& status, Json labels = Json::object(), Json mounts = Json::array()) {
    return Json{{"id", hexID(n)},       {"name", "/box-" + std::to_string(n)}, {"image", "sha256:" + hexID(1000 + n)},
                {"imageName", "alpine:3.20"}, {"labels", labels},          {"mounts", mounts},
                {"status", status},     {"exitCode", 0},                     {"logType", "json-file"},
                {"logOptions", Json::object()}};
}

// Must stay the same label as in kCreateArguments and in the sweep's filter; a container without
// it is not a helper to the sweep.
Json helperLabel() { return Json{{"com.tessik.container-helper", "true"}}; }

// The helpers append to the model and do not replace it, so containers from earlier steps of a
// test stay until the test sets the array anew. The log grows in the same way, which is why some
// tests compare log sizes before and after a call.
class HelperContainersTest : public test::FakeDockerServiceTest {
protected:
    void addContainers(const std::vector<Json>& containers) {
        setState([&](Json& state) {
            for (const auto& c : containers) state["containers"].push_back(c);
        });
    }
    // The arguments are given without the host option. The outcome is taken by value because argv
    // is added to it before it is stored.
    void script(std::vector<std::string> argv, Json outcome) {
        outcome["argv"] = std::move(argv);
        setState([&](Json& state) { state["scripts"].push_back(outcome); });
    }
    // Each logged command as one line of its arguments after the host.
    std::vector<std::string> log() const {
        // Every command has to begin with the host option for this engine's socket under the test
        // home, so each test that reads the log also checks that no other engine was addressed.
        std::vector<std::string> lines;
        for (auto call : home.state().log()) {
            EXPECT_GE(call.size(), 2u);
            EXPECT_EQ(call[0], "--host");
            EXPECT_EQ(call[1], "unix://" + home.home() + "/.colima/default/docker.sock");
            std::string line;
            // Starts after the host pair and puts a space before every argument but the first.
            // Nothing is quoted: the single argument {{json .State}} shows up as two words in the
            // line.
            for (std::size_t i = 2; i < call.size(); ++i) line += (i > 2 ? " " : "") + call[i];
            lines.push_back(line);
        }
        return lines;
    }
    // Compares the whole name, slash included, so a container called kHelper + "-2" does not count
    // as kHelper.
    bool exists(const std::string& name) const {
        const Json state = home.state().read();
        for (const auto& c : state["containers"])
            if (c["name"] == "/" + name) return true;
        return false;
    }
    // The IDs have to be in the order the listing gives them, since a script stands for one exact
    // argument list: after container 2 vanishes from 1, 2, 3 the next inspect is {1, 3}.
    std::vector<std::string> inspectArguments(const std::vector<int>& numbers) const {
        std::vector<std::string> argv{"container", "inspect", "--format", detailsTemplate()};
        for (int n : numbers) argv.push_back(hexID(n));
        return argv;
    }
    // Has to equal the service's own format string character for character; otherwise the scripted
    // inspects stand for a command that is never run.
    static std::string detailsTemplate() {
        // Prints one JSON object for each container. The if around the log options writes {} when
        // there are none, because the json function would write null for a missing map and the
        // field is decoded as a map.
        return "{\"id\":{{json .Id}},\"name\":{{json .Name}},\"imageID\":{{json .Image}},"
               "\"imageName\":{{json .Config.Image}},\"running\":{{json .State.Running}},"
               "\"paused\":{{json .State.Paused}},\"mounts\":{{json .Mounts}},"
               "\"logType\":{{json .HostConfig.LogConfig.Type}},"
               "\"logOptions\":{{if .HostConfig.LogConfig.Config}}{{json .HostConfig.LogConfig.Config}}{{else}}{}{{end}}}";
    }
};

TEST_F(HelperContainersTest, ListingsAcceptOnlyFullContainerIDs) {
    // With no containers the command prints nothing, which is an empty list and not an error.
    EXPECT_EQ(service->access().containerIDs(kEngine, {"container", "ls", "--all", "--quiet", "--no-trunc"}, {}),
              std::vector<std::string>{});
    addContainers({container(1, "running"), container(2, "exited")});
    EXPECT_EQ(service->access().containerIDs(kEngine, {"container", "ls", "--all", "--quiet", "--no-trunc"}, {}),
              (std::vector<std::string>{hexID(1), hexID(2)}));
    // A 12-digit short ID, a name, and 64 characters in upper case. The first two follow a valid
    // ID, so one bad line has to fail the whole listing instead of being skipped; the third has
    // the right length and fails on its case alone.
    for (const std::string& listing : {hexID(1) + "\nabc123def456\n", hexID(1) + "\nbox-2\n",
                                      std::string(64, 'A') + "\n"}) {
        script({"container", "ls", "--all", "--quiet", "--no-trunc"}, {{"output", listing}});
        try {
            service->access().containerIDs(kEngine, {"container", "ls", "--all", "--quiet", "--no-trunc"}, {});
            ADD_FAILURE() << "accepted " << listing;
        } catch (const ContainerStorageError& error) {
            EXPECT_EQ(error.message(), ContainerEngineAccess::kInvalidIdentities);
        }
    }
}

TEST_F(HelperContainersTest, InstancesDecodeEveryContainerWithOneInspect) {
    EXPECT_TRUE(service->access().instances(kEngine, {}).empty());
    // With nothing listed there is no inspect at all: the command needs at least one container to
    // name.
    EXPECT_EQ(log(), std::vector<std::string>{kListing});

    // One volume mount and one bind mount. The bind has no Name key, so that field has to decode
    // as absent and not fail the container.
    Json registry = container(2, "paused", Json::object(),
                              Json::array({{{"Type", "volume"}, {"Name", "regdata"}, {"Destination", "/var/lib/registry"}},
                                           {{"Type", "bind"}, {"Source", "/srv"}, {"Destination", "/srv"}}}));
    registry["imageName"] = "registry:2.8.3";
    registry["logOptions"] = {{"max-size", "10m"}};
    addContainers({container(1, "exited"), registry});
    const auto containers = service->access().instances(kEngine, {});
    ASSERT_EQ(containers.size(), 2u);
    EXPECT_EQ(containers[0].id, hexID(1));
    EXPECT_EQ(containers[0].name, "/box-1");
    EXPECT_FALSE(containers[0].running);
    EXPECT_EQ(containers[0].paused, false);
    // Comes through the else branch of the template: {} decodes to an empty map.
    EXPECT_TRUE(containers[0].logOptions.empty());
    // A paused container counts as running too; paused is a second flag and not a state of its
    // own.
    EXPECT_TRUE(containers[1].running);
    EXPECT_EQ(containers[1].paused, true);
    EXPECT_EQ(containers[1].imageID, "sha256:" + hexID(1002));
    EXPECT_EQ(containers[1].logOptions, (std::map<std::string, std::string>{{"max-size", "10m"}}));
    // The volume is found among the mounts of a container whose image is a registry, here the one
    // mounted at /var/lib/registry.
    EXPECT_EQ(containers[1].registryVolume(), "regdata");
    ASSERT_EQ(containers[1].mounts.size(), 2u);
    EXPECT_EQ(containers[1].mounts[1].Name, std::nullopt);
}

TEST_F(HelperContainersTest, ListingManyContainersRunsNoMoreCommandsThanListingOne) {
    addContainers({container(1, "running")});
    service->access().instances(kEngine, {});
    const std::size_t forOne = log().size();
    std::vector<Json> many;
    // Adds 999 containers to the one already there, 1000 in all, with odd numbers running and even
    // ones exited.
    for (int n = 2; n <= 1000; ++n) many.push_back(container(n, n % 2 ? "running" : "exited"));
    addContainers(many);
    EXPECT_EQ(service->access().instances(kEngine, {}).size(), 1000u);
    // The log still holds the first call's commands. One listing and one inspect make 2, so after
    // the second call it must hold 4; an inspect for each container or for each batch would give
    // more.
    EXPECT_EQ(log().size(), 2 * forOne);
}

TEST_F(HelperContainersTest, InstancesInspectAgainOnlyWhenContainersVanished) {
    addContainers({container(1, "running"), container(2, "exited"), container(3, "exited")});
    // Container 2 goes before the first inspect; 3 before the second.
    script(inspectArguments({1, 2, 3}), {{"removeContainers", {hexID(2)}}, {"passThrough", true}});
    // Written for the second attempt: after the first inspect fails, the new listing has 1 and 3
    // left, and those are the arguments that bring this script into play.
    script(inspectArguments({1, 3}), {{"removeContainers", {hexID(3)}}, {"passThrough", true}});
    const auto containers = service->access().instances(kEngine, {});
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0].id, hexID(1));
    EXPECT_EQ(log().size(), 6u);  // three listings, three inspects

    // Each inspect finds one more gone: the third failure is thrown.
    setState([](Json& state) { state["containers"] = Json::array(); });
    // Loses one container before each inspect: the attempts name 1 to 4, then 1 to 3, then 1 and
    // 2. The third fails on container 2, and its error goes to the caller although container 1 is
    // still there.
    addContainers({container(1, "running"), container(2, "running"), container(3, "running"), container(4, "running")});
    script(inspectArguments({1, 2, 3, 4}), {{"removeContainers", {hexID(4)}}, {"passThrough", true}});
    script(inspectArguments({1, 2, 3}), {{"removeContainers", {hexID(3)}}, {"passThrough", true}});
    script(inspectArguments({1, 2}), {{"removeContainers", {hexID(2)}}, {"passThrough", true}});
    try {
        service->access().instances(kEngine, {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        // The tool's output, details printed before the error included.
        EXPECT_TRUE(error.message().ends_with("Error: No such container: " + hexID(2))) << error.message();
    }

    // All gone by the retry: an empty list.
    setState([](Json& state) { state["containers"] = Json::array(); });
    // The inspect of 7 fails, the next listing is empty, and the call returns without a second
    // inspect.
    addContainers({container(7, "exited")});
    script(inspectArguments({7}), {{"removeContainers", {hexID(7)}}, {"passThrough", true}});
    EXPECT_TRUE(service->access().instances(kEngine, {}).empty());

    // A failure with nothing vanished is not retried.
    addContainers({container(8, "exited")});
    // No container is removed here, so the listing made after the failure shows the same ID and
    // the first error is passed on unchanged.
    script(inspectArguments({8}), {{"status", 1}, {"output", "Error response from daemon: busy"}});
    // Earlier steps left their commands in the log, so only the growth from here on can be
    // checked.
    const std::size_t before = log().size();
    try {
        service->access().instances(kEngine, {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), "Error response from daemon: busy");
    }
    EXPECT_EQ(log().size(), before + 3);  // listing, inspect, listing

    // A line that is not the details JSON fails the listing.
    script(inspectArguments({8}), {{"output", "{\"id\":\"" + hexID(8) + "\"}\n"}});
    // The output is valid JSON but has only the id, so the missing fields are what fails. The
    // error is a DecodeError and not a ContainerStorageError, and it is not taken for a vanished
    // container.
    EXPECT_THROW(service->access().instances(kEngine, {}), json::DecodeError);
    script(inspectArguments({8}), {{"output", "not json\n"}});
    EXPECT_THROW(service->access().instances(kEngine, {}), json::DecodeError);
}

TEST_F(HelperContainersTest, TheSweepRemovesStoppedHelpersAndCountsRunningOnes) {
    // Both "exited" and "dead" count as stopped. The fourth container is stopped as well but has
    // no label, so it shows that the label decides and not the status.
    Json stoppedA = container(1, "exited", helperLabel()), stoppedB = container(2, "dead", helperLabel());
    Json running = container(3, "running", helperLabel()), notHelper = container(4, "exited");
    addContainers({stoppedA, stoppedB, running, notHelper});
    // The sweep gives the number removed first and the number still running second.
    EXPECT_EQ(service->access().removeLeftoverHelpers(kEngine, {}), (ContainerEngineAccess::LeftoverSweep{2, 1}));
    const auto left = home.state().read()["containers"];
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["id"], hexID(3));
    EXPECT_EQ(left[1]["id"], hexID(4));
    // The wording depends on the count, "2 Dravik helper containers" against "a Dravik helper
    // container", and the engine's display name is put in at the end.
    EXPECT_EQ(ContainerEngineAccess::removedLeftoversNote(2, kEngine),
              "Removed 2 Dravik helper containers left by an interrupted run. If that run stopped a registry, start "
              "it in Colima.");
    EXPECT_EQ(ContainerEngineAccess::removedLeftoversNote(1, kEngine),
              "Removed a Dravik helper container left by an interrupted run. If that run stopped a registry, start it "
              "in Colima.");

    // A removal that fails is dropped and the next one goes on.
    addContainers({container(5, "exited", helperLabel()), container(6, "exited", helperLabel())});
    // The sweep uses rm without --force, unlike removeHelper, so the engine itself refuses a
    // container that is running by the time the command arrives.
    script({"rm", hexID(5)}, {{"status", 1}, {"output", "Error response from daemon: locked"}});
    // Container 5 fails and 6 is removed, giving 1; helper 3 still runs, giving the other 1.
    // Containers 3, 4 and 5 are left, the 3 checked below.
    EXPECT_EQ(service->access().removeLeftoverHelpers(kEngine, {}), (ContainerEngineAccess::LeftoverSweep{1, 1}));
    EXPECT_EQ(home.state().read()["containers"].size(), 3u);
}

TEST_F(HelperContainersTest, RemoveHelperRemovesByExactNameOnly) {
    // With no match the listing is the only command: rm is not run for a helper that is not there.
    service->access().removeHelper(kEngine, kHelper, {});
    EXPECT_EQ(log(), std::vector<std::string>{"container ls --all --quiet --filter name=^/" + kHelper + "$"});
    // The helper is running, which a plain rm would refuse, so its removal depends on --force.
    Json running = container(1, "running", helperLabel());
    running["name"] = "/" + kHelper;
    // Begins with the helper's name, so a filter without the closing $ would list this container
    // as well.
    Json longer = container(2, "exited", helperLabel());
    longer["name"] = "/" + kHelper + "-2";
    addContainers({running, longer});
    service->access().removeHelper(kEngine, kHelper, {});
    EXPECT_FALSE(exists(kHelper));
    EXPECT_TRUE(exists(kHelper + "-2"));
}

// What follows "create --name" and the helper's name. The caller passes the label in, so a worker
// started without it could not be found by a later sweep.
const std::vector<std::string> kCreateArguments{"--label", "com.tessik.container-helper=true", "alpine:3.20", "true"};

TEST_F(HelperContainersTest, AWorkerEndsWithItsHelperGoneOnEveryPath) {
    // A worker goes through create, start, state reads, log read and removal. The first rows vary
    // how the container ends, the later ones make a single step fail.
    struct Row {
        const char* what;
        Json onStart;
        std::vector<std::string> failingArguments;  // scripted to fail with "step failed"
        std::string expected;                       // the log output, or the error
        bool fails;
    };
    // 5000 characters, of which an error message keeps the last 1200. The letters change exactly
    // there, so a single x in the message would mean the cut is in the wrong place.
    const std::string longLog = std::string(3800, 'x') + std::string(1200, 'y');
    const std::vector<Row> rows{
        {"exit 0 with no output", {{"status", "exited"}}, {}, "", false},
        {"exit 0 with output", {{"status", "exited"}, {"log", "blob 1\nblob 2\n"}}, {}, "blob 1\nblob 2", false},
        {"exit 3 with no output", {{"status", "exited"}, {"exitCode", 3}}, {}, "The helper failed.", true},
        {"exit 3 with a long log", {{"status", "exited"}, {"exitCode", 3}, {"log", longLog}}, {}, std::string(1200, 'y'),
         true},
        {"dead", {{"status", "dead"}, {"exitCode", 137}, {"log", "killed"}}, {}, "killed", true},
        {"create fails", {{"status", "exited"}}, {"create", "--name", kHelper, "--label", "com.tessik.container-helper=true",
                                                 "alpine:3.20", "true"}, "step failed", true},
        {"start fails", {{"status", "exited"}}, {"start", kHelper}, "step failed", true},
        {"state read fails", {{"status", "exited"}}, {"container", "inspect", "--format", "{{json .State}}", kHelper},
         "step failed", true},
        {"log read fails", {{"status", "exited"}}, {"logs", kHelper}, "step failed", true},
        {"removal fails after success", {{"status", "exited"}}, {"rm", "--force", kHelper}, "step failed", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Replaces the scripts as well as the start state, so that a script from one row cannot
        // answer a command of the next.
        setState([&](Json& state) {
            state["onStart"] = row.onStart;
            state["scripts"] = Json::array();
        });
        // The output ends in a line break but the expected error does not: the message is trimmed.
        if (!row.failingArguments.empty()) script(row.failingArguments, {{"status", 1}, {"output", "step failed\n"}});
        std::string result;
        std::string error;
        try {
            result = service->access().worker(kEngine, kHelper, kCreateArguments, 180, "The helper failed.", {});
        } catch (const ContainerStorageError& e) {
            error = e.message();
        }
        EXPECT_EQ(row.fails ? error : result, row.expected);
        if (!row.fails) {
            // Without this, an error in the first row would go unseen, since its expected result
            // is empty and so is the result after a throw.
            EXPECT_EQ(error, "");
        }
        // When the forced removal itself is scripted to fail, the helper stays in the model, so
        // only the other rows can ask for it to be gone.
        if (row.failingArguments != std::vector<std::string>{"rm", "--force", kHelper}) {
            EXPECT_FALSE(exists(kHelper));
        }
        // A failed create leaves nothing to remove, but the removal looks.
        EXPECT_EQ(log().back().rfind("container ls --all --quiet --filter name=^/" + kHelper + "$", 0) == 0 ||
                      log().back() == "rm --force " + kHelper,
                  true)
            << log().back();
        // The row with the failed removal leaves a container of the same name, which the next row
        // must not meet.
        setState([](Json& state) { state["containers"] = Json::array(); });
    }
}

TEST_F(HelperContainersTest, AWorkerStuckInCreatedTimesOutOnTheContinuousClock) {
    // The container never leaves "created", so neither an exit nor a failure can end the wait;
    // only the limit of 2 seconds does.
    setState([](Json& state) { state["onStart"] = {{"status", "created"}}; });
    // The worker blocks this thread while it waits on the manual clock, so something else has to
    // move that clock. The driver must therefore exist before the call.
    test::ClockDriver driver(clock);
    try {
        service->access().worker(kEngine, kHelper, kCreateArguments, 2, "The helper failed.", {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), ContainerEngineAccess::kHelperTimedOut);
    }
    EXPECT_FALSE(exists(kHelper));
    const auto lines = log();
    const auto polls = std::count(lines.begin(), lines.end(), "container inspect --format {{json .State}} " + kHelper);
    // 2 seconds hold 8 waits of 0.25, and with the first read at 0 that makes 9. The state is
    // still read once at the limit itself.
    EXPECT_EQ(polls, 9);  // at 0, 0.25, …, 2 seconds
}

TEST_F(HelperContainersTest, AWallClockStepNeitherEndsNorStretchesAWorkersWait) {
    setState([](Json& state) { state["onStart"] = {{"status", "running"}}; });
    test::ClockDriver driver(clock, [&](int sleep) {
        // A jump of 86,400 seconds, one day, is far beyond the limit of 600. A deadline kept in
        // wall-clock time would be passed at once and the worker would time out.
        if (sleep == 1) clock.setNow(Date::since1970(clock.now().timeIntervalSince1970() + 86'400));
        if (sleep == 4) {
            // Several polls come after the jump before the container exits, so the result shows
            // that the wait carried on as before.
            setState([](Json& state) {
                for (auto& c : state["containers"]) {
                    c["status"] = "exited";
                    c["log"] = "collected";
                }
            });
        }
    });
    EXPECT_EQ(service->access().worker(kEngine, kHelper, kCreateArguments, 600, "The helper failed.", {}), "collected");
    EXPECT_FALSE(exists(kHelper));
}

TEST_F(HelperContainersTest, AStopDuringTheWaitStillRemovesTheHelper) {
    setState([](Json& state) { state["onStart"] = {{"status", "running"}}; });
    std::stop_source stop;
    std::jthread stopper([&] {
        // The worker must already be asleep between two polls. A stop requested sooner could end
        // it during create or start and would not test the wait.
        clock.waitForSleepers(1);
        // A long helper run holds nothing back: other calls answer meanwhile.
        EXPECT_FALSE(service->cleaning());
        EXPECT_FALSE(service->acceptsConnections(kEngine));
        EXPECT_EQ(service->allocatedBytes(ContainerEngine::allCases()[2]), std::nullopt);
        stop.request_stop();
    });
    try {
        // Nothing moves the clock in this test, so the 600 seconds cannot run out and only the
        // stop ends the wait.
        service->access().worker(kEngine, kHelper, kCreateArguments, 600, "The helper failed.", stop.get_token());
        ADD_FAILURE() << "no error";
    } catch (const CancellationError& error) {
        EXPECT_EQ(Service::describe(error), LocalContainerCommandRunner::kInterrupted);
    }
    // The token is already stopped when the removal runs, so the removal must not be given up
    // because of it.
    EXPECT_FALSE(exists(kHelper));
}

TEST(HelperContainerTimeOuts, EachCommandCarriesItsOwnTimeOut) {
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
    Service::Tools tools;
    tools.dockerPath = "/fake/docker";
    Service service(runner, "/home/someone", tools, {}, registries, clock);
    const std::string filter = "label=com.tessik.container-helper=true";
    // The sweep lists helpers twice, with --all and without. ID 1 is in the first list and not in
    // the second, so it counts as stopped: 1 removed, 0 running.
    runner->on({"container", "ls", "--all", "--quiet", "--no-trunc", "--filter", filter}, 0, hexID(1) + "\n");
    runner->on({"container", "ls", "--quiet", "--no-trunc", "--filter", filter}, 0, "");
    runner->on({"rm", hexID(1)}, 0, hexID(1));
    EXPECT_EQ(service.access().removeLeftoverHelpers(kEngine, {}), (ContainerEngineAccess::LeftoverSweep{1, 0}));

    std::vector<std::string> create{"create", "--name", kHelper};
    create.insert(create.end(), kCreateArguments.begin(), kCreateArguments.end());
    runner->on(create, 0, hexID(2));
    runner->on({"start", kHelper}, 0, kHelper);
    // The first state read already shows the exit, so the worker never sleeps and the manual clock
    // needs no driver.
    runner->on({"container", "inspect", "--format", "{{json .State}}", kHelper}, 0,
               R"({"Status":"exited","Running":false,"Paused":false,"ExitCode":0,"Pid":0})");
    runner->on({"logs", kHelper}, 0, "done\n");
    // This listing has no --no-trunc and gives the 12-digit form, which containerIDs would refuse.
    // It is enough here because the removal goes by name.
    runner->on({"container", "ls", "--all", "--quiet", "--filter", "name=^/" + kHelper + "$"}, 0, hexID(2).substr(0, 12));
    runner->on({"rm", "--force", kHelper}, 0, kHelper);
    EXPECT_EQ(service.access().worker(kEngine, kHelper, kCreateArguments, 180, "The helper failed.", {}), "done");

    std::vector<std::pair<std::string, double>> timeouts;
    for (const auto& call : runner->calls()) {
        EXPECT_EQ(call.executable, "/fake/docker");
        // Arguments 0 and 1 are the host option and its address, so 2 is the command word.
        timeouts.emplace_back(call.arguments[2], call.timeout);
    }
    // The first three belong to the sweep, the other six to the worker in the order it runs them.
    // Its own limit of 180 seconds is in none of them: it bounds the wait as a whole and not a
    // single command.
    EXPECT_EQ(timeouts, (std::vector<std::pair<std::string, double>>{{"container", 90},
                                                                      {"container", 90},
                                                                      {"rm", 30},
                                                                      {"create", 90},
                                                                      {"start", 90},
                                                                      {"container", 60},
                                                                      {"logs", 60},
                                                                      {"container", 90},
                                                                      {"rm", 30}}));
}

}  // namespace
}  // namespace dravik

// Putting back a registry that a cleanup left stopped, over fake-docker and
// a fake Engine API; the docker commands it sends are read from the log.
#include <gtest/gtest.h>

#include <set>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RegistryEngine.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using test::hexID;

const std::string kID = hexID(1);
// The sweep for leftovers asks twice: this listing includes stopped helpers because of "--all",
// the next one has only running helpers. A running one blocks the restore.
const std::vector<std::string> kHelpers{"container", "ls",       "--all", "--quiet", "--no-trunc",
                                        "--filter",  "label=com.tessik.container-helper=true"};
const std::vector<std::string> kRunningHelpers{"container", "ls", "--quiet", "--no-trunc", "--filter",
                                               "label=com.tessik.container-helper=true"};

class RegistryRestoreTest : public test::RegistryEngineTest {
protected:
    // The docker commands after the leftover sweep and the runtime read.
    std::vector<std::vector<std::string>> changes() const {
        // Picks out the two commands that alter a container, in the order they were sent, so that
        // the tests can compare them without the listings and reads around them.
        std::vector<std::vector<std::string>> out;
        for (auto call : dockerCalls())
            if (call[0] == "update" || call[0] == "start") out.push_back(call);
        return out;
    }
};

TEST_F(RegistryRestoreTest, PutsBackThePolicyAndRunningStateOfTheRecord) {
    struct Row {
        const char* name;
        std::string storedPolicy;
        bool needsStart;
        std::string status, policy;  // the container now
        std::vector<std::vector<std::string>> changes;
        std::string statusAfter, policyAfter;
    };
    // A command is sent only for what still differs from the record: the policy first, then the
    // start if one is owed and the container isn't running. In the last row the stored retry count
    // can't be given back, so the update is left out, the start still happens and the policy stays
    // "no".
    const std::vector<Row> rows{
        {"stopped and without restart", "always", true, "exited", "no",
         {{"update", "--restart", "always", kID}, {"start", kID}}, "running", "always"},
        {"nothing to do", "always", false, "exited", "always", {}, "exited", "always"},
        {"already running", "unless-stopped", true, "running", "no",
         {{"update", "--restart", "unless-stopped", kID}}, "running", "unless-stopped"},
        {"retry count", "on-failure:3", false, "exited", "no", {{"update", "--restart", "on-failure:3", kID}},
         "exited", "on-failure:3"},
        {"a policy the engine would not take back", "on-failure:1234567", true, "exited", "no", {{"start", kID}},
         "running", "no"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setState([&](Json& state) {
            state["containers"] = Json::array({registryContainer(1, "regdata", row.status, row.policy)});
        });
        store.remember(StoppedRegistry{kEngine.socketLocation, kDaemon, kID, "registry", row.storedPolicy, row.needsStart});
        // Cleared after the setup, so that the indexes below count from the first command of the
        // restore.
        recorder->clear();

        // Only the container ID of the argument counts.
        service->restoreRegistry(StoppedRegistry{"elsewhere", "other", kID, "x", "no", false}, kEngine, {});

        const auto calls = dockerCalls();
        // Stops the test here if commands are missing, as the lines below read the first three.
        ASSERT_GE(calls.size(), 3u);
        // The two helper listings go side by side, in either order.
        EXPECT_EQ((std::set<std::vector<std::string>>{calls[0], calls[1]}),
                  (std::set<std::vector<std::string>>{kHelpers, kRunningHelpers}));
        EXPECT_EQ(calls[2][0], "container") << "the runtime read";
        EXPECT_EQ(changes(), row.changes);
        const Json after = container(kID);
        EXPECT_EQ(after["status"], row.statusAfter);
        EXPECT_EQ(after["restartPolicy"], row.policyAfter);
        // The record goes in every row, even where nothing had to be done or the policy couldn't
        // be put back.
        EXPECT_TRUE(store.registries().empty());
    }
}

TEST_F(RegistryRestoreTest, RefusalsAndFailuresKeepTheRecord) {
    const std::string other = ".other/docker.sock";
    struct Row {
        const char* name;
        std::function<void()> setUp;
        StoppedRegistry stored;
        std::optional<std::string> error;
        bool sendsCommands;
        bool recordStays;
    };
    const StoppedRegistry record{kEngine.socketLocation, kDaemon, kID, "registry", "always", true};
    // Each variant differs from the record in one field. The variant is stored while the restore
    // is asked for the plain record, so the container and engine variants find no match and end
    // quietly, whereas the daemon variant is found and refused with an error.
    StoppedRegistry ofAnotherEngine = record;
    ofAnotherEngine.engineID = other;
    StoppedRegistry ofAnotherDaemon = record;
    ofAnotherDaemon.daemonID = "DAEMON:BEFORE";
    StoppedRegistry ofAnotherContainer = record;
    ofAnotherContainer.containerID = hexID(2);
    const std::vector<Row> rows{
        {"no record", [] {}, ofAnotherContainer, std::nullopt, false, true},
        {"a record of another engine", [] {}, ofAnotherEngine, std::nullopt, false, true},
        {"another daemon", [] {}, ofAnotherDaemon, ContainerEngineReader::kEngineChanged, false, true},
        {"a helper still running",
         [&] {
             // A labelled container that is running, as if a cleanup's helper were still at work
             // on the volume. It takes docker listings to find it, so this row does send commands.
             setState([](Json& state) {
                 Json helper = registryContainer(3, "regdata", "running", "no");
                 helper["name"] = "/tessik-registry-0a1b-gc";
                 helper["labels"] = {{"com.tessik.container-helper", "true"}};
                 state["containers"].push_back(helper);
             });
         },
         record, RegistryCleaning::kHelperStillRunning, true, true},
        {"a cleanup running", [&] { ContainerStorageServiceTesting::setCleaning(*service, true); }, record,
         ContainerServiceState::kWaitForCleanup, false, true},
        {"the start fails",
         [&] {
             // Makes fake-docker fail this one command. With this record the policy update goes
             // out before the start, so the record has to survive a restore that is only half
             // done.
             setState([](Json& state) {
                 state["scripts"] = Json::array({{{"argv", {"start", hexID(1)}}, {"status", 1}, {"output", "refused"}}});
             });
         },
         record, "refused", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one service, state and store, so the cleaning flag, the scripted answers and
        // the stored records of the row before are all reset first.
        ContainerStorageServiceTesting::setCleaning(*service, false);
        setState([&](Json& state) {
            state["containers"] = Json::array({registryContainer(1, "regdata", "exited", "no")});
            state["scripts"] = Json::array();
        });
        for (const auto& stored : store.registries()) store.forget(stored.containerID);
        store.remember(row.stored);
        row.setUp();
        // Must follow setUp, or calls made while preparing the row could be taken for the
        // restore's own.
        recorder->clear();

        // Stays empty when nothing is thrown, which is how the two rows without a match are told
        // from the refusals.
        std::optional<std::string> error;
        try {
            service->restoreRegistry(record, kEngine, {});
        } catch (const std::exception& failure) {
            error = Service::describe(failure);
        }

        EXPECT_EQ(error, row.error);
        EXPECT_EQ(!dockerCalls().empty(), row.sendsCommands);
        // A changed daemon can only be noticed by asking the engine who it is, so that row makes a
        // call without sending a docker command. The other rows without commands must end before
        // that question.
        if (!row.sendsCommands && row.error != ContainerEngineReader::kEngineChanged) {
            EXPECT_TRUE(recorder->calls().empty()) << "not even the engine's identity is asked";
        }
        EXPECT_EQ(store.registries(), row.recordStays ? std::vector<StoppedRegistry>{row.stored}
                                                      : std::vector<StoppedRegistry>{});
    }
}

}  // namespace
}  // namespace dravik

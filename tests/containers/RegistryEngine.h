/*
 * Gives registry tests one engine whose condition is a JSON state: setState() edits it,
 * fake-docker and the "/info" route answer from it, and container() reads back what a run left
 * behind. The service is built on that engine with the fixture's own runner, store and clock, so a
 * test can inspect calls and records and steer the time. A test puts its containers into the state
 * first, runs the service, then compares the recorded calls and the state with what it expects.
 */
#pragma once

// An engine for registry work: fake-docker over a fresh engine model and a
// fake Engine API on the engine's socket answering "/info" from that model,
// with every child process (docker and curl) recorded in one order by a
// recording runner in front of the real one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RecordingContainerRunner.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik {

// Sets what a cleanup run sets, for the tests of its parts.
struct ContainerStorageServiceTesting {
    static void setCleaning(ContainerStorageService& service, bool cleaning) {
        ContainerServiceState& state = service.m_state;
        // The flag is written under the state's own mutex, as the service may be read from another
        // thread meanwhile.
        std::lock_guard lock(state.m_mutex);
        state.m_cleaning = cleaning;
    }
    static void setOnCheckpoint(ContainerStorageService& service,
                                ContainerStorageService::CheckpointCallback callback) {
        ContainerServiceState& state = service.m_state;
        std::lock_guard lock(state.m_mutex);
        state.m_onCheckpoint = std::move(callback);
    }
};

namespace test {

// Pads to the 64 hex digits of a full container ID: hexID(1) is 63 zeros and a 1. The buffer's
// 65th char holds the terminator.
inline std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

class RegistryEngineTest : public ::testing::Test {
protected:
    using Json = FakeDockerState::Json;

    inline static const ContainerEngine kEngine{"Test Engine", ".test/docker.sock", {}};
    inline static const std::string kDaemon = "DAEMON:REGISTRY";
    inline static const std::string kImage = "sha256:" + std::string(63, '0') + "2";

    RegistryEngineTest() : home(FAKE_DOCKER) {
        environment.set("TMPDIR", tree.makeDir("tmp"));
        // The socket's folder must exist before the server is created on a path inside it.
        std::filesystem::create_directories(home.home() + "/.test");
        server = std::make_unique<FakeEngineServer>(home.home() + "/" + kEngine.socketLocation);
        // The state is read again for each request, so a daemonID changed in the middle of a run
        // shows in the next answer.
        server->routeFrom("GET", "/info", [this] { return std::pair{200, home.state().info()}; });
        ContainerStorageService::Tools tools;
        tools.dockerPath = home.docker();
        service = std::make_unique<ContainerStorageService>(recorder, home.home(), tools,
                                                            ContainerStorageService::TrashMover{}, store, clock);
        Json state = FakeDockerState::emptyState();
        state["daemonID"] = kDaemon;
        home.state().write(state);
    }

    // Reads, changes and writes back the whole state, so a change sees what earlier docker
    // commands left there.
    void setState(const std::function<void(Json&)>& change) {
        Json state = home.state().read();
        change(state);
        home.state().write(state);
    }

    // The person's registry container on `volume`.
    static Json registryContainer(int n, const std::string& volume, const std::string& status,
                                  const std::string& policy) {
        return Json{{"id", hexID(n)},
                    {"name", "/registry"},
                    {"image", kImage},
                    {"imageName", "registry:2"},
                    {"labels", Json::object()},
                    {"mounts", Json::array({{{"Type", "volume"}, {"Name", volume}, {"Destination", "/var/lib/registry"}}})},
                    {"status", status},
                    {"startedAt", "2026-12-17T08:00:00Z"},
                    {"restartPolicy", policy},
                    {"startsRunning", true}};
    }

    Json container(const std::string& id) const {
        const Json state = home.state().read();
        for (const auto& c : state["containers"])
            if (c["id"] == id) return c;
        // An unknown ID gives a null Json rather than a failure.
        return nullptr;
    }

    // The docker commands run, in order, without "--host".
    std::vector<std::vector<std::string>> dockerCalls() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : recorder->calls())
            if (call.executable == home.docker()) out.push_back(call.arguments);
        return out;
    }

    // Declaration order matters: the environment guard needs the tree's root, and the service
    // comes last so that it is destroyed before the store, clock and engine it was given.
    TempTree tree;
    EnvironmentGuard environment{tree.root()};
    FakeDockerHome home;
    std::unique_ptr<FakeEngineServer> server;
    std::shared_ptr<RecordingContainerRunner> recorder = std::make_shared<RecordingContainerRunner>();
    StoppedRegistryStore store{nullptr};
    ManualClock clock;
    std::unique_ptr<ContainerStorageService> service;
};

}  // namespace test
}  // namespace dravik

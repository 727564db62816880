/*
 * Gives each test its own engine state in a temporary home and a service wired to that home's
 * docker wrapper; a test shapes the engine with setState(), then drives the service.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik::test {

// A container service whose docker tool is fake-docker over a fresh engine
// model, run through the real command runner, with a manual clock.
class FakeDockerServiceTest : public ::testing::Test {
protected:
    using Json = FakeDockerState::Json;

    FakeDockerServiceTest() : home(FAKE_DOCKER) {
        environment.set("TMPDIR", tree.makeDir("tmp"));
        ContainerStorageService::Tools tools;
        tools.dockerPath = home.docker();
        service = std::make_unique<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                            home.home(), tools, ContainerStorageService::TrashMover{},
                                                            registries, clock);
    }

    // Locks for the read and again for the write, not between them, so call it only while no
    // docker command runs, or that command's update is overwritten.
    void setState(const std::function<void(Json&)>& change) {
        Json state = home.state().read();
        change(state);
        home.state().write(state);
    }

    TempTree tree;
    // Initialised from tree, so it must stay declared after it.
    EnvironmentGuard environment{tree.root()};
    FakeDockerHome home;
    StoppedRegistryStore registries{nullptr};
    ManualClock clock;
    // Declared last so it is destroyed first, while the home folder, registries and clock still
    // exist.
    std::unique_ptr<ContainerStorageService> service;
};

}  // namespace dravik::test

#pragma once

// The real container and virtual-machine models over the scripted services,
// on a manual main thread and clock, with the standard defaults suite in
// the test's own XDG folders: for the tests of the page's presentations
// and widgets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Environment.h"
#include "FakeWorkspace.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "containers/ContainerStorageModel.h"
#include "containers/FakeContainerService.h"
#include "containers/FakeVirtualMachineService.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/UserDefaults.h"

namespace dravik::test {

struct ContainerModelHarness {
    TempTree tree;
    EnvironmentGuard environment{tree.root()};
    std::shared_ptr<ManualMainExecutor> executor = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeContainerService> service = std::make_shared<FakeContainerService>();
    std::shared_ptr<FakeVirtualMachineService> machines = std::make_shared<FakeVirtualMachineService>();
    FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    std::shared_ptr<ContainerStorageModel> model;

    ContainerModelHarness() { make(); }
    ~ContainerModelHarness() {
        if (model) settle();
    }

    void make() {
        model = ContainerStorageModel::create(
            service, defaults,
            {executor, clock, &apps, &workspace,
             VirtualMachineStorageModel::create({machines, defaults, executor, {}, clock}), nullptr});
    }
    // Runs main-thread jobs until no work of either model runs and none waits.
    void settle() {
        const bool idle = executor->runUntilIdle([&] {
            return model->tasks().runningCount() > 0 || model->virtualMachines().working().value() ||
                   model->virtualMachines().tasks().runningCount() > 0;
        });
        ASSERT_TRUE(idle) << "the models' work never ended";
    }
    // Shows `snapshot` of its engine, running, with a disk image of `diskBytes`.
    void show(const ContainerStorageSnapshot& snapshot, std::int64_t diskBytes = 0) {
        service->setRunning(snapshot.engine, true);
        service->setReading(snapshot.engine, snapshot);
        if (diskBytes > 0) service->setLocations(snapshot.engine, {{"/disks/" + snapshot.engine.rawValue, diskBytes}});
        model->engineWatch().refreshDiskSizes();
        settle();
        model->analysis().select(snapshot.engine);
        model->analysis().read(false);
        settle();
    }
    // Starts a read that waits at the service until `releaseRead()`: the
    // model shows its status meanwhile.
    void holdRead() {
        service->hold("readSnapshot");
        model->analysis().read(false);
        executor->runPending();
    }
    void releaseRead() {
        service->release("readSnapshot");
        settle();
    }
};

// A running container of `name` on `volume`.
inline ContainerInstance containerOn(const std::string& name, const std::string& volume, bool running,
                                     std::optional<bool> paused = std::nullopt) {
    ContainerInstance c;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(name));
    c.id = std::string(48, '0') + hex;
    c.name = "/" + name;
    c.imageID = "sha256:" + std::string(64, 'a');
    c.imageName = name + ":1";
    c.running = running;
    c.paused = paused;
    c.mounts = {{"volume", volume, "/data"}};
    c.logType = "json-file";
    return c;
}

// A snapshot of `engine` taken now on `clock`.
inline ContainerStorageSnapshot snapshotOf(const ContainerEngine& engine, const Clock& clock) {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    s.date = clock.now();
    s.engine = engine;
    s.daemonID = "daemon-1";
    return s;
}

}  // namespace dravik::test

// The central model's three storage-map handlers reach the container model
// and its virtual-machine model: a real leftover disk image moved to the
// real Trash through the real container service is reported around the move.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Environment.h"
#include "FakeWorkspace.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStorageService.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "containers/VirtualMachineStorageModel.h"
#include "model/ContainerDiskChangeReporting.h"
#include "model/ContainerStorageDisks.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Runs the container model over a temporary home and records what it tells the central model's
// three handlers. The fixture leaves a disk image behind with no engine's app installed, and each
// step of a test is followed by settle(), which drives the manual executor until both the
// container model and its virtual-machine model are idle. One test follows a leftover from
// measurement through review to the Trash. The other reads the same model through the port the
// Overview uses.
class ContainerDiskChangeReportingTest : public ::testing::Test {
protected:
    test::TempTree tree;
    // Built from the tree's root, so it has to stay declared after the tree.
    test::EnvironmentGuard environment{tree.root()};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::FakeWorkspace workspace;
    // No engine's app is installed.
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    StoppedRegistryStore registries{nullptr};
    std::shared_ptr<ContainerStorageModel> model;

    std::vector<std::vector<DiskMapMove>> moves;
    std::vector<std::vector<TrashedItem>> trashed;
    std::vector<std::vector<std::string>> begun;
    int ended = 0;

    // The handlers are, in order, for moves, for trashed items and for a change about to start.
    // The third returns a function that its caller runs once the change is over, so begun and
    // ended together show whether each start was closed. They capture the fixture and write
    // straight into its fields.
    DiskChangeReporting::Callbacks recorders() {
        return {[this](const auto& m) { moves.push_back(m); }, [this](const auto& t) { trashed.push_back(t); },
                [this](const std::vector<std::string>& paths) -> std::function<void()> {
                    begun.push_back(paths);
                    return [this] { ++ended; };
                }};
    }
    // A Docker Desktop disk image left behind, and the model over the real service.
    std::string leaveDockerDesktopDisk() {
        const std::string raw =
            tree.makeAllocatedFile("home/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 1 << 20);
        auto service = std::make_shared<ContainerStorageService>(
            std::make_shared<LocalContainerCommandRunner>(), environment.home(), ContainerStorageService::Tools{},
            ContainerStorageService::TrashMover{}, registries, *clock);
        model = ContainerStorageModel::create(service, nullptr, {executor, clock, &apps, &workspace, nullptr, nullptr});
        return raw;
    }
    // Looks at the tasks of both models, as the virtual-machine model counts its own work and may
    // still be busy when the container model is done.
    void settle() {
        ASSERT_TRUE(executor->runUntilIdle([this] {
            return model->tasks().runningCount() > 0 || model->virtualMachines().tasks().runningCount() > 0;
        })) << "the model's work never ended";
    }
    // Lets running work finish while the fixture's members still exist. A test that never created
    // the model has nothing to wait for.
    void TearDown() override {
        if (model) settle();
    }
};

TEST_F(ContainerDiskChangeReportingTest, BothModelsReportTheirMovesToTheCentralModel) {
    // Relies on the order of allCases(): the second entry has to be the engine whose disk image
    // the fixture leaves behind, or the leftover set checked below would not match.
    const ContainerEngine& desktop = ContainerEngine::allCases()[1];
    const std::string raw = leaveDockerDesktopDisk();
    // Measured before the move, since afterwards nothing is left at this path to measure.
    const std::int64_t bytes = statNoFollow(raw)->allocatedSize;
    // The reporting object is a temporary that is gone after this statement, so the handlers have
    // to live on in the model.
    ContainerDiskChangeReporting(model).setDiskChangeCallbacks(recorders());

    // The steps build on each other: the size refresh finds the leftover, the review turns it into
    // a plan, and only that plan can be trashed.
    model->engineWatch().refreshDiskSizes();
    settle();
    ASSERT_EQ(model->engineWatch().leftoverEngines().value(), std::set<std::string>{desktop.id()});
    model->leftovers().reviewLeftover(desktop);
    settle();
    ASSERT_TRUE(model->leftovers().leftoverPlan().value());
    model->leftovers().trashLeftover(*model->leftovers().leftoverPlan().value());
    settle();

    const std::string inTrash = environment.dataHome() + "/Trash/files/Docker.raw";
    // One start with the original path and one end: the whole move is bracketed once, not per
    // step.
    EXPECT_EQ(begun, (std::vector<std::vector<std::string>>{{raw}}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(moves, (std::vector<std::vector<DiskMapMove>>{{{raw, inTrash, bytes}}}));
    ASSERT_EQ(trashed.size(), 1u);
    ASSERT_EQ(trashed[0].size(), 1u);
    EXPECT_EQ(trashed[0][0].originalPath, raw);
    EXPECT_EQ(trashed[0][0].trashedPath, inTrash);
    EXPECT_TRUE(statNoFollow(inTrash));

    // The machines' model holds the same three handlers.
    auto& machines = model->virtualMachines();
    // Calls the handlers directly, so no files with these names are needed. The missing second
    // path stands for a change that has no destination.
    machines.onDiskChange({{"/vm/disk.img", std::nullopt, 7}});
    machines.onTrashed({{"disk.img", "/vm/disk.img", "/trash/disk.img"}});
    // The trailing call runs the returned function at once, which takes ended from 1 to 2.
    machines.onDiskChangeStarting({"/vm/disk.img"})();
    EXPECT_EQ(moves.back(), (std::vector<DiskMapMove>{{"/vm/disk.img", std::nullopt, 7}}));
    EXPECT_EQ(trashed.back(), (std::vector<TrashedItem>{{"disk.img", "/vm/disk.img", "/trash/disk.img"}}));
    EXPECT_EQ(begun.back(), std::vector<std::string>{"/vm/disk.img"});
    EXPECT_EQ(ended, 2);
}


// The Overview reads the same model through its port: the page's figure
// with the engine's disk image, a change told, a first analysis of the
// machines, and a refresh whose stop was asked ends without calling back.
TEST_F(ContainerDiskChangeReportingTest, TheOverviewReadsTheModelsDiskSizes) {
    const ContainerEngine& desktop = ContainerEngine::allCases()[1];
    const std::string raw = leaveDockerDesktopDisk();
    const std::int64_t bytes = statNoFollow(raw)->allocatedSize;
    ContainerStorageDisks disks(model);
    int changes = 0;
    const Observation observation = disks.observeChanges([&] { ++changes; });

    bool stoppedCalledBack = false;
    std::stop_source stopped;
    // The stop is asked for before the refresh begins, so the callback must stay silent even after
    // all work has settled.
    stopped.request_stop();
    disks.refreshDiskSizes(stopped.get_token(), [&] { stoppedCalledBack = true; });
    settle();
    EXPECT_FALSE(stoppedCalledBack);

    bool done = false;
    // Cleared because the stopped refresh may already have told of changes, which must not count
    // for this one.
    changes = 0;
    disks.refreshDiskSizes({}, [&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    // Only that a change was told matters here; how many depends on the steps of the refresh.
    EXPECT_GT(changes, 0);
    const ContainerStorageFigure figure = disks.storage();
    const auto tile = std::find_if(figure.groups.begin(), figure.groups.end(),
                                   [&](const VirtualStorageGroup& g) { return g.name == desktop.rawValue; });
    // Has to stop the test on failure, because the next lines dereference the iterator.
    ASSERT_NE(tile, figure.groups.end());
    EXPECT_EQ(tile->bytes, bytes);
    EXPECT_EQ(tile->places, (std::vector<VirtualStoragePlace>{{"", {raw}, bytes}}));
    EXPECT_EQ(figure, ContainerStorageFigure::of(*model)) << "the page's own figure";
    // The test never asks for the machines by themselves, so a scan present here comes from the
    // disk size refresh.
    EXPECT_TRUE(model->virtualMachines().scan().value());
    EXPECT_EQ(disks.status(), model->activity().status().value());
}

}  // namespace
}  // namespace dravik

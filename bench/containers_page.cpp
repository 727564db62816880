// The Containers & VMs page presents itself again after every change of
// its models: with 1,000 containers and volumes, a 1,000-repository
// registry and 1,000 machines, re-presenting and applying the page after
// one tick should take no more than a fifth of building it from scratch.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "FakeWorkspace.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RatioReporter.h"
#include "containers/ContainerStorageModel.h"
#include "containers/FakeContainerService.h"
#include "containers/FakeVirtualMachineService.h"
#include "containers/views/ContainerStorageView.h"
#include "design/views/DesignContext.h"

namespace {

using namespace dravik;

// The engine is picked by its position, so reordering allCases() would change which engine the
// whole fixture uses.
const ContainerEngine& kColima = ContainerEngine::allCases()[2];

// Pairs each container with the volume of the same index. Sizes fall from 1,000,000,000 bytes for
// volume-0 to 1,000,000 for regdata, so volumeBytes adds up to 500,500,000,000. The last pair is
// the registry and its storage.
ContainerStorageSnapshot analysis(const Clock& clock) {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    s.date = clock.now();
    s.engine = kColima;
    s.daemonID = "daemon";
    for (int i = 0; i < 1000; ++i) {
        const std::string volume = i == 999 ? "regdata" : "volume-" + std::to_string(i);
        s.volumes.push_back({volume, (1000 - i) * 1'000'000LL, {}, {}});
        s.volumeBytes += (1000 - i) * 1'000'000LL;
        ContainerInstance c;
        // 56 zeros and an eight-digit number make a 64-character id; starting at 10,000,000 keeps
        // the digit count the same up to 10,000,999.
        c.id = std::string(56, '0') + std::to_string(10'000'000 + i);
        c.name = "/service-" + std::to_string(i);
        c.imageName = i == 999 ? "registry:2" : "app:" + std::to_string(i);
        c.running = i % 2 == 0;
        c.mounts = {{"volume", volume, i == 999 ? "/var/lib/registry" : "/data"}};
        s.containers.push_back(c);
    }
    RegistryInventory registry;
    // Relies on the loop above having added the registry container last.
    registry.container = s.containers.back();
    registry.volume = "regdata";
    for (int r = 0; r < 1000; ++r) {
        RegistryRepository repository;
        repository.name = "team/service-" + std::to_string(r);
        repository.tags = {{"latest", "m" + std::to_string(r)}};
        repository.manifests = {"m" + std::to_string(r)};
        for (int l = 0; l < 5; ++l) {
            // The 5,000 layer references wrap onto 3,000 names, so repositories share layers:
            // repository 600 starts again at layer-0, as repository 0 did. Since 3000 is a
            // multiple of 5, a repeated layer always comes with the same l, and writing its blob
            // size again doesn't change it.
            const std::string layer = "layer-" + std::to_string((r * 5 + l) % 3000);
            repository.layers.insert(layer);
            registry.blobBytes[layer] = 1'000'000 + l;
        }
        registry.repositories.push_back(std::move(repository));
    }
    s.registries = {std::move(registry)};
    s.imageBytes = 40'000'000;
    s.buildCacheBytes = 5'000'000;
    s.buildCacheTotalBytes = 9'000'000;
    s.usedInsideDisk = 900'000'000'000;
    return s;
}

// The model is declared last and so released first, before the workspace whose address it was
// given.
struct Models {
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::FakeContainerService> service = std::make_shared<test::FakeContainerService>();
    std::shared_ptr<test::FakeVirtualMachineService> machines = std::make_shared<test::FakeVirtualMachineService>();
    test::FakeWorkspace workspace;
    std::shared_ptr<ContainerStorageModel> model;

    // The fakes get their answers before the model is created and asked for anything. Each stage
    // is then settled before the next begins, so the benchmarks start with the disk sizes,
    // machines and analysis requests already worked through.
    Models() {
        service->setEngines({kColima});
        service->setRunning(kColima, true);
        service->setLocations(kColima, {{"/home/ana/.colima/_lima/colima/diffdisk", 1'200'000'000'000}});
        service->setReading(kColima, analysis(*clock));
        VirtualMachineScan scan;
        for (int i = 0; i < 1000; ++i) {
            VirtualMachineStorage m;
            m.provider = VirtualMachineProvider::colima;
            m.nativeID = m.name = "machine-" + std::to_string(i);
            // Every third machine runs, beginning with machine-0: 334 running and 666 stopped.
            m.state = i % 3 ? "Stopped" : "Running";
            m.location = "/home/ana/.colima/_lima/machine-" + std::to_string(i);
            m.allocatedBytes = (i + 1) * 10'000'000LL;
            m.identity = "id-" + std::to_string(i);
            m.discoveredAt = clock->now();
            scan.machines.push_back(std::move(m));
        }
        machines->scans({scan});
        // Both models get the same executor and clock, which lets settle() drive the work of
        // either one.
        model = ContainerStorageModel::create(
            service, nullptr,
            {executor, clock, nullptr, &workspace,
             VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}), nullptr});
        model->engineWatch().refreshDiskSizes();
        settle();
        model->virtualMachines().analyze();
        settle();
        model->analysis().select(kColima);
        model->analysis().read(false);
        settle();
    }
    // Runs the queued work by hand, with a condition that holds while a task is running or the
    // machines model is working. It reads the model, so it can be called only once that is set.
    void settle() {
        executor->runUntilIdle([&] {
            return model->tasks().runningCount() > 0 || model->virtualMachines().working().value();
        });
    }
};

Models& models() {
    // Built on the first call, which comes from a benchmark and therefore after main has created
    // the QApplication. Both benchmarks make that call before their timed loop, so the fixture's
    // cost stays out of the figures.
    static Models shared;
    return shared;
}

void layOut(QWidget& page) {
    page.resize(1200, 900);
    // Activating the layout does its work at once instead of leaving it to a later event, so it
    // falls inside the timing. The page must already have a layout.
    page.layout()->activate();
}

// The page made and presented for the first time.
void BM_BuildPage(benchmark::State& state) {
    auto& m = models();
    for (auto _ : state) {
        // The page lives for one iteration, so the time includes destroying it as well as building
        // it.
        ContainerStorageView page(m.model, {nullptr, &m.workspace, nullptr, "/home/ana"});
        layOut(page);
        benchmark::DoNotOptimize(page.presentation().tiles.size());
    }
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond);

// The same page again after one volume was ticked or unticked.
void BM_TickPage(benchmark::State& state) {
    auto& m = models();
    ContainerStorageView page(m.model, {nullptr, &m.workspace, nullptr, "/home/ana"});
    layOut(page);
    bool on = false;
    for (auto _ : state) {
        // Flipping the flag makes every iteration a real change: the first ticks volume-3, the
        // second clears it, and so on.
        on = !on;
        m.model->analysis().setSelectedVolumes(on ? std::set<std::string>{"volume-3"} : std::set<std::string>{});
        page.render();
        page.layout()->activate();
        benchmark::DoNotOptimize(page.presentation().selectionBar.has_value());
    }
}
BENCHMARK(BM_TickPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform plugin while being
    // constructed. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio needs the times of both benchmarks, so it is printed after the run; 0.20 is the
    // fifth named as the goal.
    reporter.printRatio("BM_TickPage", "BM_BuildPage", "re-presenting the page after a tick / building it", 0.20);
    return 0;
}

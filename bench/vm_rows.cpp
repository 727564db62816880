// A tile's machine list is presented and applied again whenever the
// machine model publishes: with 1,000 machines, re-presenting and applying
// the list after one published size change should take no more than a
// tenth of building the list afresh.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "containers/VirtualMachineRowPresentation.h"
#include "containers/VirtualMachineStorageModel.h"
#include "containers/views/VirtualMachineList.h"
#include "design/views/DesignContext.h"
#include "platform/MainExecutor.h"
#include "platform/Workspace.h"

namespace {

using namespace dravik;

// The list never calls the model or the workspace here: both only stand by.
class IdleExecutor final : public MainExecutor {
public:
    void post(std::function<void()>) override {}
};
class NoMachines final : public VirtualMachineStorageServicing {
public:
    VirtualMachineScan scan(const std::vector<std::string>&) const override { return {}; }
    VirtualMachineReceipt remove(const VirtualMachineRemoval&) override { return {}; }
};

const std::string kHome = "/home/ana";

const std::vector<VirtualMachineStorage>& machines() {
    static const std::vector<VirtualMachineStorage> all = [] {
        std::vector<VirtualMachineStorage> list;
        const VirtualMachineProvider providers[] = {VirtualMachineProvider::lima, VirtualMachineProvider::utm,
                                                    VirtualMachineProvider::tart};
        for (int i = 0; i < 1000; ++i) {
            VirtualMachineStorage m;
            m.provider = providers[i % 3];
            m.nativeID = "machine-" + std::to_string(i);
            m.name = "Machine " + std::to_string(i);
            m.state = i % 2 ? "Stopped" : "Running";
            m.location = kHome + "/.vms/" + m.nativeID;
            m.allocatedBytes = (i + 1) * 123'456'789LL;
            m.identity = "id-" + std::to_string(i);
            list.push_back(std::move(m));
        }
        return list;
    }();
    return all;
}

std::shared_ptr<VirtualMachineStorageModel> model() {
    static const auto shared = VirtualMachineStorageModel::create(
        {std::make_shared<NoMachines>(), nullptr, std::make_shared<IdleExecutor>(), nullptr, nullptr});
    return shared;
}

VirtualMachineListPresentation present(const std::map<std::string, std::int64_t>& changes) {
    return VirtualMachineListPresentation::make(machines(), changes, false, false, true, false, kHome);
}

// A new list: every row made, presented and laid out.
void BM_BuildList(benchmark::State& state) {
    for (auto _ : state) {
        VirtualMachineList list(model(), Workspace::system());
        list.setMachines(machines(), present({}));
        list.adjustSize();
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(BM_BuildList)->Unit(benchmark::kMillisecond);

// The same list after the model published one machine's size change.
void BM_ChangesUpdate(benchmark::State& state) {
    VirtualMachineList list(model(), Workspace::system());
    list.setMachines(machines(), present({}));
    list.adjustSize();
    std::int64_t change = 0;
    for (auto _ : state) {
        change = change ? 0 : 80'000'000;
        const std::map<std::string, std::int64_t> changes{{machines()[500].id(), change}};
        list.setMachines(machines(), present(changes));
        list.adjustSize();
        benchmark::DoNotOptimize(list.rowCount());
    }
}
BENCHMARK(BM_ChangesUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ChangesUpdate", "BM_BuildList", "re-presenting after a change / building the list", 0.10);
    return 0;
}

// The Containers & VMs page recomputes its tiles on every update: grouping
// 1,000 machines, 10 engines and 20 disk-image locations should take no more
// than 3 times a stable sort of the same machines by bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "containers/VirtualStorageGrouping.h"

namespace {

using namespace dravik;

struct Inputs {
    std::vector<ContainerEngine> engines;
    std::unordered_map<ContainerEngine, std::vector<ContainerDiskLocation>> locations;
    std::vector<VirtualMachineStorage> machines;
};

// Built once from fixed formulas with nothing random, so both benchmarks work on the same machines
// and runs can be compared.
const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs in;
        for (int e = 0; e < 10; ++e) {
            ContainerEngine engine{e == 0 ? "Colima" : "Engine " + std::to_string(e),
                                   "/home/p/.engine" + std::to_string(e) + "/docker.sock",
                                   {"disk" + std::to_string(e)}};
            // Two locations for each of the 10 engines give the 20, one of 1 GiB and one of 2 MiB.
            // The engine is the map key here, so this has to come before it is moved into the
            // list.
            in.locations[engine] = {{"/home/p/.colima/_lima/colima" + std::to_string(e) + "/diffdisk", 1 << 30},
                                    {"/home/p/.engine" + std::to_string(e) + "/disk.raw", 2 << 20}};
            in.engines.push_back(std::move(engine));
        }
        const auto& providers = json::EnumTraits<VirtualMachineProvider>::cases;
        for (int i = 0; i < 1000; ++i) {
            VirtualMachineStorage m;
            // Goes round the provider table, so machine i gets entry i modulo the table's size and
            // the providers are spread evenly.
            m.provider = providers[static_cast<std::size_t>(i) % providers.size()].first;
            m.nativeID = "machine-" + std::to_string(i);
            m.name = m.nativeID;
            m.state = i % 3 ? "Stopped" : "Running";
            // Ten folders shared by 100 machines each. Machine 13 lies in colima3, the folder that
            // holds engine 3's diffdisk, so machines and engine locations overlap.
            m.location = "/home/p/.colima/_lima/colima" + std::to_string(i % 10);
            // Scatters the sizes so the sort has work to do: machine 1 gets 7919 blocks of 4096
            // bytes, machine 13 gets 102,947 % 100,003 = 2944. No two of the 1,000 are equal.
            m.allocatedBytes = static_cast<std::int64_t>((i * 7919) % 100'003) * 4096;
            if (m.provider == VirtualMachineProvider::colima) m.measuredPaths = {*m.location};
            in.machines.push_back(std::move(m));
        }
        return in;
    }();
    return in;
}

void BM_Grouping(benchmark::State& state) {
    const auto& in = inputs();
    // Says yes to every engine, so the result doesn't depend on what this computer has installed.
    const auto installed = [](const ContainerEngine&) { return true; };
    for (auto _ : state) {
        auto tiles = VirtualStorageGrouping::groups(in.engines, in.locations, in.machines, installed);
        benchmark::DoNotOptimize(tiles);
    }
}
BENCHMARK(BM_Grouping);

void BM_StableSortByBytes(benchmark::State& state) {
    const auto& in = inputs();
    for (auto _ : state) {
        // The copy belongs in the loop: sorting one list in place would hand every later pass
        // sorted input. Its cost counts towards the baseline.
        auto sorted = in.machines;
        // Largest first, with an unknown size counted as 0.
        std::stable_sort(sorted.begin(), sorted.end(), [](const VirtualMachineStorage& a, const VirtualMachineStorage& b) {
            return a.allocatedBytes.value_or(0) > b.allocatedBytes.value_or(0);
        });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_StableSortByBytes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Grouping", "BM_StableSortByBytes", "grouping / stable sort of the machines", 3.0);
    return 0;
}

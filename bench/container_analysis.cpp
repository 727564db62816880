// An engine's analysis is presented again after every tick: with 1,000
// volumes, 1,000 containers and a registry of 1,000 repositories, one
// presentation after a tick should take no more than a tenth of the first
// presentation of that analysis (which builds its index).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "containers/ContainerAnalysisPresentation.h"

namespace {

using namespace dravik;

// Builds the large analysis both benchmarks present. Entry 999 is special: its volume, container
// and mount together form the registry, and the names used for it here must agree with the
// inventory filled in below.
ContainerStorageSnapshot analysis() {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    s.date = Date::since1970(1'800'000'000);
    s.engine = ContainerEngine::allCases()[1];
    s.daemonID = "daemon";
    for (int i = 0; i < 1000; ++i) {
        const std::string volume = i == 999 ? "regdata" : "volume-" + std::to_string(i);
        // Sizes fall from 1,000,000,000 bytes for volume-0 to 1,000,000 for regdata, and the total
        // is summed alongside so that it matches the list: 500,500,000,000 bytes.
        s.volumes.push_back({volume, (1000 - i) * 1'000'000LL, {}, {}});
        s.volumeBytes += (1000 - i) * 1'000'000LL;
        ContainerInstance c;
        // 56 zeros and an eight-digit number make a 64-character id, different for each container.
        c.id = std::string(56, '0') + std::to_string(10'000'000 + i);
        c.name = "/service-" + std::to_string(i);
        c.imageName = i == 999 ? "registry:2" : "app:" + std::to_string(i);
        c.running = i % 2 == 0;
        c.mounts = {{"volume", volume, i == 999 ? "/var/lib/registry" : "/data"}};
        s.containers.push_back(c);
    }
    RegistryInventory registry;
    // Relies on the loop above having added the registry's container last. Its index is odd, so it
    // is a stopped one.
    registry.container = s.containers.back();
    registry.volume = "regdata";
    for (int r = 0; r < 1000; ++r) {
        RegistryRepository repository;
        repository.name = "team/service-" + std::to_string(r);
        repository.tags = {{"latest", "m" + std::to_string(r)}};
        repository.manifests = {"m" + std::to_string(r)};
        for (int l = 0; l < 5; ++l) {
            // 5,000 references fall on 3,000 layers, so layers 0 to 1999 belong to two
            // repositories each: repository 600 starts again at layer-0, which repository 0 also
            // holds. As 3000 is a multiple of 5, a repeated layer gets the same size again.
            const std::string layer = "layer-" + std::to_string((r * 5 + l) % 3000);
            repository.layers.insert(layer);
            registry.blobBytes[layer] = 1'000'000 + l;
        }
        repository.newestWrite = Date::since1970(1'770'000'000 + r);
        registry.repositories.push_back(std::move(repository));
    }
    s.registries = {std::move(registry)};
    for (int i = 0; i < 50; ++i)
        s.images.push_back({"sha256:" + std::to_string(i), {"app:" + std::to_string(i)}, 1'000'000, i % 2, 500'000});
    s.imageBytes = 40'000'000;
    s.buildCacheBytes = 5'000'000;
    s.buildCacheTotalBytes = 9'000'000;
    s.usedInsideDisk = 900'000'000'000;
    return s;
}

// Made on first use and then kept, so the random id and the contents stay the same for both
// benchmarks.
const ContainerStorageSnapshot& shared() {
    static const ContainerStorageSnapshot s = analysis();
    return s;
}

ContainerAnalysisModelValues values() {
    ContainerAnalysisModelValues v;
    v.engine = shared().engine;
    return v;
}

constexpr std::int64_t kDisk = 1'200'000'000'000;

// The first presentation of an analysis: its index is built.
void BM_FirstPresentation(benchmark::State& state) {
    const ContainerAnalysisModelValues v = values();
    const ContainerAnalysisState view{false, false, 960};
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts with an empty index and has to build
        // it. Moved outside, the later passes would reuse it and this would time the same case as
        // the other benchmark.
        std::shared_ptr<const ContainerAnalysisIndex> index;
        auto p = present(shared(), kDisk, v, view, index);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_FirstPresentation)->Unit(benchmark::kMillisecond);

// The same analysis again after one volume was ticked or unticked.
void BM_PresentationAfterTick(benchmark::State& state) {
    ContainerAnalysisModelValues v = values();
    const ContainerAnalysisState view{false, false, 960};
    std::shared_ptr<const ContainerAnalysisIndex> index;
    // Fills the index before timing starts, so the loop measures only presentations that can reuse
    // it.
    benchmark::DoNotOptimize(present(shared(), kDisk, v, view, index));
    bool on = false;
    for (auto _ : state) {
        // Ticking and unticking in turn makes the selection differ from the previous pass each
        // time.
        on = !on;
        if (on)
            v.selectedVolumes.insert("volume-3");
        else
            v.selectedVolumes.erase("volume-3");
        auto p = present(shared(), kDisk, v, view, index);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PresentationAfterTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is only printed; the exit code stays 0 whether or not the target is met.
    reporter.printRatio("BM_PresentationAfterTick", "BM_FirstPresentation",
                        "presenting after a tick / the first presentation", 0.10);
    return 0;
}

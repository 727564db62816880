// Measuring items on disk: one walk against the split walk on the same warm
// 200k-file tree, and the prepared exclusions against the plain test.
//   DRAVIK_BENCH_TREE  folder that keeps the generated tree (default /tmp/dravik-bench-inspection)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTree.h"
#include "core/FileInspection.h"
#include "core/SafePathPolicy.h"

namespace {

// Times two ways of measuring one generated tree and two ways of testing paths against exclusions.
// The walk benchmarks share this tree, which the first caller builds or finds on disk and later
// callers get from the static. The exclusion benchmarks need no tree: they cycle through the same
// path strings and differ in whether the exclusions are prepared beforehand.
const std::string& benchTree() {
    static const std::string tree = [] {
        const char* root = std::getenv("DRAVIK_BENCH_TREE");
        return bench::ensureBenchTree(root ? root : "/tmp/dravik-bench-inspection", 200000, 7);
    }();
    return tree;
}

void BM_Metrics(benchmark::State& state) {
    const std::string& tree = benchTree();
    dravik::FileInspection::metrics(tree);  // warm the caches
    for (auto _ : state) benchmark::DoNotOptimize(dravik::FileInspection::metrics(tree).allocatedSize);
    // Must equal the file count passed in benchTree, or the items per second are wrong.
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_Metrics)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_SplitMetrics(benchmark::State& state) {
    const std::string& tree = benchTree();
    dravik::FileInspection::metrics(tree);
    const int depth = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(dravik::FileInspection::splitMetrics(tree, depth).allocatedSize);
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_SplitMetrics)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

std::vector<std::string> fiftyExclusions() {
    std::vector<std::string> exclusions;
    // Each entry needs normalizing: client-7/./build/../archive/ means client-7/archive.
    for (int i = 0; i < 50; ++i)
        exclusions.push_back("/home/person/Projects/client-" + std::to_string(i) + "/./build/../archive/");
    return exclusions;
}

// Paths as a walk meets them: most excluded by nothing, some inside an exclusion.
std::vector<std::string> walkedPaths() {
    // There are 64 clients but only 50 exclusions, so once the dots are resolved, clients 0 to 49
    // lie under an excluded archive folder and 50 to 63 under none.
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i)
        paths.push_back("/home/person/Projects/client-" + std::to_string(i) + "/archive/2024/report-" +
                        std::to_string(i) + ".pdf");
    return paths;
}

void BM_IntersectsExclusion(benchmark::State& state) {
    const auto exclusions = fiftyExclusions();
    const auto paths = walkedPaths();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(dravik::SafePathPolicy::intersectsExclusion(paths[i++ % paths.size()], exclusions));
}
BENCHMARK(BM_IntersectsExclusion);

void BM_PreparedExclusionsContains(benchmark::State& state) {
    // Built before the loop, so only lookups are timed; BM_IntersectsExclusion hands over the raw
    // list on each call.
    const dravik::SafePathPolicy::PreparedExclusions prepared(fiftyExclusions());
    const auto paths = walkedPaths();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(prepared.contains(paths[i++ % paths.size()]));
}
BENCHMARK(BM_PreparedExclusionsContains);

}  // namespace

BENCHMARK_MAIN();

// The storage rules over the map of a whole-disk scan: the Overview's area
// accumulation plus the Story's domain totals, against the scan that made
// the map, both timed in one run on a warm cache. Prints their ratio.
//
//   storage_areas [FOLDER]
//     FOLDER: a tree to scan; by default tree "a" of make_test_tree (seed
//     7, about 200,000 entries), made beside this program on first use.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageStoryDomainSummarizer.h"

namespace {

std::string g_folder;

dravik::DiskMapNode scanOnce() {
    using namespace dravik;
    const NativeDiskUsageScanner scanner(DiskScanSystem::live());
    const auto plan = scanner.makePlan(g_folder, 4);
    DiskScanCancellation cancellation;
    DiskScanPaceBinding binding(DiskScanPace::foreground());
    return scanner.scan(plan, "bench", {}, plan.branches, cancellation, nullptr).root;
}

void WholeDiskScan(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scanOnce());
}

void AreasAndDomains(benchmark::State& state) {
    using namespace dravik;
    const DiskMapNode root = scanOnce();
    // A users folder that holds the tree, so the home rules run too.
    const StorageAreaContext context(g_folder.substr(0, g_folder.find_last_of('/')), g_folder + "/.Trash-1000");
    std::size_t nodes = 0;
    std::vector<const DiskMapNode*> stack{&root};
    while (!stack.empty()) {
        const DiskMapNode* n = stack.back();
        stack.pop_back();
        ++nodes;
        for (const auto& child : n->children) stack.push_back(&child);
    }
    state.counters["mapNodes"] = static_cast<double>(nodes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(overviewKindTotals(root, context));
        benchmark::DoNotOptimize(StorageStoryDomainSummarizer::totals(root.children, context));
    }
}

BENCHMARK(WholeDiskScan)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(AreasAndDomains)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        g_folder = argv[1];
    } else {
        const std::string self = argv[0];
        const std::string here = self.find('/') == std::string::npos ? "." : self.substr(0, self.find_last_of('/'));
        const std::string trees = here + "/storage-areas-trees";
        const std::string make = "'" + here + "/make_test_tree' --seed 7 --trees a '" + trees + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "storage_areas: could not make the test tree (build make_test_tree)\n");
            return 1;
        }
        g_folder = trees + "/a";
    }
    scanOnce();  // warms the cache
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("AreasAndDomains", "WholeDiskScan", "areas and domains / whole-disk scan", 0.05);
    benchmark::Shutdown();
    return 0;
}

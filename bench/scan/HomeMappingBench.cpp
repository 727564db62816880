// Mapping a volume whose home holds about 200,000 entries in its personal
// folders (Documents, Downloads, Music, Pictures, Videos, Desktop), against
// mapping the very same tree when it is an ordinary folder (the person's
// home lies elsewhere). In the home every folder keeps its largest files as
// leaves of the map, and the users folder is cut into one branch per
// personal folder; the ratio of the two (target: at most 1.2) shows what
// that costs. One tree on disk serves both, so both read the same folders
// from the same warm cache.
//
//   bench_home_mapping [--benchmark_*]     the tree is made in $TMPDIR and removed after
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "RatioReporter.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/DirectorySource.h"
#include "platform/VolumeInfo.h"
#include "scan/BenchHome.h"

namespace {

using dravik::DiskMapNode;
using dravik::NativeDiskUsageScanner;

constexpr int kEntries = 200'000;

struct Tree {
    std::string root;   // the re-rooted volume
    std::string home;   // <root>/home/me
    int entries = 0;
};

// Six personal folders of 40 projects of 40 folders of 20 files of 4 KiB
// (every twentieth 8 KiB), about 200,000 entries in all.
Tree makeTree() {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/dravik-home-mapping-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    Tree tree{pattern, pattern + "/home/me", 0};
    for (const char* personal : {"Documents", "Downloads", "Music", "Pictures", "Videos", "Desktop"}) {
        for (int p = 0; p < 40 && tree.entries < kEntries; ++p) {
            const std::string project = tree.home + "/" + personal + "/project" + std::to_string(p);
            for (int f = 0; f < 40 && tree.entries < kEntries; ++f) {
                const std::string folder = project + "/folder" + std::to_string(f);
                bench::makeFolders(folder);
                ++tree.entries;
                for (int i = 0; i < 20; ++i) bench::makeFile(folder + "/file" + std::to_string(i), i == 7 ? 8192 : 4096);
                tree.entries += 20;
            }
            ++tree.entries;
        }
        ++tree.entries;
    }
    return tree;
}

const Tree& tree() {
    static const Tree made = makeTree();
    return made;
}

// The scanner of the re-rooted volume for a person whose home is `home`.
NativeDiskUsageScanner scannerFor(const std::string& home) {
    dravik::DiskScanSystem system;
    system.directories = &dravik::DirectorySource::system();
    system.volumes = &dravik::VolumeInfo::system();
    system.host = dravik::ScanHost{0, home, tree().root};
    system.layout = dravik::VolumeLayout::forLinux(system.host.logicalPath(home).value_or(""));
    return NativeDiskUsageScanner(system);
}

std::size_t countNodes(const DiskMapNode& node) {
    std::size_t count = 1;
    for (const DiskMapNode& child : node.children) count += countNodes(child);
    return count;
}

void mapWith(benchmark::State& state, const std::string& home) {
    const NativeDiskUsageScanner scanner = scannerFor(home);
    dravik::DiskScanPaceBinding pace(dravik::DiskScanPace::foreground());
    std::size_t nodes = 0;
    for (auto _ : state) {
        const auto plan = scanner.makePlan(tree().root, 4);
        dravik::DiskScanCancellation cancellation;
        const auto result = scanner.scan(plan, "bench", {}, plan.branches, cancellation, nullptr);
        if (!result.isFinished) state.SkipWithError("the map did not finish");
        nodes = countNodes(result.root);
        benchmark::DoNotOptimize(result.root.size);
    }
    state.counters["entries"] = tree().entries;
    state.counters["mapNodes"] = static_cast<double>(nodes);
}

void BM_MapHome(benchmark::State& state) { mapWith(state, tree().home); }
// The same tree, while the person's home is another folder that does not exist.
void BM_MapOrdinaryFolder(benchmark::State& state) { mapWith(state, tree().root + "/elsewhere/me"); }

BENCHMARK(BM_MapOrdinaryFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MapHome)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::fprintf(stderr, "home mapping: %d entries in %s\n", tree().entries, tree().home.c_str());
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_MapHome", "BM_MapOrdinaryFolder", "home / ordinary folder", 1.2);
    std::error_code ignored;
    std::filesystem::remove_all(tree().root, ignored);
    benchmark::Shutdown();
    return 0;
}

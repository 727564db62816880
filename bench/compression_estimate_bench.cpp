// Measuring compression savings on generated trees, one Google Benchmark
// run, three ratios:
//   - 100,000 files under 16 KiB (never opened) against a warm `du -s` of
//     the same tree (target <= 1.5);
//   - one 1 GiB file against one 1 MiB file (target <= 1.5): a file costs
//     eight sampled chunks whatever its size;
//   - 2,000 text files of 256 KiB on every worker against one worker: the
//     speed-up divided by the worker count (target >= 0.6).
// Exits 1 when a target is missed.
//   compression_estimate_bench [folder]   (default /tmp/dravik-compression-bench)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "compression/CompressionFolderMeasurer.h"
#include "compression/CompressionWork.h"
#include "platform/Processes.h"

// Real time throughout: the work runs on the walk's threads, so the main
// thread's CPU time would not bound the iterations.

namespace {

using dravik::CompressionEnvironment;
using dravik::CompressionFolder;
using dravik::CompressionLocationKind;

std::string g_root = "/tmp/dravik-compression-bench";

std::string text(std::size_t size) {
    std::string s;
    int line = 0;
    while (s.size() < size) s += "line " + std::to_string(line++) + ": measuring samples the files it may compress\n";
    s.resize(size);
    return s;
}

// Writes the contents the given number of times in a row, so a large file needs only one block of
// it in memory. The parent folder must exist; a file that cannot be opened ends the run with an
// exception.
void writeFile(const std::string& path, const std::string& contents, std::size_t times = 1) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    for (std::size_t i = 0; i < times; ++i) std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

// Made once; an existing complete tree is reused.
std::string tree(const std::string& name, int directories, int filesEach, std::size_t size) {
    const std::string root = g_root + "/" + name;
    // The marker is written after the last file, so a tree whose making was interrupted lacks it
    // and is removed and made again. It records nothing about counts or sizes: a benchmark that
    // changes those numbers needs a new name or an emptied folder, or it measures the old tree.
    const std::string done = root + "/.complete";
    if (std::filesystem::exists(done)) return root;
    std::filesystem::remove_all(root);
    const std::string contents = text(size);
    for (int d = 0; d < directories; ++d) {
        const std::string dir = root + "/d" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = 0; f < filesEach; ++f) writeFile(dir + "/f" + std::to_string(f), contents);
    }
    writeFile(done, "");
    return root;
}

std::string bigFile() {
    const std::string root = g_root + "/one-gib";
    const std::string done = root + "/.complete";
    if (std::filesystem::exists(done)) return root;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // 1024 copies of one 1 MiB text make 1 GiB. The marker follows only after this long write, as
    // for the smaller trees.
    writeFile(root + "/big", text(1 << 20), 1024);
    writeFile(done, "");
    return root;
}

// Measures one folder with the real estimator, so the result holds one item. Callers leave the
// worker count at 0 to use every worker and pass 1 for the single-worker baseline.
std::vector<dravik::CompressionEstimateItem> measure(const std::string& folder, std::size_t workers = 0) {
    CompressionEnvironment environment;
    environment.workers = workers;
    dravik::DiskScanCancellation cancellation;
    auto items = dravik::CompressionEstimator::measure({{folder, "bench", CompressionLocationKind::toolchains}}, {},
                                                       cancellation, {}, environment);
    // An estimate that stopped early would look fast and flatter the ratio, so it ends the run
    // instead of being timed.
    if (!items[0].finished) throw std::runtime_error("measuring did not finish " + folder);
    return items;
}

// 1000 folders of 100 files make the 100,000 files, each 3000 bytes and so well under 16 KiB. The
// untimed first pass brings the tree's metadata into the system's caches, since the comparison is
// with a warm du.
void BM_MeasureSmallFiles(benchmark::State& state) {
    const std::string root = tree("small", 1000, 100, 3000);
    measure(root);  // warm
    for (auto _ : state) benchmark::DoNotOptimize(measure(root));
}
BENCHMARK(BM_MeasureSmallFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_DuSmallFiles(benchmark::State& state) {
    // The name and numbers must equal those of BM_MeasureSmallFiles: whichever of the two runs
    // first makes the tree, and both must walk the same one.
    const std::string root = tree("small", 1000, 100, 3000);
    const char* path = std::getenv("PATH");
    const auto du = dravik::findExecutable("du", path ? path : "/usr/bin:/bin");
    if (!du) throw std::runtime_error("du is missing");
    dravik::ProcessRequest request;
    request.launch.executable = *du;
    request.launch.arguments = {"-s", root};
    request.launch.environment = {"LC_ALL=C"};
    // Each timed pass includes starting the du process and waiting for it. A failed du throws,
    // because a quick failure would otherwise count as a fast run.
    auto run = [&] {
        const auto result = dravik::ProcessRunner::system().run(request, {});
        if (!result.status || !result.status->succeeded()) throw std::runtime_error("du failed: " + result.output);
    };
    run();  // warm
    for (auto _ : state) run();
}
BENCHMARK(BM_DuSmallFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_MeasureOneGiBFile(benchmark::State& state) {
    const std::string root = bigFile();
    for (auto _ : state) benchmark::DoNotOptimize(measure(root));
}
BENCHMARK(BM_MeasureOneGiBFile)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The tree holds a single file, d0/f0, of 1 << 20 bytes, filled with the same text the 1 GiB file
// repeats, so the pair differs in size and not in kind of content.
void BM_MeasureOneMiBFile(benchmark::State& state) {
    const std::string root = tree("one-mib", 1, 1, 1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(measure(root));
}
BENCHMARK(BM_MeasureOneMiBFile)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// 40 folders of 50 files give 2,000 files of 256 << 10 = 262,144 bytes, about 500 MiB of text to
// share out. This is the numerator of the speed-up.
void BM_TextFilesOneWorker(benchmark::State& state) {
    const std::string root = tree("text", 40, 50, 256 << 10);
    for (auto _ : state) benchmark::DoNotOptimize(measure(root, 1));
}
BENCHMARK(BM_TextFilesOneWorker)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Must use the same tree as the single-worker run, as the speed-up is the quotient of the two
// times. The counter shows how many workers that speed-up is divided by.
void BM_TextFilesAllWorkers(benchmark::State& state) {
    const std::string root = tree("text", 40, 50, 256 << 10);
    for (auto _ : state) benchmark::DoNotOptimize(measure(root));
    state.counters["workers"] = static_cast<double>(dravik::compressionWorkerCount());
}
BENCHMARK(BM_TextFilesAllWorkers)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the benchmark flags out of argv, so what remains at index 1 is
    // the folder. It has to be set before the benchmarks run, because each of them builds its
    // tree's path from it.
    if (argc > 1) g_root = argv[1];
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double workers = static_cast<double>(dravik::compressionWorkerCount());
    const double small = reporter.ratio("BM_MeasureSmallFiles", "BM_DuSmallFiles");
    const double size = reporter.ratio("BM_MeasureOneGiBFile", "BM_MeasureOneMiBFile");
    const double oneToAll = reporter.ratio("BM_TextFilesOneWorker", "BM_TextFilesAllWorkers");
    // One worker's time over all workers' time is the speed-up. With 8 workers, 800 ms against 125
    // ms is 6.4, or 0.80 per worker, which meets the 0.60 target.
    const double perWorker = oneToAll / workers;
    std::printf("100,000 small files, measuring / warm du -s = %.2f (target <= 1.50)\n", small);
    std::printf("one 1 GiB file / one 1 MiB file = %.2f (target <= 1.50)\n", size);
    std::printf("2,000 text files, speed-up on %.0f workers = %.2f, per worker %.2f (target >= 0.60)\n", workers,
                oneToAll, perWorker);
    // The checks above 0 keep a ratio without a usable measurement from passing as a very good
    // one. The per-worker figure needs none, since 0 already fails its lower bound.
    const bool met = small > 0 && small <= 1.5 && size > 0 && size <= 1.5 && perWorker >= 0.6;
    return met ? 0 : 1;
}

// TreeSize::measure against du -sxB1 on the same warm tree (a synthetic
// Cargo target folder of about 50,000 entries, made once per run).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CargoTargetGenerator.h"
#include "devtools/TreeSize.h"

namespace {

// The static is filled on the first call, and both benchmarks call this ahead of their timing
// loops, so making the tree is never timed and both measure the same path. A folder that already
// holds "debug" is used as it stands.
const std::string& tree() {
    static const std::string path = [] {
        const char* base = std::getenv("DRAVIK_BENCH_TREE");
        std::string p = base ? base : (std::filesystem::temp_directory_path() / "dravik-bench-treesize").string();
        if (!std::filesystem::exists(p + "/debug")) dravik::bench::makeCargoTarget(p, 1300);
        return p;
    }();
    return path;
}

void BM_TreeSizeMeasure(benchmark::State& state) {
    const std::string& path = tree();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // A new set for each pass, so no pass starts with entries left by the one before.
        dravik::TreeSize::IdentitySet seen;
        bytes = dravik::TreeSize::measure(path, seen).bytes;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TreeSizeMeasure)->Unit(benchmark::kMillisecond)->UseRealTime();

extern "C" char** environ;

// du's output goes to /dev/null; its time includes starting the process.
void BM_DuSx(benchmark::State& state) {
    // A copy, because argv needs a writable char pointer and tree() returns a const string.
    std::string path = tree();
    char du[] = "du", flags[] = "-sxB1";
    char* argv[] = {du, flags, path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1 /* O_WRONLY */, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        // Waiting inside the loop puts du's whole run into the timing. If the spawn fails, the ||
        // stops before waitpid.
        if (posix_spawnp(&pid, "du", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
            status != 0) {
            state.SkipWithError("du failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
// The work happens in a child process, which this process's own CPU time would leave out, so both
// benchmarks go by wall time.
BENCHMARK(BM_DuSx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

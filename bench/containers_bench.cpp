// The container command runner against a bare posix_spawn and waitpid of
// /bin/true, and the registry inventory parser on a 100,000-line listing.
// Prints the runner's ratio at the end (target: at most 2x).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "RegistryListingGenerator.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryInventoryParser.h"

extern "C" char** environ;

namespace {

void BM_BareSpawnTrue(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("spawn failed");
            break;
        }
    }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunTrue(benchmark::State& state) {
    dravik::LocalContainerCommandRunner runner;
    for (auto _ : state) {
        auto result = runner.run("/bin/true", {}, 10, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParseRegistry(benchmark::State& state) {
    const std::string listing = dravik::bench::registryListing(100'000);
    dravik::ContainerInstance container;
    for (auto _ : state) {
        auto inventory = dravik::RegistryInventoryParser::parse(listing, container, "registry-data");
        benchmark::DoNotOptimize(inventory);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing.size()));
}
BENCHMARK(BM_ParseRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration for the ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0) times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto bare = reporter.times.find("BM_BareSpawnTrue"), run = reporter.times.find("BM_RunTrue");
    if (bare != reporter.times.end() && run != reporter.times.end() && bare->second > 0) {
        const double ratio = run->second / bare->second;
        std::printf("BM_RunTrue / BM_BareSpawnTrue %.2fx   (target <= 2x: %s)\n", ratio, ratio <= 2 ? "met" : "MISSED");
    }
    return 0;
}

// The container command runner against a bare posix_spawn and waitpid of
// /bin/true, the registry inventory parser on a 100,000-line listing, and the
// container model's estimate of the ticked items (read on every redraw)
// against parsing the listing of the registry it covers. Prints the ratios
// at the end (targets: runner at most 2x, estimate at most 1/10).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RegistryListingGenerator.h"
#include "containers/ContainerStorageModel.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryInventoryParser.h"

// posix_spawn takes the environment as an argument, and this is the process's own, so the child
// starts with the same variables.
extern "C" char** environ;

namespace {

// The floor for the runner's cost: start a child and wait for it. The wait is part of the
// measurement and also reaps the child, so finished processes do not pile up over the iterations.
// Real time is used because the child's work does not show in this thread's CPU time.
void BM_BareSpawnTrue(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
            // SkipWithError does not leave the loop by itself, so the break has to follow.
            state.SkipWithError("spawn failed");
            break;
        }
    }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Runs the same program as the bare spawn, so the difference between the two is what the runner
// adds.
void BM_RunTrue(benchmark::State& state) {
    dravik::LocalContainerCommandRunner runner;
    for (auto _ : state) {
        auto result = runner.run("/bin/true", {}, 10, {});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The listing is generated before the loop and only parsing is timed. The byte count lets the
// report show throughput as well as time.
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

// A registry of 100,000 blobs: its listing has 10 lines per 3 blobs.
constexpr std::size_t kEstimateListingLines = 333'334;

// Kept after the first call because two benchmarks need this same text: one times parsing it, the
// other estimates on the registry parsed from it. 333,334 lines at 3 blobs per 10 lines give the
// 100,000 blobs.
const std::string& estimateListing() {
    static const std::string listing = dravik::bench::registryListing(kEstimateListingLines);
    return listing;
}

void BM_ParseEstimateRegistry(benchmark::State& state) {
    const std::string& listing = estimateListing();
    dravik::ContainerInstance container;
    for (auto _ : state) {
        auto inventory = dravik::RegistryInventoryParser::parse(listing, container, "registry-data");
        benchmark::DoNotOptimize(inventory);
    }
}
BENCHMARK(BM_ParseEstimateRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers every read with one analysis; nothing else exists.
class OneSnapshotService final : public dravik::ContainerStorageServicing {
public:
    // Keeps its own snapshot, and each read hands out a copy, so the model can be driven without
    // an engine or any process.
    explicit OneSnapshotService(dravik::ContainerStorageSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}
    std::vector<dravik::ContainerEngine> discoverEngines(std::stop_token) override {
        return dravik::ContainerEngine::allCases();
    }
    std::vector<dravik::ContainerDiskLocation> allocatedLocations(const dravik::ContainerEngine&,
                                                                  std::stop_token) override {
        // The same 500 GB that allocatedBytes reports; change both together so the model is not
        // given two sizes for one disk.
        return {{"/disk.img", 500'000'000'000}};
    }
    bool acceptsConnections(const dravik::ContainerEngine&, std::stop_token) override { return true; }
    bool cleaning(std::stop_token) override { return false; }
    dravik::ContainerStorageSnapshot readSnapshot(const dravik::ContainerEngine&, std::stop_token) override {
        return m_snapshot;
    }
    dravik::LeftoverDiskRemoval leftoverDisks(const dravik::ContainerEngine&, std::stop_token) override { return {}; }
    dravik::LeftoverDiskOutcome trashLeftoverDisks(const dravik::LeftoverDiskRemoval&, std::stop_token) override {
        return {};
    }
    void startOrbStack(std::stop_token) override {}
    void stopOrbStack(std::stop_token) override {}
    bool ownsOrbStackStart(std::stop_token) override { return false; }
    dravik::ContainerCleanupReceipt cleanup(const dravik::ContainerCleanupPlan&, const ProgressCallback&,
                                            const CheckpointCallback&, std::stop_token) override {
        return {};
    }
    void restoreRegistry(const dravik::StoppedRegistry&, const dravik::ContainerEngine&, std::stop_token) override {}
    std::optional<std::int64_t> allocatedBytes(const dravik::ContainerEngine&, std::stop_token) override {
        return 500'000'000'000;
    }

private:
    dravik::ContainerStorageSnapshot m_snapshot;
};

// Loads the model with one large analysis, ticks part of it and times only the estimate.
// Generating, parsing and reading all happen before the loop.
void BM_SelectedEstimate(benchmark::State& state) {
    using namespace dravik;
    ContainerStorageSnapshot snapshot;
    snapshot.engine = ContainerEngine::allCases().front();
    snapshot.date = Date::now();
    snapshot.usedInsideDisk = 100'000'000'000;
    ContainerInstance container;
    container.id = "registry";
    snapshot.registries.push_back(RegistryInventoryParser::parse(estimateListing(), container, "registry-data"));
    for (int i = 0; i < 5'000; ++i) {
        const std::int64_t bytes = 1'000'000 + i;
        snapshot.volumes.push_back({"volume-" + std::to_string(i), bytes, std::nullopt, std::nullopt});
        // The total is summed with the entries so it agrees with them: 5,000 volumes of 1,000,000
        // + i bytes come to 5,012,497,500.
        snapshot.volumeBytes += bytes;
    }
    std::set<std::string> repositories;
    // Takes the first 50 distinct names; the set ignores a repeated one.
    for (const auto& repository : snapshot.registries[0].repositories)
        if (repositories.size() < 50) repositories.insert(repository.name);
    std::set<std::string> volumes;
    // Every tenth volume is ticked, 500 in all, from volume-0 to volume-4990. The names must match
    // those given to the snapshot above.
    for (int i = 0; i < 5'000; i += 10) volumes.insert("volume-" + std::to_string(i));

    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto model = ContainerStorageModel::create(std::make_shared<OneSnapshotService>(snapshot), nullptr,
                                               {executor, std::make_shared<test::ManualClock>()});
    model->analysis().read(false);
    // The executor runs jobs only when told to, so this thread waits for one and then runs what is
    // queued, until the model reports no more work. Without these calls the analysis would never
    // arrive.
    while (model->activity().work().value()) {
        executor->waitForJob();
        executor->runPending();
    }
    // The ticks come after the read has ended, when there is an analysis for them to refer to. The
    // id must be the one given to the container above.
    model->analysis().setRepositoryTicks("registry", repositories);
    model->analysis().setSelectedVolumes(volumes);
    model->analysis().setIncludeBuildCache(true);
    model->analysis().setReturnEmptySpace(true);
    for (auto _ : state) benchmark::DoNotOptimize(model->analysis().selectedEstimate());
    // Shows the estimated bytes beside the time, so a selection that was not taken up stands out
    // as a wrong or zero figure.
    state.counters["estimate"] = static_cast<double>(model->analysis().selectedEstimate());
}
BENCHMARK(BM_SelectedEstimate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's real time per iteration for the ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Stores the time under the function's name, then passes the runs on so the usual table is
    // still printed. The adjusted time is in the unit the benchmark was registered with, so two
    // benchmarks that are divided by each other must share a unit: microseconds for the spawn
    // pair, milliseconds for the parse and estimate pair.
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
    // A benchmark left out by a filter or ended by an error has no entry, and its ratio is then
    // not printed. The check above 0 guards the division. As an example, 900 us for the runner
    // over 600 us for the bare spawn prints 1.50x and met.
    if (bare != reporter.times.end() && run != reporter.times.end() && bare->second > 0) {
        const double ratio = run->second / bare->second;
        std::printf("BM_RunTrue / BM_BareSpawnTrue %.2fx   (target <= 2x: %s)\n", ratio, ratio <= 2 ? "met" : "MISSED");
    }
    auto parse = reporter.times.find("BM_ParseEstimateRegistry"), estimate = reporter.times.find("BM_SelectedEstimate");
    if (parse != reporter.times.end() && estimate != reporter.times.end() && parse->second > 0) {
        // Here the parse is the divisor: an estimate of 2 ms against a parse of 100 ms gives
        // 0.020. A missed target changes only the printed word, not the exit code.
        const double ratio = estimate->second / parse->second;
        std::printf("BM_SelectedEstimate / BM_ParseEstimateRegistry %.3f   (target <= 0.1: %s)\n", ratio,
                    ratio <= 0.1 ? "met" : "MISSED");
    }
    return 0;
}

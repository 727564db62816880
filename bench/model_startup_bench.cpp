// Start-up of the central model: building it (its first published state),
// and loading what earlier runs saved (a saved scan of 2,000 candidates and
// 500 receipts) until the load's last step has run. Each run starts from a
// fresh fixture; building the fixture is not timed.
//
// The fixture costs hundreds of times what is timed, so each benchmark runs
// a fixed count (DRAVIK_BENCH_ITERATIONS sets another) rather than for a
// minimum time, which would take it tens of minutes. Under
//   valgrind --tool=callgrind --instr-atstart=no
// only the timed part is counted, on every thread (model_before_after.sh).
#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FixtureModel.h"

namespace {

using namespace dravik;

constexpr int kCandidates = 2'000;
constexpr int kReceipts = 500;

// Tells when the load is over: Maintain Mode resuming is its last step.
class LoadEnd final : public NoMaintainMode {
public:
    void resumeMaintainMode() override { done = true; }
    bool done = false;
};

void seed(test::FixtureModel& f) {
    ScanSnapshot scan = VolumeSession::emptyScan(test::FixtureModel::startupVolume());
    scan.status = ScanStatus::ready;
    scan.completedAt = f.home.clock().now();
    for (int i = 0; i < kCandidates; ++i) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = f.home.home() + "/Library/Caches/app" + std::to_string(i % 97) + "/item " + std::to_string(i);
        c.displayName = "item " + std::to_string(i);
        c.size = 1'000'000 + i;
        c.safety = i % 3 == 0 ? SafetyLevel::safe : SafetyLevel::review;
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(i + 1)};
        scan.candidates.push_back(std::move(c));
    }
    f.dependencies.snapshotStore->save(scan, test::FixtureModel::kStartupID);

    std::vector<CleanupRecord> receipts;
    for (int i = 0; i < kReceipts; ++i) {
        CleanupRecord r;
        r.id = Uuid::random();
        r.planID = Uuid::random();
        r.completedAt = f.home.clock().now() - 3'600.0 * (i + 1);
        r.volumeID = test::FixtureModel::kStartupID;
        r.movedItemCount = 1;
        receipts.push_back(std::move(r));
    }
    f.dependencies.historyStore->save(receipts);
}

// The clock, and callgrind's count, run only between these two.
void startTimed(benchmark::State& state) {
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
}
void stopTimed(benchmark::State& state) {
    CALLGRIND_STOP_INSTRUMENTATION;
    state.PauseTiming();
}

void fixedCount(benchmark::internal::Benchmark* b) {
    const char* n = std::getenv("DRAVIK_BENCH_ITERATIONS");
    b->Iterations(n ? std::max(1, std::atoi(n)) : 100)->Unit(benchmark::kMillisecond);
}

std::unique_ptr<test::FixtureModel> seededFixture() {
    auto f = std::make_unique<test::FixtureModel>();
    f->dependencies.loadInitialState = true;
    seed(*f);
    // The seeding and the last fixture's teardown leave thousands of small
    // freed blocks; without this the timed part's first large allocation
    // merges them all, half of what it would count, and more or less of it
    // as the fixture's own allocations differ.
    malloc_trim(0);
    return f;
}

void BM_StartupFirstPublishedState(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<test::FixtureModel> f = seededFixture();
        startTimed(state);
        benchmark::DoNotOptimize(&f->make());
        stopTimed(state);
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupFirstPublishedState)->Apply(fixedCount);

void BM_StartupStoredStateLoaded(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<test::FixtureModel> f = seededFixture();
        startTimed(state);
        TessikModel& model = f->make();
        auto end = std::make_shared<LoadEnd>();
        model.maintain().setHooks(end);
        while (!end->done) {
            f->executor->waitForJob();
            f->executor->runPending();
        }
        stopTimed(state);
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupStoredStateLoaded)->Apply(fixedCount);

}  // namespace

BENCHMARK_MAIN();

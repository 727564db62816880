// Start-up of the central model: building it (its first published state),
// and loading what earlier runs saved (a saved scan of 2,000 candidates and
// 500 receipts) until the load's last step has run. Each run starts from a
// fresh fixture; building the fixture is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "FixtureModel.h"

namespace {

using namespace dravik;

constexpr int kCandidates = 2'000;
constexpr int kReceipts = 500;

// Tells when the load is over: Maintain Mode resuming is its last step.
class LoadEnd final : public MaintainModeHooks {
public:
    void scheduleWakeup() override {}
    void checkFreeSpaceFloor(const std::vector<StorageVolume>&) override {}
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

std::unique_ptr<test::FixtureModel> seededFixture() {
    auto f = std::make_unique<test::FixtureModel>();
    f->dependencies.loadInitialState = true;
    seed(*f);
    return f;
}

void BM_StartupFirstPublishedState(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<test::FixtureModel> f = seededFixture();
        state.ResumeTiming();
        benchmark::DoNotOptimize(&f->make());
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupFirstPublishedState)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartupStoredStateLoaded(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<test::FixtureModel> f = seededFixture();
        state.ResumeTiming();
        TessikModel& model = f->make();
        auto end = std::make_shared<LoadEnd>();
        model.maintain().setHooks(end);
        while (!end->done) {
            f->executor->waitForJob();
            f->executor->runPending();
        }
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupStoredStateLoaded)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

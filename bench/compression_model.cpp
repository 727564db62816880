// The main-thread cost of one measuring progress report of the compression
// model, with 10,000 estimate items against 100: a report finds its item
// without a search, so the two should cost the same.
//
// The model runs a real estimate over a temporary home whose toolchain
// folder holds N versions; measuring is held at its first folder listing, so
// the model stays in its measuring phase while the reports are timed.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "EmulatedDecmpfsStore.h"
#include "ManualMainExecutor.h"
#include "RatioReporter.h"
#include "TempTree.h"
#include "compression/CompressionModel.h"
#include "platform/Clock.h"

namespace {

using namespace dravik;

// Holds the measuring workers until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;

    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

void progressReports(benchmark::State& state, int count) {
    test::TempTree tree;
    const std::string versions = tree.makeDir("home/.nvm/versions/node");
    for (int i = 0; i < count; ++i) tree.makeDir("home/.nvm/versions/node/v" + std::to_string(i));
    test::EmulatedDecmpfsStore store(tree.root());
    Gate gate;
    store.failWhere(
        test::EmulatedDecmpfsStore::Call::list,
        [&](const std::string& path, std::string_view) {
            if (path.starts_with(versions + "/")) gate.wait();
            return false;
        },
        0);
    auto executor = std::make_shared<test::ManualMainExecutor>();
    CompressionModel::Dependencies d;
    d.roots.home = tree.path("home");
    d.openAppPaths = [] { return std::vector<std::string>{}; };
    d.fullDiskAccess = [] { return std::optional<bool>(); };
    d.executor = executor;
    d.clock = std::shared_ptr<Clock>(&Clock::system(), [](Clock*) {});
    d.environment = {.store = &store, .codec = &CompressionCodec::standard(), .algorithm = std::nullopt,
                     .workers = 2};
    auto model = CompressionModel::create(std::move(d));
    model->start({});
    while (model->phase().value() != CompressionPhase::measuring) {
        executor->runPending();
        if (model->phase().value() != CompressionPhase::measuring) executor->waitForJob();
    }
    if (model->estimate().value()->items.size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("discovery did not find every folder");
    }

    // Reports for folders spread over the whole list.
    std::vector<CompressionEstimateItem> reports;
    for (int i = 0; i < 100; ++i) {
        auto item = model->estimate().value()->items[static_cast<std::size_t>(i * count / 100)];
        item.savedBytes = 4096;
        item.finished = true;
        reports.push_back(item);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        model->record(reports[next], model->generation());
        next = (next + 1) % reports.size();
    }

    gate.release();
    TaskGroup tasks = model->tasks();
    for (;;) {
        tasks.waitUntilIdle();
        if (executor->runPending() == 0 && tasks.runningCount() == 0) break;
    }
}
void BM_ProgressReport100(benchmark::State& state) { progressReports(state, 100); }
void BM_ProgressReport10000(benchmark::State& state) { progressReports(state, 10000); }
BENCHMARK(BM_ProgressReport100)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ProgressReport10000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.ratio("BM_ProgressReport10000", "BM_ProgressReport100");
    std::printf("one progress report, 10,000 items / 100 items = %.2f (target <= 2.00)\n", ratio);
    return ratio > 0 && ratio <= 2.0 ? 0 : 1;
}

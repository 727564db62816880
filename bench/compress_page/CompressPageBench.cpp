// The Compress page while an estimate of 10,000 folders is being measured:
// one progress report of the real compression model presented and applied
// to the page (one event-loop turn), against building the page from
// scratch in the same state. Target: at most 1/5 of the build.
//
// The folders are node versions in a temporary home under the emulated
// store; the model's measuring is held inside the first folders it walks,
// so the estimate stays half measured while the benchmark reports items.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "CompressPageTesting.h"
#include "EmulatedDecmpfsStore.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RatioReporter.h"
#include "TempTree.h"
#include "compression/CompressionModel.h"
#include "compression/views/CompressView.h"
#include "platform/Workspace.h"

namespace {

using namespace dravik;

constexpr int kFolders = 10'000;

// Keeps the measuring threads inside the version folders until released.
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;

    bool wait() {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !holding; });
        return false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }
};

struct Bench {
    Bench() {
        const std::string versions = tree.makeDir("home/.nvm/versions/node");
        for (int i = 0; i < kFolders; ++i)
            tree.writeFile("home/.nvm/versions/node/v" + std::to_string(i) + "/lib/index.js", "module.exports = 1;\n");
        const std::string inside = versions + "/";
        store.failWhere(
            test::EmulatedDecmpfsStore::Call::list,
            [this, inside](const std::string& path, std::string_view) { return path.starts_with(inside) && hold.wait(); },
            0);

        CompressionModel::Dependencies d;
        d.roots.home = tree.path("home");
        d.openAppPaths = [] { return std::vector<std::string>{}; };
        d.fullDiskAccess = [] { return std::optional<bool>(true); };
        d.executor = executor;
        d.clock = clock;
        d.environment = {.store = &store, .codec = &CompressionCodec::standard(), .algorithm = std::nullopt, .workers = 2};
        model = CompressionModel::create(std::move(d));
        host->home = tree.path("home");
        model->start({});
        // Discovery publishes every folder unmeasured; half of them are reported measured.
        while (model->phase().value() != CompressionPhase::measuring) {
            executor->runPending();
            if (model->phase().value() != CompressionPhase::measuring) executor->waitForJob();
        }
        items = model->estimate().value()->items;
        for (int i = 0; i < kFolders / 2; ++i) report(i, 2'000'000 + i);
        executor->runPending();

        services.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
        page = build();
    }

    ~Bench() {
        page.reset();
        hold.release();
        model->stop();
        const TaskGroup tasks = model->tasks();
        model.reset();
        for (;;) {
            tasks.waitUntilIdle();
            if (executor->runPending() == 0 && tasks.runningCount() == 0) break;
        }
    }

    // One item's progress, as the measuring worker would report it.
    void report(int index, std::int64_t saved) {
        CompressionEstimateItem item = items[static_cast<std::size_t>(index)];
        item.measuredBytes = saved * 3;
        item.compressibleBytes = saved * 2;
        item.savedBytes = saved;
        item.finished = true;
        model->record(item, model->generation());
    }

    std::unique_ptr<CompressView> build() {
        auto view = std::make_unique<CompressView>(std::make_unique<CompressPageController>(model, host), services);
        view->resize(1100, 900);
        view->show();
        QApplication::processEvents();
        return view;
    }

    test::TempTree tree;
    test::EmulatedDecmpfsStore store{tree.root()};
    Hold hold;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>(Date::now());
    std::shared_ptr<test::RecordingCompressPort> host = std::make_shared<test::RecordingCompressPort>();
    CompressView::Services services;
    std::shared_ptr<CompressionModel> model;
    std::vector<CompressionEstimateItem> items;
    std::unique_ptr<CompressView> page;
};

// Made by the first benchmark, ended in main() while the application
// still exists: its widgets and the model's threads end before Qt does.
std::unique_ptr<Bench> g_compressPageBench;

Bench& bench() {
    if (!g_compressPageBench) g_compressPageBench = std::make_unique<Bench>();
    return *g_compressPageBench;
}

void BM_ApplyOneProgressReport(benchmark::State& state) {
    Bench& b = bench();
    int i = 0;
    for (auto _ : state) {
        // The next unmeasured folder is reported, then the page's one turn.
        b.report(kFolders / 2 + i % (kFolders / 2), 3'000'000 + i);
        ++i;
        QApplication::processEvents();
    }
    state.counters["renders"] = b.page->renderCount();
}
BENCHMARK(BM_ApplyOneProgressReport)->Unit(benchmark::kMillisecond);

void BM_BuildThePage(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) benchmark::DoNotOptimize(b.build());
}
BENCHMARK(BM_BuildThePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_compressPageBench.reset();
    reporter.printRatio("BM_ApplyOneProgressReport", "BM_BuildThePage", "apply one report / build the page", 0.2);
    benchmark::Shutdown();
    return 0;
}

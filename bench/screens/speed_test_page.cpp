// The Speed Test page while a test runs: applying one progress report to
// the page on show and painting what it changed (the gauges and the button)
// should cost at most 0.35 of building the same page afresh and painting it
// whole, in one run; the run fails beyond.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include "ScreensRatioMain.h"
#include "screens/speedtest/SpeedTestPort.h"
#include "screens/views/speedtest/SpeedGauge.h"
#include "screens/views/speedtest/SpeedTestPanel.h"
#include "screens/views/speedtest/SpeedTestView.h"

namespace {

using namespace dravik;

constexpr double kRatioBound = 0.35;

// A running test of an external volume with a stored result, as the page reads it.
class BenchSpeedTestPort final : public SpeedTestPort {
public:
    BenchSpeedTestPort() {
        m_inputs.selected = StorageVolume{.id = "archive", .name = "Archive", .mountPath = "/media/me/Archive",
                                          .isRemovable = true, .isWritable = true};
        m_inputs.testing = m_inputs.selected;
        m_inputs.result = SpeedTestResult{.date = Date::since1970(1'700'000'000), .sequentialWrite = 450e6,
                                          .sequentialRead = 980e6, .randomRead = 48e6, .randomWrite = 31e6};
        m_inputs.now = Date::since1970(1'700'100'000);
        report(0);
    }
    SpeedTestPageInputs read() const override { return m_inputs; }
    void start(const StorageVolume&) override {}
    void stop() override {}
    void clearError() override {}
    std::vector<Observation> observe(std::function<void()> changed) override {
        std::vector<Observation> out;
        out.push_back(m_reports.observe([changed = std::move(changed)](int) { changed(); }));
        return out;
    }
    // The n-th report of the sequential read, after a finished write.
    void report(int n) {
        m_inputs.progress = {.measured = {{SpeedTestStep::sequentialWrite, 450e6}},
                             .step = SpeedTestStep::sequentialRead,
                             .fraction = (n % 40) / 40.0,
                             .bytesPerSecond = 900e6 + 1e6 * (n % 50)};
        m_reports.set(n);
    }

private:
    SpeedTestPageInputs m_inputs;
    Observable<int> m_reports{0};
};

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_BuildAndPaintThePage(benchmark::State& state) {
    auto port = std::make_shared<BenchSpeedTestPort>();
    for (auto _ : state) {
        auto* view = new SpeedTestView(port);
        view->resize(1100, 980);
        view->show();
        settle();
        state.PauseTiming();
        // The face is drawn on the first paint only: without it nothing was painted.
        if (view->panel()->writeGauge()->faceRenders() == 0) state.SkipWithError("the page was not painted");
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndPaintThePage)->Unit(benchmark::kMillisecond);

void BM_ApplyOneProgressReport(benchmark::State& state) {
    auto port = std::make_shared<BenchSpeedTestPort>();
    SpeedTestView view(port);
    view.resize(1100, 980);
    view.show();
    settle();
    int n = 0;
    for (auto _ : state) {
        port->report(++n);
        // The render the report scheduled, then the paint of what it changed.
        settle();
        benchmark::DoNotOptimize(view.renderCount());
    }
}
BENCHMARK(BM_ApplyOneProgressReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return dravik::bench::runScreensRatioBenchmarks(argc, argv, "BM_ApplyOneProgressReport", "BM_BuildAndPaintThePage",
                                                    "progress report / fresh page", kRatioBound);
}

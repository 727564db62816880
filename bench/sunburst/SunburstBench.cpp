// The storage map's ring chart on a seeded map of 1,118,481 nodes (16
// children per folder over 5 levels, power-law sizes), in a 528-point square
// at pixel ratio 2. Three targets, printed as ratios after the run (the
// process exits 1 when one fails):
// - a hover or sweep frame on the main thread costs at most 1/10 of one ring
//   render: the rings are an image, never repainted for either;
// - a ring render costs at most 1.5 times painting only the sectors its plan
//   keeps: slivers cost a loop step, not a path;
// - a hit test costs at most 1/1000 of a ring render.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>

#include "../RatioReporter.h"
#include "ManualMainExecutor.h"
#include "design/views/DesignContext.h"
#include "diskmap/SunburstGeometry.h"
#include "diskmap/SunburstSectorsPlan.h"
#include "diskmap/views/DiskSunburstChart.h"
#include "diskmap/views/SunburstSectorsLayer.h"

namespace {

using namespace dravik;

constexpr double kSide = 528;
constexpr double kRatio = 2;

DiskMapNode build(std::mt19937_64& random, const std::string& path, int level) {
    DiskMapNode node;
    node.id = "usage://" + path;
    node.name = path.substr(path.find_last_of('/') + 1);
    node.path = path;
    if (level == 5) {
        // Power law: a few big files, a long tail of small ones.
        std::uniform_real_distribution<double> u(0.0, 1.0);
        node.size = static_cast<std::int64_t>(1'000'000.0 / std::pow(1.0 - u(random) * 0.999, 1.6));
        return node;
    }
    node.children.reserve(16);
    for (int i = 0; i < 16; ++i) {
        node.children.push_back(build(random, path + "/" + std::to_string(i), level + 1));
        node.size += node.children.back().size;
    }
    return node;
}

const SunburstLayoutSnapshot& layout() {
    static const SunburstLayoutSnapshot value = [] {
        std::mt19937_64 random(52);
        return SunburstLayoutSnapshot(build(random, "/map", 0), 5);
    }();
    return value;
}

SunburstSectorsLayer::Request request() { return {layout(), std::nullopt, {0.23, 0.95}, false, kSide, kRatio}; }

void BM_RingRender(benchmark::State& state) {
    layout();  // the seeded map is built once, outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(SunburstSectorsLayer::render(request()).constBits());
    state.counters["segments"] = static_cast<double>(layout().segments().size());
}
BENCHMARK(BM_RingRender)->Unit(benchmark::kMillisecond);

void BM_PaintPlannedSectorsOnly(benchmark::State& state) {
    const auto plan = SunburstSectorsPlan::plan(layout(), std::nullopt, {0.23, 0.95}, false);
    const int pixels = static_cast<int>(std::ceil(kSide * kRatio));
    for (auto _ : state) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kRatio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SunburstSectorsLayer::paint(painter, plan, kSide);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["sectors"] = static_cast<double>(plan.size());
}
BENCHMARK(BM_PaintPlannedSectorsOnly)->Unit(benchmark::kMillisecond);

void BM_HitTest(benchmark::State& state) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> u(0, kSide);
    std::int64_t hits = 0;
    for (auto _ : state) {
        const auto hit = SunburstGeometry::hitTest(layout(), {u(random), u(random)}, {kSide, kSide}, {0.23, 0.95});
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTest);

// One repaint of the whole chart widget (rings image, highlight, popover,
// centre disc, and the sweep when scanning), as the main thread does per frame.
void chartFrame(benchmark::State& state, bool scanning) {
    DiskMapHoverState hover;
    auto executor = std::make_shared<test::ManualMainExecutor>();
    WorkerPool pool(1);
    DiskSunburstChart chart(hover, {&pool, executor, nullptr});
    DiskSunburstChartInputs in;
    in.layout = layout();
    in.isScanning = scanning;
    chart.setInputs(in);
    chart.resize(static_cast<int>(kSide), static_cast<int>(kSide));
    while (!chart.rings().isCurrent()) {
        pool.runOneQueued();
        executor->runPending();
    }
    QImage target(static_cast<int>(kSide * kRatio), static_cast<int>(kSide * kRatio),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(kRatio);
    int step = 0;
    for (auto _ : state) {
        if (!scanning) {
            // Moving along the first ring: a new segment under the pointer now and then.
            const double angle = -1.5 + 0.01 * (step++ % 300);
            chart.updatePointer(QPointF(kSide / 2 + 0.6 * kSide / 2 * std::cos(angle),
                                        kSide / 2 + 0.6 * kSide / 2 * std::sin(angle)));
        }
        target.fill(Qt::transparent);
        chart.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["renders"] = chart.rings().renderCount();
}

void BM_HoverFrame(benchmark::State& state) { chartFrame(state, false); }
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMillisecond);

void BM_SweepFrame(benchmark::State& state) { chartFrame(state, true); }
BENCHMARK(BM_SweepFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Target {
        const char* measured;
        const char* baseline;
        const char* label;
        double limit;
    };
    const Target targets[] = {
        {"BM_HoverFrame", "BM_RingRender", "hover frame / ring render", 0.1},
        {"BM_SweepFrame", "BM_RingRender", "sweep frame / ring render", 0.1},
        {"BM_RingRender", "BM_PaintPlannedSectorsOnly", "ring render / painted sectors only", 1.5},
        {"BM_HitTest", "BM_RingRender", "hit test / ring render", 0.001},
    };
    bool failed = false;
    for (const auto& t : targets) {
        const double r = reporter.ratio(t.measured, t.baseline);
        if (r == 0) continue;  // filtered out
        reporter.printRatio(t.measured, t.baseline, t.label, t.limit);
        if (r > t.limit) {
            std::printf("FAILED: %s\n", t.label);
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

// Paints the Story timeline chart with 10,000 points offscreen, against a
// plain QPainterPath polyline through the same points at the same size and
// pen. Target: the chart costs at most twice the polyline, in one run.
// The plain pair repaints an unchanged chart (the polyline's path is kept
// too); the "Resized" pair makes the chart one point wider or narrower
// before each paint, so its places and paths are made again (and the
// polyline's path with them).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <string>
#include <vector>

#include "RatioReporter.h"
#include "design/views/DesignContext.h"
#include "storage/StoryTimelineChartPresentation.h"
#include "storage/views/StorageStoryTimelineChart.h"

namespace {

constexpr int kPoints = 10'000;
constexpr int kWidth = 640;
constexpr int kHeight = 168;

std::vector<dravik::StorageStoryCheckpoint> checkpoints() {
    std::vector<dravik::StorageStoryCheckpoint> out;
    out.reserve(kPoints);
    const dravik::Date start = dravik::Date::since1970(1'800'000'000);
    std::int64_t available = 600'000'000'000;
    for (int i = 0; i < kPoints; ++i) {
        // A slow fill with daily wobble and now and then a cleanup.
        available -= 40'000'000 + (i % 13) * 3'000'000;
        if (i % 500 == 499) available += 30'000'000'000;
        out.push_back(dravik::StorageStoryCheckpoint({
            .id = "reading:vol:" + std::to_string(i),
            .capturedAt = start + i * 3'600.0,
            .volumeID = "vol",
            .source = dravik::StorageStorySource::capacityReading,
            .storage = {1'000'000'000'000, available},
        }));
    }
    return out;
}

const std::vector<dravik::StorageStoryCheckpoint>& points() {
    static const auto all = checkpoints();
    return all;
}

void paintChart(benchmark::State& state, bool resized) {
    dravik::StorageStoryTimelineChart chart(dravik::StoryTimelineChartPresentation(points(), {}, {}, std::nullopt));
    chart.resize(kWidth, kHeight);
    QImage target(kWidth + 1, kHeight, QImage::Format_ARGB32_Premultiplied);
    bool wider = false;
    for (auto _ : state) {
        if (resized) {
            wider = !wider;
            chart.resize(kWidth + (wider ? 1 : 0), kHeight);
        }
        target.fill(Qt::transparent);
        chart.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["points"] = kPoints;
}
void paintPolyline(benchmark::State& state, bool rebuilt) {
    // The same places the chart computes, stroked as one path.
    const dravik::StoryTimelineChartPresentation presentation(points(), {}, {}, std::nullopt);
    const auto places = presentation.coordinates(kWidth, kHeight);
    const auto build = [&] {
        QPainterPath path;
        path.moveTo(places.front().x, places.front().y);
        for (const auto& p : places) path.lineTo(p.x, p.y);
        return path;
    };
    QPainterPath path = build();
    QImage target(kWidth + 1, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QColor colour = dravik::DesignContext::shared().color(dravik::TXColor::accentDeep);
    for (auto _ : state) {
        if (rebuilt) path = build();
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["points"] = kPoints;
}

void BM_StoryTimelineChart(benchmark::State& state) { paintChart(state, false); }
void BM_StoryTimelineChartResized(benchmark::State& state) { paintChart(state, true); }
void BM_PlainPolyline(benchmark::State& state) { paintPolyline(state, false); }
void BM_PlainPolylineRebuilt(benchmark::State& state) { paintPolyline(state, true); }
BENCHMARK(BM_StoryTimelineChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPolyline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoryTimelineChartResized)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPolylineRebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_StoryTimelineChart", "BM_PlainPolyline", "chart / polyline (unchanged)", 2);
    reporter.printRatio("BM_StoryTimelineChartResized", "BM_PlainPolylineRebuilt", "chart / polyline (resized)", 2);
    benchmark::Shutdown();
    return 0;
}

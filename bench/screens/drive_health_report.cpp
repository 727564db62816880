// The Drive Health page's costs over ten years of daily readings (3,650).
// Presenting a drive's report with its History card should cost at most
// three times one pass copying the readings' dates and temperatures;
// painting the History chart offscreen at most twice QPainter::drawPolyline
// of the same points at the same size.
//
// Part of presenting is fixed: the report's texts and finding the local
// days of the eleven date labels (the number and date texts themselves are
// kept once written, so only the first presentation in a locale writes
// them). A second figure takes that out: the same report over just the
// first and the last of the readings (same span, so the same date labels),
// subtracted, against the copy.
//
// Instruction counts, steadier than time on a shared machine: run
//   valgrind --tool=callgrind --toggle-collect='*measured*' drive_health_report --instructions 200
// and read each measured function's inclusive count in callgrind_annotate,
// divided by the runs. Every case runs once before, so what is made once
// per process (ICU's formatters) is not counted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>

#include "../RatioReporter.h"
#include "design/views/DesignContext.h"
#include "screens/health/DriveReport.h"
#include "screens/health/HealthHistory.h"
#include "screens/views/health/HealthHistoryChart.h"

namespace {

using namespace dravik;

constexpr int kReadings = 3'650;
const QSize kChartSize(900, HealthHistoryChart::kHeight);

const std::vector<DriveHealthReading>& readings() {
    static const std::vector<DriveHealthReading> all = [] {
        std::mt19937_64 random(121);
        std::vector<DriveHealthReading> out;
        const Date first = Date::since1970(1'800'000'000.0) - kReadings * 86'400.0;
        for (int day = 0; day < kReadings; ++day) {
            DriveHealthReading r;
            r.driveID = "serial:S5GXNX0T123456";
            r.capturedAt = first + day * 86'400.0 + static_cast<double>(random() % 3'600);
            r.status = DriveHealth::Status::verified;
            r.powerOnHours = 24 * day;
            r.lifeUsedPercent = day / 100;
            r.bytesWritten = static_cast<std::int64_t>(day) * 40'000'000'000;
            r.bytesRead = static_cast<std::int64_t>(day) * 90'000'000'000;
            r.temperatureCelsius = 30 + static_cast<std::int64_t>(random() % 15);
            r.availableSparePercent = 100 - day / 400;
            r.mediaErrors = 0;
            r.unsafeShutdowns = day / 30;
            out.push_back(std::move(r));
        }
        return out;
    }();
    return all;
}

DriveHealth drive() {
    DriveHealth h;
    h.status = DriveHealth::Status::verified;
    h.powerOnHours = 24 * kReadings;
    h.powerCycles = 2'400;
    h.lifeUsedPercent = 36;
    h.bytesWritten = 146'000'000'000'000;
    h.bytesRead = 328'000'000'000'000;
    h.availableSparePercent = 91;
    h.spareThresholdPercent = 10;
    h.mediaErrors = 0;
    h.unsafeShutdowns = 121;
    h.temperatureCelsius = 38;
    h.hostReadCommands = 9'876'543'210;
    h.hostWriteCommands = 5'432'109'876;
    h.controllerBusyMinutes = 40'321;
    h.errorLogEntries = 3;
    h.warningTemperatureMinutes = 0;
    h.criticalTemperatureMinutes = 0;
    h.sensorTemperaturesCelsius = {36, 41};
    h.model = "Samsung SSD 980 PRO 512GB";
    h.serialNumber = "S5GXNX0T123456";
    h.firmware = "5B2QGXA7";
    h.connection = "PCIe Gen 4 \u00D74";
    h.supportsTRIM = true;
    return h;
}

// One pass of each case, apart so that an instruction count can find them.
[[gnu::noinline]] void copyOnce(const std::vector<DriveHealthReading>& all) {
    std::vector<std::pair<Date, std::int64_t>> copy;
    copy.reserve(all.size());
    for (const DriveHealthReading& r : all) copy.emplace_back(r.capturedAt, r.temperatureCelsius.value_or(0));
    benchmark::DoNotOptimize(copy.data());
}

[[gnu::noinline]] void presentOnce(const DriveHealth& health, std::span<const DriveHealthReading> history) {
    DriveReport::Presentation report = DriveReport::present(health, "PCI-Express", {true, true});
    HistoryCard card = HealthHistory::present(history, std::nullopt, HistoryRange::all);
    benchmark::DoNotOptimize(report.sections.data());
    benchmark::DoNotOptimize(card.points.data());
}

void BM_CopyDatesAndTemperatures(benchmark::State& state) {
    const std::vector<DriveHealthReading>& all = readings();
    for (auto _ : state) copyOnce(all);
}
BENCHMARK(BM_CopyDatesAndTemperatures)->Unit(benchmark::kMicrosecond);

void BM_PresentReportWithHistory(benchmark::State& state) {
    const std::vector<DriveHealthReading>& all = readings();
    const DriveHealth health = drive();
    for (auto _ : state) presentOnce(health, all);
}
BENCHMARK(BM_PresentReportWithHistory)->Unit(benchmark::kMicrosecond);

// The first and the last reading: the same ten years with two points.
void BM_PresentReportWithTwoReadings(benchmark::State& state) {
    const std::vector<DriveHealthReading> ends{readings().front(), readings().back()};
    const DriveHealth health = drive();
    for (auto _ : state) presentOnce(health, ends);
}
BENCHMARK(BM_PresentReportWithTwoReadings)->Unit(benchmark::kMicrosecond);

const HistoryCard& card() {
    static const HistoryCard presented = HealthHistory::present(readings(), std::nullopt, HistoryRange::all);
    return presented;
}

void BM_PaintHistoryChart(benchmark::State& state) {
    HealthHistoryChart chart(card());
    chart.resize(kChartSize);
    QImage target(kChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        chart.paint(painter, QSizeF(kChartSize));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PaintHistoryChart)->Unit(benchmark::kMicrosecond);

void BM_DrawPolyline(benchmark::State& state) {
    HealthHistoryChart chart(card());
    chart.resize(kChartSize);
    // The same points where the chart puts them.
    const QRectF plot = chart.plotRect();
    const HistoryCard& c = card();
    const double span = c.lastDayEnd - c.firstDay;
    QPolygonF points;
    for (const HistoryCard::Point& p : c.points)
        points.append(QPointF(plot.left() + (p.date - c.firstDay) / span * plot.width(),
                              plot.bottom() - (p.value - c.axis.lower) / (c.axis.upper - c.axis.lower) * plot.height()));
    const QColor accent = DesignContext::shared().color(TXColor::accent);
    QImage target(kChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawPolyline)->Unit(benchmark::kMicrosecond);

// `runs` passes of each case after one of each; see the top for reading
// the counts.
[[gnu::noinline]] void measuredCopy(int runs) {
    for (int i = 0; i < runs; ++i) copyOnce(readings());
}
[[gnu::noinline]] void measuredReportWithHistory(int runs, const DriveHealth& health) {
    for (int i = 0; i < runs; ++i) presentOnce(health, readings());
}
[[gnu::noinline]] void measuredReportWithTwoReadings(int runs, const DriveHealth& health,
                                                     std::span<const DriveHealthReading> ends) {
    for (int i = 0; i < runs; ++i) presentOnce(health, ends);
}

void countInstructions(int runs) {
    const DriveHealth health = drive();
    const std::vector<DriveHealthReading> ends{readings().front(), readings().back()};
    copyOnce(readings());
    presentOnce(health, readings());
    presentOnce(health, ends);
    measuredCopy(runs);
    measuredReportWithHistory(runs, health);
    measuredReportWithTwoReadings(runs, health, ends);
    std::printf("ran each case %d times\n", runs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--instructions") == 0) {
        countInstructions(std::max(1, std::atoi(argv[2])));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_PresentReportWithHistory", "BM_CopyDatesAndTemperatures",
                        "report with history / copy of dates and temperatures", 3);
    const double perReadings = reporter.ratio("BM_PresentReportWithHistory", "BM_CopyDatesAndTemperatures") -
                               reporter.ratio("BM_PresentReportWithTwoReadings", "BM_CopyDatesAndTemperatures");
    std::printf("(report with history - with two readings) / copy = %.2f (same target <= 3.00, without the fixed texts)\n",
                perReadings);
    reporter.printRatio("BM_PaintHistoryChart", "BM_DrawPolyline", "paint chart / drawPolyline", 2);
    benchmark::Shutdown();
    return 0;
}

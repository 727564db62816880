// Renders a column of 40 TessikButtons and the same column of Fusion
// QPushButtons offscreen. The design's painted buttons (shadows included)
// should cost at most twice the platform's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "app/views/design/DesignContext.h"
#include "app/views/design/TessikButton.h"

namespace {

constexpr int buttonCount = 40;

QString title(int i) { return QStringLiteral("Review Cleanup %1").arg(i + 1); }

void renderColumn(benchmark::State& state, const std::function<QWidget*(int)>& make) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setSpacing(6);
    for (int i = 0; i < buttonCount; ++i) layout->addWidget(make(i));
    column.ensurePolished();
    column.resize(column.sizeHint());
    layout->activate();
    QImage target(column.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        column.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["buttons"] = buttonCount;
}

void BM_TessikButtonColumn(benchmark::State& state) {
    renderColumn(state, [](int i) {
        auto* button = new dravik::TessikButton(title(i), i % 3 == 0 ? dravik::TessikButtonKind::primary
                                                                      : dravik::TessikButtonKind::secondary);
        return button;
    });
}
BENCHMARK(BM_TessikButtonColumn)->Unit(benchmark::kMicrosecond);

void BM_FusionPushButtonColumn(benchmark::State& state) {
    renderColumn(state, [](int i) { return new QPushButton(title(i)); });
}
BENCHMARK(BM_FusionPushButtonColumn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();  // Fusion style and the design fonts for both columns
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Renders a column of 40 TessikButtons and the same column of Fusion
// QPushButtons offscreen. The design's painted buttons (shadows included)
// should cost at most twice the platform's. Argument 0 repaints an unchanged
// column; argument 1 makes every button one point wider or narrower before
// each render, so no painted shape can be reused (both styles cache by size).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <vector>

#include "design/views/DesignContext.h"
#include "design/views/TessikButton.h"

namespace {

constexpr int buttonCount = 40;

QString title(int i) { return QStringLiteral("Review Cleanup %1").arg(i + 1); }

void renderColumn(benchmark::State& state, const std::function<QWidget*(int)>& make) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setSpacing(6);
    std::vector<QWidget*> buttons;
    for (int i = 0; i < buttonCount; ++i) {
        buttons.push_back(make(i));
        layout->addWidget(buttons.back(), 0, Qt::AlignLeft);
    }
    column.ensurePolished();
    column.resize(column.sizeHint());
    layout->activate();
    const QSize size = column.size();
    QImage target(size + QSize(1, 0), QImage::Format_ARGB32_Premultiplied);
    bool wider = false;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            wider = !wider;
            for (QWidget* button : buttons) button->setFixedWidth(button->sizeHint().width() + (wider ? 1 : 0));
            layout->activate();
        }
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
BENCHMARK(BM_TessikButtonColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FusionPushButtonColumn(benchmark::State& state) {
    renderColumn(state, [](int i) { return new QPushButton(title(i)); });
}
BENCHMARK(BM_FusionPushButtonColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

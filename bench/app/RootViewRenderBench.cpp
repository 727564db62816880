// Re-renders the main window's content after one model change (the queued
// relay turn: sidebar, detail lines and the open disk list of 20 volumes
// read again, then the window painted) against painting the same widget
// tree unchanged. Target: at most 3 times the unchanged paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QImage>

#include <memory>
#include <string>

#include "FixtureModel.h"
#include "RatioReporter.h"
#include "app/views/StorageVolumePicker.h"
#include "app/views/TessikRootView.h"
#include "app/views/TessikSidebar.h"
#include "design/views/DesignContext.h"

namespace {

struct Window {
    Window() {
        for (int i = 0; i < 18; ++i) {
            dravik::StorageVolume v = dravik::test::FixtureModel::dataVolume();
            v.id = "volume-" + std::to_string(i);
            v.name = i % 2 ? "Backup" : "Archive " + std::to_string(i);
            v.mountPath = "/media/volume-" + std::to_string(i);
            fixture.volumes.push_back(v);
        }
        fixture.make();
        fixture.settle();
        root = std::make_unique<dravik::TessikRootView>(dravik::TessikRootView::Dependencies{fixture.modelPointer(), {}});
        root->resize(1280, 800);
        root->show();
        root->sidebar()->picker()->openList();
        QApplication::processEvents();
        target = QImage(root->size(), QImage::Format_ARGB32_Premultiplied);
        listTarget = QImage(root->sidebar()->picker()->diskList()->size() + QSize(0, 200),
                            QImage::Format_ARGB32_Premultiplied);
    }

    void paint() {
        target.fill(Qt::transparent);
        static_cast<QWidget*>(root.get())->render(&target);
        listTarget.fill(Qt::transparent);
        root->sidebar()->picker()->diskList()->render(&listTarget);
        benchmark::DoNotOptimize(target.constBits());
    }

    dravik::test::FixtureModel fixture;
    std::unique_ptr<dravik::TessikRootView> root;
    QImage target;
    QImage listTarget;
};

Window& window() {
    static Window shared;
    return shared;
}

void BM_RenderAfterOneModelChange(benchmark::State& state) {
    Window& w = window();
    int i = 0;
    for (auto _ : state) {
        w.fixture.model().setNotice("Notice " + std::to_string(++i));
        QApplication::processEvents();  // the relay's one re-render
        w.paint();
    }
    state.counters["renders"] = w.root->renderCount();
}
BENCHMARK(BM_RenderAfterOneModelChange)->Unit(benchmark::kMicrosecond);

void BM_RepaintUnchanged(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) w.paint();
}
BENCHMARK(BM_RepaintUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_RenderAfterOneModelChange", "BM_RepaintUnchanged", "re-render / unchanged repaint", 3);
    benchmark::Shutdown();
    return 0;
}

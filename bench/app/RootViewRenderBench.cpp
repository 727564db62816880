// Re-renders the main window's content after one model change (the queued
// relay turn: sidebar, detail lines and the open disk list of 20 volumes
// read again, then the window painted) against painting the same widget
// tree unchanged. Target: at most 3 times the unchanged paint. And the same
// re-render with the update notice shown above the page against one
// without it. Target: at most 1.2 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QImage>

#include <memory>
#include <string>

#include "FixtureModel.h"
#include "InMemoryUserDefaults.h"
#include "RatioReporter.h"
#include "ScriptedUpdateEngine.h"
#include "app/views/StorageVolumePicker.h"
#include "app/views/TessikRootView.h"
#include "app/views/TessikSidebar.h"
#include "app/views/UpdateNoticeSlot.h"
#include "design/views/DesignContext.h"
#include "settings/UpdateChecker.h"

namespace {

// One fixture model, the root view on top of it and the two images they are painted into. The
// constructor keeps an order: volumes and preferences go into the fixture before make(), the view
// is built on the settled model, and the disk list is opened only once the window is shown.
struct Window {
    // `onboarded`: the welcome sheet is gone (the update notice waits for that).
    explicit Window(bool onboarded = false, bool withNotice = false) {
        // Nine of the eighteen share the name "Backup"; their ids and mount paths still tell them
        // apart.
        for (int i = 0; i < 18; ++i) {
            dravik::StorageVolume v = dravik::test::FixtureModel::dataVolume();
            v.id = "volume-" + std::to_string(i);
            v.name = i % 2 ? "Backup" : "Archive " + std::to_string(i);
            v.mountPath = "/media/volume-" + std::to_string(i);
            fixture.volumes.push_back(v);
        }
        if (onboarded) {
            dravik::AppPreferences preferences;
            preferences.completedOnboarding = true;
            fixture.storePreferences(preferences);
        }
        fixture.make();
        fixture.settle();
        dravik::TessikRootView::Dependencies d;
        d.model = fixture.modelPointer();
        d.mainExecutor = fixture.executor;
        // An aliasing pointer with an empty owner: it refers to the fixture's clock without owning
        // or ever deleting it, so the fixture has to outlive the view.
        d.clock = std::shared_ptr<dravik::Clock>(std::shared_ptr<void>(), &fixture.home.clock());
        d.announcer = fixture.announcer;
        if (withNotice) {
            engine = std::make_shared<dravik::test::ScriptedUpdateEngine>();
            d.updates = dravik::UpdateChecker::create({.engine = engine,
                                                       .currentVersion = "1.0",
                                                       .defaults = std::make_shared<dravik::test::InMemoryUserDefaults>(),
                                                       .openURL = {},
                                                       .bringToFront = {}});
            // Sent once the checker has been created on this engine, and before the view is built.
            engine->send(dravik::update::Found{{"9.9", "https://dravik.example/releases/9.9"}, false});
        }
        root = std::make_unique<dravik::TessikRootView>(std::move(d));
        root->resize(1280, 800);
        root->show();
        root->sidebar()->picker()->openList();
        // Lets queued show and layout work finish before the images take their sizes from the
        // widgets.
        QApplication::processEvents();
        target = QImage(root->size(), QImage::Format_ARGB32_Premultiplied);
        // The extra 200 pixels mean a list that grows by up to that much is still painted whole.
        listTarget = QImage(root->sidebar()->picker()->diskList()->size() + QSize(0, 200),
                            QImage::Format_ARGB32_Premultiplied);
    }

    // Both images are cleared first, so translucent parts do not build up from one pass to the
    // next. Every benchmark here paints through this method, which keeps the ratios like for like.
    void paint() {
        target.fill(Qt::transparent);
        // The cast picks QWidget's own render, whatever the derived class declares under that
        // name.
        static_cast<QWidget*>(root.get())->render(&target);
        listTarget.fill(Qt::transparent);
        // A window opened since (another benchmark's) closes the popup list.
        if (!root->sidebar()->picker()->diskList()) root->sidebar()->picker()->openList();
        root->sidebar()->picker()->diskList()->render(&listTarget);
        benchmark::DoNotOptimize(target.constBits());
    }

    // Declared first and so destroyed last: the view goes before the model and clock it refers to.
    dravik::test::FixtureModel fixture;
    std::shared_ptr<dravik::test::ScriptedUpdateEngine> engine;
    std::unique_ptr<dravik::TessikRootView> root;
    QImage target;
    QImage listTarget;
};

// Made on first use; gone before the application is, as their widgets must be.
std::unique_ptr<Window> g_window, g_onboardedWindow, g_windowWithNotice;

// The flags count only on the call that builds the window; later calls return what the slot holds.
Window& made(std::unique_ptr<Window>& slot, bool onboarded, bool withNotice) {
    if (!slot) slot = std::make_unique<Window>(onboarded, withNotice);
    return *slot;
}

Window& window() { return made(g_window, false, false); }
// Differs from windowWithNotice() only in the notice, as both are onboarded; comparing with
// window() would also measure the effect of onboarding.
Window& onboardedWindow() { return made(g_onboardedWindow, true, false); }
Window& windowWithNotice() { return made(g_windowWithNotice, true, true); }

void renderAfterOneModelChange(Window& w, benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        // The number makes each text differ from the one before, so every pass is a real change to
        // the model.
        w.fixture.model().navigation().setNotice("Notice " + std::to_string(++i));
        QApplication::processEvents();  // the relay's one re-render
        w.paint();
    }
    state.counters["renders"] = w.root->renderCount();
}

void BM_RenderAfterOneModelChange(benchmark::State& state) { renderAfterOneModelChange(window(), state); }
BENCHMARK(BM_RenderAfterOneModelChange)->Unit(benchmark::kMicrosecond);

void BM_RenderWithoutUpdateNotice(benchmark::State& state) { renderAfterOneModelChange(onboardedWindow(), state); }
BENCHMARK(BM_RenderWithoutUpdateNotice)->Unit(benchmark::kMicrosecond);

void BM_RenderWithUpdateNotice(benchmark::State& state) {
    Window& w = windowWithNotice();
    // After SkipWithError the timing loop runs no passes, so a window without the banner yields no
    // misleading time.
    if (!w.root->updateNotice()->banner()) state.SkipWithError("the update notice does not show");
    renderAfterOneModelChange(w, state);
}
BENCHMARK(BM_RenderWithUpdateNotice)->Unit(benchmark::kMicrosecond);

// The baseline: the same window as BM_RenderAfterOneModelChange, painted with no model change and
// no event processing.
void BM_RepaintUnchanged(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) w.paint();
}
BENCHMARK(BM_RepaintUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Read after the run, when the reporter holds the times. A missed target shows in the printed
    // line only; the exit code stays 0.
    reporter.printRatio("BM_RenderAfterOneModelChange", "BM_RepaintUnchanged", "re-render / unchanged repaint", 3);
    reporter.printRatio("BM_RenderWithUpdateNotice", "BM_RenderWithoutUpdateNotice",
                        "re-render with the update notice / without", 1.2);
    benchmark::Shutdown();
    // Left to themselves, these globals would be destroyed after main returns, when `app` is
    // already gone.
    g_window.reset();
    g_onboardedWindow.reset();
    g_windowWithNotice.reset();
    return 0;
}

// The Settings page's General pane over the fixture model: presenting it
// again after one model change (the queued turn that re-reads the model and
// changes texts in place, then a paint) against building the page afresh
// and painting it. Target: at most 0.3 times building afresh.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

#include "FixtureModel.h"
#include "InMemoryUserDefaults.h"
#include "ScriptedUpdateEngine.h"
#include "ScreensRatioMain.h"
#include "screens/settings/SettingsModelAdapter.h"
#include "screens/views/settings/SettingsView.h"
#include "settings/UpdateChecker.h"

namespace {

// Both benchmarks share one of these, so the fixture model and update checker are set up once and
// the two timings differ only in how a page comes to be presented.
struct Page {
    Page() {
        fixture.make();
        fixture.settle();
        engine = std::make_shared<dravik::test::ScriptedUpdateEngine>();
        updates = dravik::UpdateChecker::create({.engine = engine,
                                                 .currentVersion = "1.0",
                                                 .defaults = std::make_shared<dravik::test::InMemoryUserDefaults>(),
                                                 .openURL = {},
                                                 .bringToFront = {}});
        // Sent before build(), so the found version, 9.9 against a current 1.0, is already
        // reported when the page is first made.
        engine->send(dravik::update::Found{{"9.9", "https://dravik.example/releases/9.9"}, false});
        view = build();
        target = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Each call wraps the same model in an adapter of its own and shares the update checker.
    // Events are run before returning, so work queued by showing the page counts as part of
    // building it.
    std::unique_ptr<dravik::SettingsView> build() {
        auto page = std::make_unique<dravik::SettingsView>(
            std::make_shared<dravik::SettingsModelAdapter>(fixture.modelPointer()),
            dravik::SettingsServices{.updates = updates, .updateServer = "updates.dravik.example"});
        page->resize(1000, 900);
        page->show();
        QApplication::processEvents();
        return page;
    }

    // render() draws the whole widget into the image at once, without waiting for a window
    // repaint, so both benchmarks pay for the same full paint.
    void paint(QWidget& widget) {
        target.fill(Qt::transparent);
        widget.render(&target);
        // constBits() gives the pixels without detaching the image, so no copy of it is timed.
        benchmark::DoNotOptimize(target.constBits());
    }

    // Members are destroyed in reverse order: the view goes before the checker, the engine and the
    // model beneath it.
    dravik::test::FixtureModel fixture;
    std::shared_ptr<dravik::test::ScriptedUpdateEngine> engine;
    std::shared_ptr<dravik::UpdateChecker> updates;
    std::unique_ptr<dravik::SettingsView> view;
    QImage target;
};

std::unique_ptr<Page> g_settingsBenchPage;

// Called before each timing loop, so making the shared page is never timed.
Page& page() {
    if (!g_settingsBenchPage) g_settingsBenchPage = std::make_unique<Page>();
    return *g_settingsBenchPage;
}

void BM_RepresentAfterOneModelChange(benchmark::State& state) {
    Page& p = page();
    bool on = false;
    for (auto _ : state) {
        // Rounds store true, false, true and so on, so an edit never repeats the value of the
        // round before.
        on = !on;
        p.fixture.model().settings().editPreferences([on](dravik::AppPreferences& prefs) { prefs.mapsStoryWhenIdle = on; });
        QApplication::processEvents();  // the page's one re-presentation
        p.paint(*p.view);
    }
}
BENCHMARK(BM_RepresentAfterOneModelChange)->Unit(benchmark::kMicrosecond);

void BM_BuildPageAfresh(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        // The fresh page is destroyed at the end of the round with the timer running, while the
        // shared one stays on show.
        auto fresh = p.build();
        p.paint(*fresh);
    }
}
BENCHMARK(BM_BuildPageAfresh)->Unit(benchmark::kMicrosecond);

}  // namespace

// The two names must match the registered functions; the first is measured against the second.
int main(int argc, char** argv) {
    return dravik::bench::runScreensRatioBenchmarks(argc, argv, "BM_RepresentAfterOneModelChange", "BM_BuildPageAfresh",
                                                    "re-present General / build page afresh", 0.3,
                                                    [] { g_settingsBenchPage.reset(); });
}

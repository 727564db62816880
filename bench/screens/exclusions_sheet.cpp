// The exclusions sheet over the fixture model holding 1,000 folders, 1,000
// file types and 1,000 applications: removing one folder and presenting the
// sheet again (its rows kept by their path) against building the sheet
// afresh on its Folders pane. Target: at most 0.2 times building afresh.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "FixtureModel.h"
#include "ScreensRatioMain.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/OpenPanel.h"
#include "screens/settings/SettingsModelAdapter.h"
#include "screens/views/settings/ExclusionsSheet.h"

namespace {

struct Sheet {
    Sheet() {
        fixture.make();
        fixture.settle();
        fixture.model().settings().editPreferences([this](dravik::AppPreferences& p) {
            for (int i = 0; i < 1000; ++i) {
                p.excludedPaths.push_back(fixture.home.path("Projects/folder " + std::to_string(i)));
                p.excludedFileExtensions.push_back("ext" + std::to_string(i));
                p.excludedApplicationIDs.push_back("com.example.app" + std::to_string(i));
            }
        });
        port = std::make_shared<dravik::SettingsModelAdapter>(fixture.modelPointer());
        sheet = build();
    }

    std::unique_ptr<dravik::ExclusionsSheet> build() {
        auto s = std::make_unique<dravik::ExclusionsSheet>(
            port, dravik::ExclusionsSheet::Services{.alerts = std::make_shared<dravik::AlertPresenter>(nullptr),
                                                    .openPanel = dravik::OpenPanel::system(),
                                                    .done = {}});
        s->resize(dravik::ExclusionsSheet::kWidth, dravik::ExclusionsSheet::kHeight);
        s->show();
        QApplication::processEvents();
        return s;
    }

    dravik::test::FixtureModel fixture;
    std::shared_ptr<dravik::SettingsModelAdapter> port;
    std::unique_ptr<dravik::ExclusionsSheet> sheet;
};

// Made on first use; gone before the application is, as its widgets must be.
std::unique_ptr<Sheet> g_exclusionsBenchSheet;

Sheet& shared() {
    if (!g_exclusionsBenchSheet) g_exclusionsBenchSheet = std::make_unique<Sheet>();
    return *g_exclusionsBenchSheet;
}

void BM_RemoveOneFolderAndPresentAgain(benchmark::State& state) {
    Sheet& s = shared();
    dravik::TessikModel& model = s.fixture.model();
    for (auto _ : state) {
        const std::string folder = model.settings().preferences().excludedPaths.front();
        model.selection().removeExclusion(folder);
        QApplication::processEvents();  // the sheet's one re-presentation
        state.PauseTiming();
        model.selection().addExclusion(folder);  // back at the end, for the next round
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(s.sheet->entryCount());
}
BENCHMARK(BM_RemoveOneFolderAndPresentAgain)->Unit(benchmark::kMillisecond);

void BM_BuildSheetAfresh(benchmark::State& state) {
    Sheet& s = shared();
    for (auto _ : state) {
        auto fresh = s.build();
        benchmark::DoNotOptimize(fresh.get());
    }
}
BENCHMARK(BM_BuildSheetAfresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return dravik::bench::runScreensRatioBenchmarks(argc, argv, "BM_RemoveOneFolderAndPresentAgain",
                                                    "BM_BuildSheetAfresh",
                                                    "remove one folder and present / build afresh", 0.2,
                                                    [] { g_exclusionsBenchSheet.reset(); });
}

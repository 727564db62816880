// The Clean page's two costs the person feels. Presenting 100,000
// candidates (order, split, groups and their headers) should cost at most
// three times a plain stable sort of them by (safety, size); opening a
// group of 10,000 rows and painting its first screen at most twice a
// QListView over a QStringListModel of the same names.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>

#include <algorithm>
#include <random>

#include "../RatioReporter.h"
#include "design/views/DesignContext.h"
#include "screens/clean/CleanPagePresentation.h"
#include "screens/views/clean/CleanupRowsView.h"

namespace {

using namespace dravik;

// Both the ages of the candidates and the page's clock start from this fixed moment, so results do
// not shift with the day of the run.
const Date kNow = Date::since1970(1'800'000'000.0);

// The seed is fixed, so sizes, categories, ages and safety levels repeat from run to run; only the
// ids differ. The values come from one stream, so adding, removing or reordering a draw changes
// all that follow.
std::vector<ScanCandidate> makeCandidates(std::size_t count) {
    std::mt19937_64 random(46);
    std::vector<ScanCandidate> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        ScanCandidate& c = out[i];
        c.id = Uuid::random();
        c.category = kAllScanCategories[random() % kAllScanCategories.size()];
        c.displayName = "item-" + std::to_string(i);
        // The paths spread over 500 folders: 100,000 candidates give 200 in each, 10,000 give 20.
        c.path = "/home/ann/Library/Caches/app-" + std::to_string(i % 500) + "/item-" + std::to_string(i);
        c.redactedPath = c.path;
        c.size = static_cast<std::int64_t>(random() % 10'000'000'000ULL);
        c.itemCount = 1 + static_cast<std::int64_t>(random() % 100);
        // Ages are whole seconds below 400 days (34,560,000). The value becomes a double before
        // the minus sign, because negating the unsigned number would wrap round to a huge one.
        c.modifiedAt = kNow + -static_cast<double>(random() % (400 * 86'400));
        const auto roll = random() % 10;
        // Rolls 0 to 5 are safe, 6 to 8 review and 9 protected, so about 60, 30 and 10 percent.
        c.safety = roll < 6 ? SafetyLevel::safe : roll < 9 ? SafetyLevel::review : SafetyLevel::protected_;
        c.reason = "These cache files can be recreated by their apps when needed.";
    }
    return out;
}

// Built once, on the first call, and then shared, so the sort and the presentation work on the
// same candidates. In both benchmarks that first call falls outside the timed part.
const std::vector<ScanCandidate>& candidates() {
    static const std::vector<ScanCandidate> all = makeCandidates(100'000);
    return all;
}

void BM_StableSortBySafetyAndSize(benchmark::State& state) {
    for (auto _ : state) {
        // The sort works in place, so each pass needs a fresh unsorted copy. Making it and freeing
        // it both happen with the clock stopped, which leaves only the sort in the figure.
        state.PauseTiming();
        std::vector<ScanCandidate> copy = candidates();
        state.ResumeTiming();
        // Lower safety values come first, and within one level the larger size; candidates equal
        // in both keep their input order.
        std::stable_sort(copy.begin(), copy.end(), [](const ScanCandidate& a, const ScanCandidate& b) {
            if (a.safety != b.safety) return a.safety < b.safety;
            return a.size > b.size;
        });
        benchmark::DoNotOptimize(copy.data());
        state.PauseTiming();
        copy = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StableSortBySafetyAndSize)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PresentCleanPage(benchmark::State& state) {
    std::set<Uuid> selected;
    // Every third candidate is selected, indices 0, 3, 6 up to 99,999, which makes 33,334 ids.
    for (std::size_t i = 0; i < candidates().size(); i += 3) selected.insert(candidates()[i].id);
    for (auto _ : state) {
        state.PauseTiming();
        CleanPageInputs in;
        in.volume.name = "Macintosh HD";
        in.volume.isWritable = true;
        in.status = ScanStatus::ready;
        in.hasUsableResults = true;
        in.now = kNow;
        in.completedAt = kNow;
        in.displayCandidates = candidates();
        in.selectedIDs = selected;
        in.keptPaths = {"/home/ann/kept"};
        state.ResumeTiming();
        // The inputs were filled while the clock stood still and are moved in, so handing them
        // over adds no copy of the 100,000 candidates to the measured time.
        CleanPagePresentation p = present(std::move(in));
        benchmark::DoNotOptimize(p.sections.data());
        state.PauseTiming();
        p = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PresentCleanPage)->Unit(benchmark::kMillisecond)->Iterations(10);

constexpr int kRows = 10'000;
const QSize kScreen(900, 700);

void BM_OpenCleanupRows(benchmark::State& state) {
    // The refs built below are pointers into this vector. It is const, so it cannot reallocate
    // under them, and the shared pointer given to the view along with them keeps it alive.
    auto owner = std::make_shared<const std::vector<ScanCandidate>>(makeCandidates(kRows));
    CandidateRefs refs;
    for (const ScanCandidate& c : *owner) refs.push_back(&c);
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The area, the view and its content are made anew in each pass and destroyed at its end,
        // so the figure includes construction, layout, painting and teardown, as it does for the
        // list view.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(kScreen);
        auto* rows = new CleanupRowsView({});
        rows->setContent({owner, refs, {}, false, kNow, "/home/ann"});
        // The scroll area takes ownership of the rows here, which is why they are made with new
        // and not deleted.
        area.setWidget(rows);
        target.fill(Qt::transparent);
        area.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_OpenCleanupRows)->Unit(benchmark::kMillisecond);

void BM_OpenListView(benchmark::State& state) {
    QStringList names;
    // The loop keeps the temporary vector alive until it ends, and the names are copied out of it.
    // The list view thus gets item-0 to item-9999, the same names as the rows view.
    for (const ScanCandidate& c : makeCandidates(kRows)) names << QString::fromStdString(c.displayName);
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QStringListModel model(names);
        QListView view;
        view.resize(kScreen);
        view.setModel(&model);
        target.fill(Qt::transparent);
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_OpenListView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so this must come first. A platform
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names given here must match the registered benchmark functions, and the ratios can be
    // taken only after the run has filled the reporter.
    reporter.printRatio("BM_PresentCleanPage", "BM_StableSortBySafetyAndSize", "present / stable_sort", 3);
    reporter.printRatio("BM_OpenCleanupRows", "BM_OpenListView", "open rows / QListView", 2);
    benchmark::Shutdown();
    return 0;
}

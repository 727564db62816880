// The Maintain page's presentation over a 200,000-candidate scan with a
// 40-item pending proposal, against a loop summing the same candidates'
// sizes (target: at most 3 times as long); and the scheduled-cleanup
// sheet's list laid out over 10,000 items, against a QListView over a
// QStringListModel of the same paths (target: at most 2 times).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <cstdio>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "RecordingMaintainPort.h"
#include "maintain/MaintainPagePresentation.h"
#include "maintain/views/ScheduledCleanupSheet.h"

namespace {

using namespace dravik;

// Runs two pairs of benchmarks, each a piece of the Maintain page beside a simple baseline, and
// prints the ratio of each pair at the end. The presentation and the sum read one shared scan,
// while both list benchmarks take their rows from proposal. Scan, proposal and page inputs hang on
// this fixed time, so the pending proposal stays an hour ahead whenever the program runs.
const Date kNow = Date::since1970(1'800'000'000);

// Built once, by the first caller, and kept until exit, so references and pointers to it stay
// valid. presentPage calls it before its timed loop.
const ScanSnapshot& bigScan() {
    static const ScanSnapshot scan = [] {
        ScanSnapshot s;
        s.status = ScanStatus::ready;
        s.completedAt = kNow - 60;
        s.volumeID = "startup-id";
        const ScanCategory categories[] = {ScanCategory::caches, ScanCategory::logs, ScanCategory::installers,
                                           ScanCategory::largeFiles, ScanCategory::developer};
        s.candidates.reserve(200'000);
        for (int i = 0; i < 200'000; ++i) {
            ScanCandidate c;
            c.path = "/home/user/Library/Caches/app" + std::to_string(i);
            c.displayName = "app" + std::to_string(i);
            c.category = categories[i % 5];
            c.size = 1'000 + i;
            s.candidates.push_back(std::move(c));
        }
        return s;
    }();
    return scan;
}

// Steps through the scan five at a time, because bigScan gives each fifth candidate the caches
// category: item 2 is app10, and 10 % 5 is 0. With 10,000 items the last path is app49995, still
// within the scan.
MaintainProposal proposal(std::size_t count) {
    MaintainProposal p;
    p.id = Uuid::random();
    p.scheduledFor = kNow + 3600;
    for (std::size_t i = 0; i < count; ++i)
        p.items.push_back({"/home/user/Library/Caches/app" + std::to_string(i * 5), ScanCategory::caches,
                           static_cast<std::int64_t>(1'000 + i), {}, {}});
    return p;
}

void presentPage(benchmark::State& state) {
    MaintainPageInputs in;
    in.volume = {"startup-id", "Disk", true, true};
    in.maintain.enabled = true;
    in.maintain.pendingProposal = proposal(40);
    // Must be read after pendingProposal is set, since each proposal gets a random id.
    in.scheduledCleanupReviewID = in.maintain.pendingProposal->id;
    in.authorization = MaintainNotificationAuthorization::authorized;
    in.snapshot = &bigScan();
    in.now = kNow;
    in.home = "/home/user";
    for (auto _ : state) benchmark::DoNotOptimize(present(in));
}
BENCHMARK(presentPage)->Unit(benchmark::kMillisecond);

void sumSizes(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t total = 0;
        for (const auto& c : bigScan().candidates) total += c.size;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(sumSizes)->Unit(benchmark::kMillisecond);

void sheetLayout(benchmark::State& state) {
    auto model = std::make_shared<test::RecordingMaintainPort>();
    const auto big = proposal(10'000);
    ScheduledCleanupSheet sheet(model, big);
    sheet.resize(ScheduledCleanupSheet::kWidth, 600);
    for (auto _ : state) {
        // Emptying the list first makes each round load all 10,000 items again, as the new model
        // does in plainListLayout.
        sheet.setProposal(proposal(0));
        sheet.setProposal(big);
        // Qt may put layout off until the event loop runs, and none runs here, so it is forced
        // inside the timed round.
        sheet.list()->doItemsLayout();
    }
}
BENCHMARK(sheetLayout)->Unit(benchmark::kMillisecond);

void plainListLayout(benchmark::State& state) {
    QStringList paths;
    for (const auto& item : proposal(10'000).items) paths.push_back(QString::fromStdString(item.path));
    QListView view;
    // Lets the view measure one row and reuse its size, which keeps the baseline cheap.
    view.setUniformItemSizes(true);
    view.resize(ScheduledCleanupSheet::kWidth, 372);
    for (auto _ : state) {
        QStringListModel model;
        model.setStringList(paths);
        view.setModel(&model);
        view.doItemsLayout();
        // Detaches the model before it is destroyed at the end of the round.
        view.setModel(nullptr);
    }
}
BENCHMARK(plainListLayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios come after the run, once the reporter has been given the results, and the names must
    // match the registered functions.
    reporter.printRatio("presentPage", "sumSizes", "present / sum", 3);
    reporter.printRatio("sheetLayout", "plainListLayout", "sheet / plain list", 2);
    benchmark::Shutdown();
    return 0;
}

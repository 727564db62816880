// The review sheet while items move: the main-thread work of one progress
// report (read the model, derive the stage, present the header and the
// rows in sight, paint the sheet offscreen) on a plan of 10,000 items
// should cost at most twice the same report on a plan of 10 items.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <map>

#include "../RatioReporter.h"
#include "design/views/DesignContext.h"
#include "screens/cleanup/CleanupScreensPort.h"
#include "screens/views/cleanup/CleanupSheet.h"

namespace {

using namespace dravik;

// The model while a cleanup runs: executing, with a progress report.
class MovingModel final : public CleanupScreensPort {
public:
    const std::optional<CleanupPlan>& activePlan() const override { return m_none; }
    const std::optional<CleanupRecord>& latestCleanup() const override { return m_noRecord; }
    CleanupActivity cleanupActivity() const override { return CleanupActivity::executing; }
    const std::optional<TrashEmptyingResult>& trashEmptyingResult() const override { return m_noResult; }
    const std::optional<CleanupProgressState>& cleanupProgress() const override { return progress; }
    const StorageVolume& selectedVolume() const override { return volume; }
    const std::vector<CleanupRecord>& history() const override { return m_history; }
    const std::optional<FreeSpaceFloorReview>& floorReview() const override { return m_noFloor; }
    std::optional<CleanupPlan> presentedCleanupSheetPlan() const override { return std::nullopt; }
    bool isScanning() const override { return false; }
    bool maintainIsWorking() const override { return false; }
    bool canExecute(const CleanupPlan&) const override { return false; }
    bool isVolumeConnected(const CleanupRecord&) const override { return true; }
    // The actions do nothing, so only a change to the public progress field alters what the sheet
    // reads.
    void closeCleanupSheet() override {}
    void executeActivePlan(bool) override {}
    void cancelCleanup() override {}
    void restore(const CleanupRecord&) override {}
    void emptyTrash() override {}
    void deleteCleanupForGood(const CleanupRecord&) override {}
    void showCleanupHistory(std::optional<Uuid>) override {}
    // The callback is dropped, so a change of the model never reaches the sheet by itself. The
    // benchmark calls the sheet's render in each pass instead, which keeps the work to one refresh
    // per report.
    Observation observe(std::function<void()>) const override { return Observation(); }

    // Public so that the benchmark can change it in place between two renders. It starts with a
    // value, which the dereference in progressReport needs.
    std::optional<CleanupProgressState> progress = CleanupProgressState{};
    StorageVolume volume{"startup", "Macintosh HD", "/", 1'000'000'000'000, 250'000'000'000, true};

private:
    // The accessors above return references, so these empty values must live as long as the model;
    // a reference to a local empty optional would dangle once the call returned.
    std::optional<CleanupPlan> m_none;
    std::optional<CleanupRecord> m_noRecord;
    std::optional<TrashEmptyingResult> m_noResult;
    std::vector<CleanupRecord> m_history;
    std::optional<FreeSpaceFloorReview> m_noFloor;
};

// Names, paths and sizes depend on the index alone, so the first ten items of a long plan look
// like those of the short one. Sizes grow by 1,000 bytes per item: item 0 has 1,000,000 and item
// 9,999 has 10,999,000.
CleanupPlan planOf(std::size_t count) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    for (std::size_t i = 0; i < count; ++i) {
        CleanupPlanItem item;
        item.id = Uuid::random();
        item.displayName = "Cache " + std::to_string(i);
        item.path = "/home/ann/Library/Caches/app-" + std::to_string(i);
        item.expectedSize = 1'000'000 + static_cast<std::int64_t>(i) * 1'000;
        item.impact = "Rebuilt when needed.";
        plan.items.push_back(item);
    }
    return plan;
}

// Building the sheet, its plan and its first layout stays outside the loop, so the cost of
// creating 10,000 items does not count, only that of reporting progress on them.
void progressReport(benchmark::State& state, std::size_t items) {
    auto model = std::make_shared<MovingModel>();
    CleanupSheet sheet(model, std::make_shared<NoAgentProposals>(), planOf(items));
    sheet.resize(sheet.sizeHint());
    // No event loop runs here to deliver a pending layout request, so the layout is applied by
    // hand after the resize, before the first paint.
    sheet.layout()->activate();
    // Made after the resize, because it takes the sheet's final size. One image serves all passes,
    // so its allocation is not measured.
    QImage image(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    std::int64_t completed = 0;
    for (auto _ : state) {
        // The rows in sight change their state as the move goes on.
        CleanupProgressState& p = *model->progress;
        // The count cycles through 0 to 4, so it stays within the items of both plans and the
        // state keeps changing however many passes are run. The bytes only grow: in the eighth
        // pass, completed is 7, which gives 2 finished items and 7,000,000 bytes.
        p.completedPlanItems = completed % 5;
        p.movedBytes = completed * 1'000'000;
        ++completed;
        // The first step brings the sheet up to date with the changed progress, the second paints
        // it; in the other order the image would show the previous report.
        sheet.render();
        QPainter painter(&image);
        // The class name is spelled out because the sheet's own render, which takes no arguments,
        // hides the QWidget function that paints into a painter.
        sheet.QWidget::render(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_SheetProgress10(benchmark::State& state) { progressReport(state, 10); }
void BM_SheetProgress10000(benchmark::State& state) { progressReport(state, 10'000); }
BENCHMARK(BM_SheetProgress10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SheetProgress10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Lets the benchmark run without a display unless the caller has chosen a platform; it has no
    // effect once QApplication exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dravik::DesignContext::install();
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_SheetProgress10000", "BM_SheetProgress10", "progress report 10,000 / 10 items", 2);
    reporter.printRatio("BM_ReceiptsPage10000", "BM_ReceiptsPage10", "receipts page 10,000 / 10 receipts", 2);
    benchmark::Shutdown();
    return 0;
}

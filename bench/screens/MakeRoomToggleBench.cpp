// A toggle on a Make Room plan of 2,000 items as the page does it: the
// workspace's refresh, the rows kept by id (only changed ones repainted)
// and the layout pass, run from the posted events as the event loop runs
// them (each toggle's queue is drained, so none piles up across
// iterations). It should cost at most three times deriving the same plan's
// presentation alone, in one run; the run fails beyond.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include "ScreensRatioMain.h"
#include "MakeRoomBenchPort.h"
#include "screens/makeroom/MakeRoomWorkspace.h"
#include "screens/views/makeroom/MakeRoomView.h"

namespace {

using namespace dravik;

const Date kNow = Date::since1970(1'800'000'000.0);
constexpr int kItems = 2'000;
constexpr double kRatioBound = 3;

// A finished scan whose every item the 250 GB goal plans.
ScanSnapshot makeScan() {
    ScanSnapshot scan;
    scan.id = Uuid::random();
    scan.status = ScanStatus::ready;
    scan.completedAt = kNow;
    for (int i = 0; i < kItems; ++i) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.category = ScanCategory::caches;
        c.safety = SafetyLevel::safe;
        c.displayName = "cache " + std::to_string(i);
        c.path = "/home/ann/Library/Caches/app-" + std::to_string(i);
        c.redactedPath = c.path;
        c.size = 100'000'000 - i;
        c.modifiedAt = kNow - 90 * 86'400.0;
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(i) + 1};
        c.impact = "Apps rebuild it when needed.";
        scan.candidates.push_back(std::move(c));
    }
    return scan;
}

using TogglePort = bench::MakeRoomBenchPort;
std::shared_ptr<TogglePort> makePort() { return std::make_shared<TogglePort>(makeScan(), kNow, 250); }

// Takes the 100th item out of the plan and puts it back, in turn.
void toggleOnce(MakeRoomWorkspace& workspace, const TogglePort& port) { workspace.toggle(port.snapshot().candidates[100]); }

void BM_DerivePresentation(benchmark::State& state) {
    auto port = makePort();
    MakeRoomWorkspace workspace(port, nullptr, nullptr);
    workspace.refresh();
    for (auto _ : state) {
        toggleOnce(workspace, *port);
        const MakeRoomPresentation& p = workspace.refresh();
        benchmark::DoNotOptimize(p.sections.data());
    }
}
BENCHMARK(BM_DerivePresentation)->Unit(benchmark::kMillisecond);

void BM_ToggleOnThePage(benchmark::State& state) {
    auto port = makePort();
    MakeRoomView view(port, MakeRoomView::Services{});
    view.resize(1100, 900);
    view.show();
    QCoreApplication::processEvents();
    // Painting is not part of a toggle's cost: no update reaches the window.
    view.setUpdatesEnabled(false);
    for (auto _ : state) {
        toggleOnce(view.workspace(), *port);
        // What the event loop does next: the render the toggle scheduled,
        // then the layout and the deletions that render asked for.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(view.rowCount());
    }
}
BENCHMARK(BM_ToggleOnThePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return dravik::bench::runScreensRatioBenchmarks(argc, argv, "BM_ToggleOnThePage", "BM_DerivePresentation",
                                                    "page toggle / presentation", kRatioBound);
}

// The Make Room page's refresh after a change of the draft (a toggle, a
// goal, show more): the plan derived from one recommendation and the whole
// presentation built from it, over a scan of 10,000 candidates. It should
// cost at most three times the recommendation alone; the run fails beyond.
// The refresh after a new scan (which also copies the scan's candidates
// once) is printed beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "../RatioReporter.h"
#include "MakeRoomBenchPort.h"
#include "screens/makeroom/MakeRoomWorkspace.h"

namespace {

using namespace dravik;

const Date kNow = Date::since1970(1'800'000'000.0);
constexpr std::int64_t kGoalGigabytes = 50;
constexpr double kRatioBound = 3;

ScanSnapshot makeScan(int count) {
    std::mt19937_64 random(54);
    std::uniform_real_distribution<double> logSize(std::log(1e6), std::log(5e9));
    std::uniform_real_distribution<double> ageDays(1, 730);
    ScanSnapshot scan;
    scan.id = Uuid::random();
    scan.status = ScanStatus::ready;
    scan.completedAt = kNow;
    for (int i = 0; i < count; ++i) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.category = kAllScanCategories[static_cast<std::size_t>(i) % kAllScanCategories.size()];
        c.safety = i % 5 == 0 ? SafetyLevel::review : SafetyLevel::safe;
        c.displayName = "item " + std::to_string(i);
        c.path = "/home/ann/Library/Caches/app-" + std::to_string(i % 97) + "/item " + std::to_string(i);
        c.redactedPath = c.path;
        c.size = static_cast<std::int64_t>(std::exp(logSize(random)));
        c.modifiedAt = kNow - ageDays(random) * 86'400;
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(i) + 1};
        c.impact = "Apps rebuild it when needed.";
        scan.candidates.push_back(std::move(c));
    }
    return scan;
}

// The model as the page reads it, with some items taken out of the plan.
std::shared_ptr<bench::MakeRoomBenchPort> makePort() {
    auto port = std::make_shared<bench::MakeRoomBenchPort>(makeScan(10'000), kNow, kGoalGigabytes);
    const ScanSnapshot& scan = port->snapshot();
    for (std::size_t i = 0; i < scan.candidates.size(); i += 50) port->makeRoomDraft().omitCandidate(scan.candidates[i]);
    return port;
}

std::shared_ptr<bench::MakeRoomBenchPort>& port() {
    static std::shared_ptr<bench::MakeRoomBenchPort> shared = makePort();
    return shared;
}

void BM_Recommend(benchmark::State& state) {
    for (auto _ : state) {
        MakeRoomRecommendation r = port()->makeRoomRecommendation();
        benchmark::DoNotOptimize(r.safeCandidateIDs.data());
    }
}
BENCHMARK(BM_Recommend)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterAChange(benchmark::State& state) {
    MakeRoomWorkspace workspace(port(), nullptr, nullptr);
    MakeRoomDraft& draft = port()->makeRoomDraft();
    for (auto _ : state) {
        draft.setVisibleReviewLimit(draft.visibleReviewLimit().value());  // a draft change: the page is stale
        const MakeRoomPresentation& p = workspace.refresh();
        benchmark::DoNotOptimize(p.sections.data());
    }
}
BENCHMARK(BM_RefreshAfterAChange)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterANewScan(benchmark::State& state) {
    MakeRoomWorkspace workspace(port(), nullptr, nullptr);
    for (auto _ : state) {
        port()->publishScan();
        const MakeRoomPresentation& p = workspace.refresh();
        benchmark::DoNotOptimize(p.sections.data());
    }
}
BENCHMARK(BM_RefreshAfterANewScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_RefreshAfterAChange", "BM_Recommend", "refresh / recommend", kRatioBound);
    const double scanRatio = reporter.ratio("BM_RefreshAfterANewScan", "BM_Recommend");
    std::printf("refresh after a new scan / recommend = %.2f (no target)\n", scanRatio);
    const double ratio = reporter.ratio("BM_RefreshAfterAChange", "BM_Recommend");
    benchmark::Shutdown();
    return ratio > kRatioBound ? 1 : 0;
}

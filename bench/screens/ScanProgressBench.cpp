// The scan progress card is presented again for every report of a running
// scan. For a report with 10,000 findings so far, presenting the card (row
// states, findings counted and summed per category, texts) should cost at
// most three times seven std::count_if passes over the same list: the rows
// read the findings in place and never copy them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "../RatioReporter.h"
#include "screens/clean/ScanProgressPresentation.h"

namespace {

using namespace dravik;

ScanProgressState report(std::size_t findings) {
    std::mt19937_64 random(47);
    ScanProgressState progress;
    progress.category = ScanCategory::largeFiles;
    progress.completedCategories = 5;
    progress.totalCategories = 7;
    progress.candidates.resize(findings);
    for (std::size_t i = 0; i < findings; ++i) {
        ScanCandidate& c = progress.candidates[i];
        c.id = Uuid::random();
        c.category = kAllScanCategories[random() % kAllScanCategories.size()];
        c.displayName = "item-" + std::to_string(i);
        c.path = "/home/ann/Library/Caches/item-" + std::to_string(i);
        c.size = static_cast<std::int64_t>(random() % 10'000'000'000ULL);
    }
    return progress;
}

const ScanProgressState& tenThousand() {
    static const ScanProgressState progress = report(10'000);
    return progress;
}

void BM_SevenCountIfPasses(benchmark::State& state) {
    const ScanProgressState& progress = tenThousand();
    for (auto _ : state) {
        std::int64_t total = 0;
        for (ScanCategory category : kAllScanCategories)
            total += std::count_if(progress.candidates.begin(), progress.candidates.end(),
                                   [category](const ScanCandidate& c) { return c.category == category; });
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SevenCountIfPasses)->Unit(benchmark::kMicrosecond);

void BM_PresentScanProgress(benchmark::State& state) {
    const ScanProgressState& progress = tenThousand();
    const std::set<ScanCategory> excluded{ScanCategory::trash};
    for (auto _ : state) {
        ScanProgressPresentation p = presentScanProgress(&progress, true, excluded);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PresentScanProgress)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_PresentScanProgress", "BM_SevenCountIfPasses", "present / seven count_if", 3);
    benchmark::Shutdown();
    return 0;
}

// The Disk Runway forecast as the model computes it on every read: 90 daily
// capacity samples followed by one reading per Story checkpoint (10,000),
// against a std::stable_sort by date of the same 10,090 readings. Both run
// in one process; the ratio is printed at the end (target: <= 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "storage/DiskRunway.h"

namespace {

using dravik::CapacitySample;
using dravik::Date;

constexpr int kDays = 90;
constexpr int kStoryReadings = 10'000;
constexpr std::int64_t kTotal = 1'000'000'000'000;

// Oldest first within each part, as the store and the Story keep them; the
// Story's checkpoints are spread over the same 90 days.
std::vector<CapacitySample> modelReadings() {
    const std::string volume = "3f1c9a52-7e44-4d1b-9a0e-5b7c2d8e6f10";  // a file-system UUID
    const Date start = Date::since1970(1'800'000'000);
    std::vector<CapacitySample> readings;
    readings.reserve(kDays + kStoryReadings);
    for (int d = 0; d < kDays; ++d) {
        const std::int64_t used = 400'000'000'000 + d * 1'500'000'000LL + (d % 7) * 200'000'000LL;
        readings.push_back({start + d * 86'400.0, volume, kTotal, kTotal - used});
    }
    const double spacing = kDays * 86'400.0 / kStoryReadings;
    for (int i = 0; i < kStoryReadings; ++i) {
        const std::int64_t used = 400'000'000'000 + static_cast<std::int64_t>(i * spacing / 86'400.0 * 1.5e9);
        readings.push_back({start + i * spacing + 17, volume, kTotal, kTotal - used});
    }
    return readings;
}

const std::vector<CapacitySample>& readings() {
    static const std::vector<CapacitySample> r = modelReadings();
    return r;
}

void BM_Forecast(benchmark::State& state) {
    const auto& input = readings();
    const Date now = input[kDays - 1].capturedAt + 3600;
    for (auto _ : state) {
        auto runway = dravik::DiskRunway::forecast(input, now);
        benchmark::DoNotOptimize(runway);
    }
    state.counters["readings"] = static_cast<double>(input.size());
}
BENCHMARK(BM_Forecast)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_StableSortByDate(benchmark::State& state) {
    const auto& input = readings();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CapacitySample> copy = input;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(),
                         [](const CapacitySample& a, const CapacitySample& b) { return a.capturedAt < b.capturedAt; });
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = {};  // freeing the copy is not the sort's cost
        state.ResumeTiming();
    }
    state.counters["readings"] = static_cast<double>(input.size());
}
BENCHMARK(BM_StableSortByDate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Forecast", "BM_StableSortByDate", "forecast / stable_sort of the same 10,090 readings",
                        3.0);
    return 0;
}

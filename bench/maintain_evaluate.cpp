// Maintain Mode's evaluation of a routine check over 100,000 candidates
// (caches, logs and installers, most of them Safe), in automatic mode,
// against a std::stable_sort by (date, size) of the same candidates. Both
// run in one process; the ratio is printed at the end (target: <= 2). The
// time of a stable sort of pointers to the candidates is shown beside them
// for a sense of the floor; evaluate also allocates and copies its result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "maintain/MaintainModePolicy.h"

namespace {

using dravik::Date;
using dravik::ScanCandidate;
using dravik::ScanCategory;

constexpr int kCandidates = 100'000;
const Date kNow = Date::since1970(1'800'000'000);

dravik::ScanSnapshot makeSnapshot() {
    std::mt19937_64 random(28);
    std::uniform_real_distribution<double> age(0, 730 * 86'400.0);
    std::uniform_int_distribution<std::int64_t> size(1'000, 500'000'000);
    std::uniform_int_distribution<int> percent(0, 99);
    dravik::ScanSnapshot snapshot;
    snapshot.id = dravik::Uuid::random();
    snapshot.volumeID = "3f1c9a52-7e44-4d1b-9a0e-5b7c2d8e6f10";
    snapshot.candidates.reserve(kCandidates);
    for (int i = 0; i < kCandidates; ++i) {
        ScanCandidate c;
        c.id = dravik::Uuid::random();
        const int kind = percent(random);
        c.category = kind < 45 ? ScanCategory::caches : kind < 90 ? ScanCategory::logs : ScanCategory::installers;
        c.path = "/home/person/Library/Caches/com.example.application-" + std::to_string(i) + "/Cache.db";
        c.displayName = "Cache.db";
        c.size = size(random);
        if (percent(random) != 0) c.modifiedAt = kNow - std::floor(age(random));  // 1 in 100 undated
        c.safety = percent(random) < 90 ? dravik::SafetyLevel::safe : dravik::SafetyLevel::review;
        if (percent(random) < 98) c.fileSystemIdentity = dravik::FileSystemIdentity{66306, 1'000'000u + i};
        snapshot.candidates.push_back(std::move(c));
    }
    return snapshot;
}

const dravik::ScanSnapshot& snapshot() {
    static const dravik::ScanSnapshot s = makeSnapshot();
    return s;
}

bool byDateThenSize(const ScanCandidate& a, const ScanCandidate& b) {
    const Date da = a.modifiedAt.value_or(Date::distantPast());
    const Date db = b.modifiedAt.value_or(Date::distantPast());
    if (da != db) return da < db;
    return a.size > b.size;
}

void BM_Evaluate(benchmark::State& state) {
    dravik::MaintainModePreferences preferences;
    preferences.enabled = true;
    preferences.operation = dravik::MaintainModeOperation::automaticAfterNotice;
    preferences.automaticLimit = dravik::MaintainAutomaticLimit::twentyFiveGB;
    const dravik::ContinuousClockReading reading{"boot", 1'000'000'000};
    for (auto _ : state) {
        auto evaluation = dravik::MaintainModePolicy::evaluate(snapshot(), preferences, kNow, reading);
        benchmark::DoNotOptimize(evaluation);
    }
    state.counters["candidates"] = kCandidates;
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StableSortCandidates(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ScanCandidate> copy = snapshot().candidates;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(), byDateThenSize);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = {};  // freeing the copy is not the sort's cost
        state.ResumeTiming();
    }
    state.counters["candidates"] = kCandidates;
}
BENCHMARK(BM_StableSortCandidates)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StableSortCandidatePointers(benchmark::State& state) {
    std::vector<const ScanCandidate*> all;
    for (const auto& c : snapshot().candidates) all.push_back(&c);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<const ScanCandidate*> copy = all;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(), [](auto* a, auto* b) { return byDateThenSize(*a, *b); });
        benchmark::DoNotOptimize(copy);
    }
    state.counters["candidates"] = kCandidates;
}
BENCHMARK(BM_StableSortCandidatePointers)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    snapshot();  // made before any timing starts
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_Evaluate", "BM_StableSortCandidates",
                        "evaluate / stable_sort of the same 100,000 candidates", 2.0);
    return 0;
}

// The selection work the model does on the main thread for every progress
// report of a scan: resolving the selection of 100,000 candidates against
// a prior map of 100,000 choices, and testing them against 50 excluded
// folders. Each is set against the least work of its kind: hashing the same
// paths into a set, and splitting each path into its components once.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "RatioReporter.h"
#include "model/ScanExclusions.h"
#include "model/ScanSelectionPolicy.h"

namespace {

using namespace dravik;

// Times selection work over one shared list of candidates, next to simpler baselines over the same
// paths. main runs the registered benchmarks through a RatioReporter and then asks it for four
// ratios, two of them between benchmarks registered in bench/model_bench.cpp. Inputs are prepared
// before the timed loops, so a change to what stands inside a loop shifts the ratios.
constexpr int kCandidates = 100'000;
constexpr int kFolders = 50;

// Built on the first call and shared by the benchmarks here. Apart from the random ids and the
// clock, the values follow from the index: candidate 401 lies under app1, has category value 401 %
// 7 = 2 and is safe, since 401 % 3 is 2.
const std::vector<ScanCandidate>& candidates() {
    static const std::vector<ScanCandidate> list = [] {
        std::vector<ScanCandidate> out;
        out.reserve(kCandidates);
        for (int i = 0; i < kCandidates; ++i) {
            ScanCandidate c;
            c.id = Uuid::random();
            c.path = "/Users/person/Library/Caches/com.example.app" + std::to_string(i % 400) + "/data/blob" +
                     std::to_string(i) + ".bin";
            c.category = static_cast<ScanCategory>(i % 7);
            c.safety = i % 3 == 0 ? SafetyLevel::review : SafetyLevel::safe;
            c.modifiedAt = Date::now() - 40 * 86'400.0;
            // The second number differs for each candidate, so no two share an identity.
            c.fileSystemIdentity = FileSystemIdentity{42, static_cast<std::uint64_t>(i)};
            out.push_back(std::move(c));
        }
        return out;
    }();
    return list;
}

void BM_Resolve(benchmark::State& state) {
    const auto& list = candidates();
    ScanSelectionPolicy::PriorSelections prior;
    prior.reserve(list.size());
    // Even indexes were chosen before, odd ones were not.
    for (std::size_t i = 0; i < list.size(); ++i) prior.emplace(ScanSelectionKey::of(list[i]), i % 2 == 0);
    // The override for index 5 says true against a prior false; the one for index 7 repeats its
    // prior false.
    const ScanSelectionPolicy::Overrides overrides{{list[5].id, true}, {list[7].id, false}};
    // No candidate lies under this path, so the set is not empty but matches nothing.
    const std::set<std::string> kept{"/Users/person/kept"};
    const auto none = [](const ScanCandidate&) { return false; };
    // Read once, so that the iterations all judge ages against the same moment.
    const Date now = Date::now();
    for (auto _ : state) {
        auto selection = ScanSelectionPolicy::resolve(list, kept, none, overrides, prior, now);
        benchmark::DoNotOptimize(selection);
    }
}
BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ResolveBaselinePathSet(benchmark::State& state) {
    const auto& list = candidates();
    for (auto _ : state) {
        // Starts empty and without a reserve, so growing, copying the strings and freeing them all
        // count towards the baseline.
        std::unordered_set<std::string> paths;
        for (const ScanCandidate& c : list) paths.insert(c.path);
        benchmark::DoNotOptimize(paths);
    }
}
BENCHMARK(BM_ResolveBaselinePathSet)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ExcludedSinceScanTest(benchmark::State& state) {
    const auto& list = candidates();
    AppPreferences preferences;
    // The folders are app0, app7 and so on to app343, all below the 400 in use. Each holds 100,000
    // / 400 = 250 candidates, so 12,500 lie in excluded folders.
    for (int i = 0; i < kFolders; ++i)
        preferences.excludedPaths.push_back("/Users/person/Library/Caches/com.example.app" + std::to_string(i * 7) +
                                            "/data");
    for (auto _ : state) {
        // Made inside the loop, so preparing the 50 folders is timed along with the tests.
        const auto test = ScanExclusions::sinceScanTest(preferences);
        std::size_t excluded = 0;
        for (const ScanCandidate& c : list) excluded += test(c) ? 1 : 0;
        benchmark::DoNotOptimize(excluded);
    }
}
BENCHMARK(BM_ExcludedSinceScanTest)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ExcludedBaselineSplitPaths(benchmark::State& state) {
    const auto& list = candidates();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const ScanCandidate& c : list) {
            std::vector<std::string> components;
            std::size_t start = 0;
            const std::string& p = c.path;
            while (start < p.size()) {
                const std::size_t slash = p.find('/', start);
                const std::size_t end = slash == std::string::npos ? p.size() : slash;
                // Skips empty pieces: the leading slash gives end = start = 0 and adds nothing. A
                // candidate's path yields 7 components, from "Users" to the file name.
                if (end > start) components.emplace_back(p, start, end - start);
                // For the last piece end is the path's size, so start passes it and the loop ends.
                start = end + 1;
            }
            total += components.size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ExcludedBaselineSplitPaths)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names are plain strings that the compiler cannot check against the functions, so a
    // renamed benchmark has to be renamed here too. The ratios come after the run because the
    // reporter gets its figures from it.
    reporter.printRatio("BM_Resolve", "BM_ResolveBaselinePathSet",
                        "resolve / unordered_set of the same 100,000 paths", 3.0);
    reporter.printRatio("BM_ExcludedSinceScanTest", "BM_ExcludedBaselineSplitPaths",
                        "excludedSinceScanTest / splitting 100,000 paths once (50 folders)", 3.0);
    reporter.printRatio("BM_RemainingAfterReceipt", "BM_RemainingBaselineSortPaths",
                        "Remaining after 10,000 moved items / sorting 100,000 paths", 2.0);
    reporter.printRatio("BM_RetiringItemsMovedAgain", "BM_RetiringBaselineCopyList",
                        "Retiring over 5,000 receipts of 20 rows / copying the list", 3.0);
    return 0;
}

// The Story analysis as the model and the agent server use it, in one run:
// - building the analysis of 10,000 checkpoints and asking its capacity
//   points, capacity comparison, the map step ending in the distant future
//   and the folder comparison since a date, against a std::stable_sort of
//   the same checkpoints by (date, id) (target: <= 3);
// - the folder difference of two 50,000-folder trees at the agent's minimum
//   of 100,000,000 bytes, against decoding one of those trees from its
//   compact JSON, as the folder archive stores it (target: <= 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "StoryCheckpointFixture.h"
#include "core/json/JsonCoding.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageStoryAnalysis.h"

namespace {

using dravik::Date;
using dravik::StorageFolderSize;
using dravik::StorageStoryAnalysis;
using dravik::StorageStoryCheckpoint;
using Source = dravik::StorageStorySource;

using namespace dravik::bench::story;

const std::vector<StorageStoryCheckpoint>& checkpoints() {
    static const std::vector<StorageStoryCheckpoint> c = storyCheckpoints();
    return c;
}

void BM_AnalysisAndItsAnswers(benchmark::State& state) {
    const auto& input = checkpoints();
    const Date since = kStart + 60 * 86'400.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<StorageStoryCheckpoint> copy = input;
        state.ResumeTiming();
        {
            StorageStoryAnalysis analysis(std::move(copy));
            benchmark::DoNotOptimize(analysis.currentCapacityPoints().size());
            benchmark::DoNotOptimize(analysis.capacityComparison());
            benchmark::DoNotOptimize(analysis.domainComparisonEndingAt(Date::distantFuture()));
            benchmark::DoNotOptimize(analysis.folderComparisonSince(since));
            state.PauseTiming();  // freeing the list is not the analysis's cost
        }
        state.ResumeTiming();
    }
    state.counters["checkpoints"] = static_cast<double>(input.size());
}
BENCHMARK(BM_AnalysisAndItsAnswers)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_StableSortByDateAndID(benchmark::State& state) {
    const auto& input = checkpoints();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<StorageStoryCheckpoint> copy = input;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end(), [](const StorageStoryCheckpoint& a, const StorageStoryCheckpoint& b) {
            if (a.capturedAt != b.capturedAt) return a.capturedAt < b.capturedAt;
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = {};
        state.ResumeTiming();
    }
    state.counters["checkpoints"] = static_cast<double>(input.size());
}
BENCHMARK(BM_StableSortByDateAndID)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A home of 20 x 10 x 10 folders holding 24 large folders each (50,221
// folders), and the same home a while later: a tenth of the large folders
// grew or shrank by 100 MB to 2 GB, which changes most folders above them.
struct Trees {
    StorageFolderSize older;
    StorageFolderSize newer;
    std::string olderJson;
};

StorageFolderSize makeFolder(const std::string& parent, const std::string& name) {
    const std::string path = parent == "/" ? "/" + name : parent + "/" + name;
    return StorageFolderSize{"usage://" + path, name, path, 0, {}};
}

std::int64_t sumUp(StorageFolderSize& folder) {
    if (folder.children.empty()) return folder.bytes;
    std::int64_t sum = folder.bytes;
    for (auto& child : folder.children) sum += sumUp(child);
    folder.bytes = sum;
    return sum;
}

Trees makeTrees() {
    std::mt19937_64 random(7);
    StorageFolderSize older = makeFolder("/", "Users");
    for (int a = 0; a < 20; ++a) {
        older.children.push_back(makeFolder(older.path, "account" + std::to_string(a)));
        auto& account = older.children.back();
        for (int b = 0; b < 10; ++b) {
            account.children.push_back(makeFolder(account.path, "Projects" + std::to_string(b)));
            auto& projects = account.children.back();
            for (int c = 0; c < 10; ++c) {
                projects.children.push_back(makeFolder(projects.path, "project-" + std::to_string(c)));
                auto& project = projects.children.back();
                for (int d = 0; d < 24; ++d) {
                    project.children.push_back(makeFolder(project.path, "target-" + std::to_string(d)));
                    project.children.back().bytes = 100'000'000 + static_cast<std::int64_t>(random() % 4'900'000'000);
                }
                project.bytes = 20'000'000;  // its own files
            }
        }
    }
    StorageFolderSize newer = older;
    for (auto& account : newer.children)
        for (auto& projects : account.children)
            for (auto& project : projects.children)
                for (auto& target : project.children)
                    if (random() % 10 == 0) {
                        const auto step = 100'000'000 + static_cast<std::int64_t>(random() % 1'900'000'000);
                        target.bytes += random() % 2 == 0 ? step : -std::min(step, target.bytes);
                    }
    sumUp(older);
    sumUp(newer);
    std::string json = dravik::json::encodeCompact(older);
    return {std::move(older), std::move(newer), std::move(json)};
}

const Trees& trees() {
    static const Trees t = makeTrees();
    return t;
}

void BM_FolderDifference(benchmark::State& state) {
    const auto& t = trees();
    std::size_t changes = 0;
    for (auto _ : state) {
        auto result = dravik::StorageFolderChange::between(t.older, t.newer, 100'000'000);
        changes = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_FolderDifference)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DecodeFolderTree(benchmark::State& state) {
    const auto& t = trees();
    for (auto _ : state) {
        auto tree = dravik::json::decodeText<StorageFolderSize>(t.olderJson);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();  // freeing the tree is not the decoder's cost
        tree = {};
        state.ResumeTiming();
    }
    state.counters["json_bytes"] = static_cast<double>(t.olderJson.size());
}
BENCHMARK(BM_DecodeFolderTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_AnalysisAndItsAnswers", "BM_StableSortByDateAndID",
                        "analysis and its answers / stable_sort of the same 10,000 checkpoints", 3.0);
    reporter.printRatio("BM_FolderDifference", "BM_DecodeFolderTree",
                        "between two 50,000-folder trees / decoding one from compact JSON", 1.0);
    return 0;
}

// The Make Room planner over synthetic scans of 5,000 and 50,000 Safe items
// (and a tenth as many Review items), once with a goal the search reaches and
// once with one beyond every item, where all items below one unit are topped
// up by the greedy fill. The model plans on every read, so the time must grow
// linearly with the items: the run fails when the 50,000-item case takes more
// than 15 times the 5,000-item case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include "model/MakeRoomPolicy.h"

namespace {

using namespace dravik;

constexpr std::int64_t GB = 1'000'000'000;
constexpr double kDay = 86'400;
constexpr double kRatioBound = 15;
const Date kNow = Date::since1970(1'800'000'000.0);

Uuid uuidNumber(std::uint64_t n) {
    Uuid::Bytes bytes{};
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(15 - i)] = static_cast<std::uint8_t>(n >> (8 * i));
    bytes[6] = 0x40;
    return Uuid(bytes);
}

// Sizes log-uniform from 1 MB to 5 GB; ages from a day to two years.
ScanSnapshot syntheticScan(int safeItems) {
    std::mt19937_64 random(static_cast<std::uint64_t>(safeItems));
    std::uniform_real_distribution<double> logSize(std::log(1e6), std::log(5e9));
    std::uniform_real_distribution<double> ageDays(1, 730);
    constexpr std::array reviewCategories{ScanCategory::caches,    ScanCategory::logs,       ScanCategory::installers,
                                          ScanCategory::leftovers, ScanCategory::largeFiles, ScanCategory::developer};
    ScanSnapshot snapshot;
    snapshot.id = uuidNumber(0);
    snapshot.status = ScanStatus::ready;
    snapshot.completedAt = kNow;
    const int reviewItems = safeItems / 10;
    for (int i = 0; i < safeItems + reviewItems; ++i) {
        ScanCandidate c;
        c.id = uuidNumber(static_cast<std::uint64_t>(i) + 1);
        const bool review = i >= safeItems;
        c.safety = review ? SafetyLevel::review : SafetyLevel::safe;
        c.category =
            review ? reviewCategories[static_cast<std::size_t>(i) % reviewCategories.size()] : ScanCategory::caches;
        c.path = "/home/person/Library/Caches/com.example.app" + std::to_string(i % 97) + "/item " + std::to_string(i);
        c.size = static_cast<std::int64_t>(std::exp(logSize(random)));
        c.modifiedAt = kNow - ageDays(random) * kDay;
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(i) + 1};
        snapshot.candidates.push_back(std::move(c));
    }
    return snapshot;
}

const ScanSnapshot& scanOf(int safeItems) {
    static std::map<int, ScanSnapshot> scans;
    auto it = scans.find(safeItems);
    if (it == scans.end()) it = scans.emplace(safeItems, syntheticScan(safeItems)).first;
    return it->second;
}

std::int64_t safeBytes(const ScanSnapshot& snapshot) {
    std::int64_t total = 0;
    for (const ScanCandidate& c : snapshot.candidates)
        if (c.safety == SafetyLevel::safe) total += c.size;
    return total;
}

void runRecommend(benchmark::State& state, std::int64_t goal) {
    const ScanSnapshot& snapshot = scanOf(static_cast<int>(state.range(0)));
    const std::set<Uuid> none;
    const std::set<std::string> noPaths;
    std::size_t planned = 0;
    for (auto _ : state) {
        const MakeRoomRecommendation r = MakeRoomPolicy::recommend(snapshot, goal, none, none, none, noPaths, kNow);
        planned = r.safeCandidateIDs.size();
        benchmark::DoNotOptimize(planned);
    }
    state.counters["planned"] = static_cast<double>(planned);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RecommendReachable(benchmark::State& state) { runRecommend(state, 50 * GB); }
// Each case runs five times; the ratio compares the fastest runs, which a
// busy machine disturbs least.
BENCHMARK(BM_RecommendReachable)->Arg(5'000)->Arg(50'000)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_RecommendOutOfReach(benchmark::State& state) {
    runRecommend(state, safeBytes(scanOf(static_cast<int>(state.range(0)))) + 1 * GB);
}
BENCHMARK(BM_RecommendOutOfReach)->Arg(5'000)->Arg(50'000)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps the fastest real time per iteration of each benchmark over its
// repetitions, by name without the repetition suffix.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto [it, added] =
                seconds.emplace(run.run_name.function_name + "/" + run.run_name.args, perIteration);
            if (!added) it->second = std::min(it->second, perIteration);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool withinBound = true;
    for (const char* name : {"BM_RecommendReachable", "BM_RecommendOutOfReach"}) {
        const std::string base = name;
        const auto small = reporter.seconds.find(base + "/5000");
        const auto large = reporter.seconds.find(base + "/50000");
        if (small == reporter.seconds.end() || large == reporter.seconds.end() || small->second <= 0) continue;
        const double ratio = large->second / small->second;
        const bool ok = ratio <= kRatioBound;
        withinBound = withinBound && ok;
        std::printf("%s: 50,000 items take %.2fx the time of 5,000 (bound %.0fx): %s\n", name, ratio, kRatioBound,
                    ok ? "ok" : "TOO SLOW");
    }
    return withinBound ? 0 : 1;
}

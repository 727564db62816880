// What a person waits on when a cleanup finishes: pruning the results by the
// receipt (10,000 moved items against 100,000 candidates, against sorting
// the 100,000 paths) and retiring rows of older receipts (5,000 receipts of
// 20 rows, against copying the list). The baselines are named so that a
// filter on "Remaining|Retiring" keeps them; the ratios are printed by the
// driver's main (model_selection_bench.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "model/Receipts.h"

namespace {

using namespace dravik;

constexpr int kCandidates = 100'000;
constexpr int kMoved = 10'000;
constexpr int kReceipts = 5'000;
constexpr int kRows = 20;

// Paths four folders deep under a home, in scan order.
std::vector<ScanCandidate> candidates() {
    std::vector<ScanCandidate> out;
    out.reserve(kCandidates);
    for (int i = 0; i < kCandidates; ++i) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = "/home/person/Library/Caches/com.example.app" + std::to_string(i % 211) + "/folder" +
                 std::to_string(i % 17) + "/item " + std::to_string(i);
        out.push_back(std::move(c));
    }
    return out;
}

// Every tenth candidate moved; some of them folders whose insides are candidates too.
CleanupRecord receiptOf(const std::vector<ScanCandidate>& all) {
    CleanupRecord r;
    r.id = Uuid::random();
    for (int i = 0; i < kMoved; ++i) {
        RecoveryItem row;
        row.id = Uuid::random();
        const std::string& path = all[static_cast<std::size_t>(i) * (kCandidates / kMoved)].path;
        row.originalPath = i % 50 == 0 ? path.substr(0, path.rfind('/')) : path;
        r.recoveryItems.push_back(std::move(row));
    }
    return r;
}

void BM_RemainingAfterReceipt(benchmark::State& state) {
    const auto all = candidates();
    const CleanupRecord receipt = receiptOf(all);
    for (auto _ : state) {
        // The list is the caller's to give away: its copy is not the pruning's cost.
        state.PauseTiming();
        std::vector<ScanCandidate> list = all;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Receipts::candidates(std::move(list), receipt));
    }
}
BENCHMARK(BM_RemainingAfterReceipt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RemainingBaselineSortPaths(benchmark::State& state) {
    std::vector<std::string> paths;
    for (const ScanCandidate& c : candidates()) paths.push_back(c.path);
    for (auto _ : state) {
        std::vector<std::string> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_RemainingBaselineSortPaths)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::vector<CleanupRecord> receipts() {
    std::vector<CleanupRecord> out;
    std::uint64_t fileID = 1;
    for (int i = 0; i < kReceipts; ++i) {
        CleanupRecord r;
        r.id = Uuid::random();
        r.volumeID = "volume";
        r.recoveryState = RecoveryState::available;
        for (int k = 0; k < kRows; ++k) {
            RecoveryItem row;
            row.id = Uuid::random();
            row.displayName = "item " + std::to_string(fileID);
            row.originalPath = "/home/person/Downloads/" + row.displayName;
            row.recoveryPath = "/home/person/.local/share/Trash/files/" + row.displayName;
            row.fileSystemIdentity = FileSystemIdentity{1, fileID++};
            r.recoveryItems.push_back(std::move(row));
        }
        out.push_back(std::move(r));
    }
    return out;
}

// A new receipt that moved one file of every hundredth older receipt again.
CleanupRecord movedAgain(const std::vector<CleanupRecord>& list) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.volumeID = "volume";
    for (std::size_t i = 0; i < list.size(); i += 100) r.recoveryItems.push_back(list[i].recoveryItems.front());
    return r;
}

void BM_RetiringItemsMovedAgain(benchmark::State& state) {
    const auto list = receipts();
    const CleanupRecord by = movedAgain(list);
    for (auto _ : state) benchmark::DoNotOptimize(Receipts::retiringItemsMovedAgain(by, list));
}
BENCHMARK(BM_RetiringItemsMovedAgain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RetiringBaselineCopyList(benchmark::State& state) {
    const auto list = receipts();
    for (auto _ : state) {
        std::vector<CleanupRecord> copy = list;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_RetiringBaselineCopyList)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

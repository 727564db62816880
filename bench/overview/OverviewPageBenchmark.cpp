// The Overview page presented again after a change that touches neither the
// map nor the Story (a notice), with 10,000 Story checkpoints and nine
// areas of 500 owners each, against building that Story's analysis once;
// the "ratio" counter is the first over the second (the target: at most 0.1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "model/NoContainerDisks.h"
#include "storage/OverviewPort.h"
#include "storage/OverviewPagePresentation.h"

namespace {

using namespace dravik;

// Measures what it costs to present a page again when only a notice has changed, relative to one
// Story analysis. story() and inventory() generate fixed input, BenchModel serves it through the
// port that present() reads, and seconds() times a single call. BM_PresentAfterANotice fills the
// cache with one untimed presentation, times one analysis, then presents repeatedly with that same
// cache, so the cache must outlive the loop. The ratio comes from these own timings, not from the
// time the library reports.
constexpr std::int64_t kGB = 1'000'000'000;
const Date kStart = Date::since1970(1'800'000'000);

// Checkpoints come out oldest first, one hour apart, so 10,000 of them span about 416 days. Every
// tenth is a disk map (1,000 in all) and the rest are cleanup scans.
std::vector<StorageStoryCheckpoint> story() {
    std::vector<StorageStoryCheckpoint> checkpoints;
    checkpoints.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        const bool isMap = i % 10 == 0;
        StorageStoryCheckpoint::Fields fields;
        fields.id = (isMap ? "map:" : "scan:") + std::to_string(i);
        fields.capturedAt = kStart + i * 3'600.0;
        fields.volumeID = "VOL";
        fields.source = isMap ? StorageStorySource::diskMap : StorageStorySource::cleanupScan;
        // Free space falls by 1 MB per checkpoint, from 400 GB at the first to 390.001 GB at the
        // last.
        fields.storage = {1'000 * kGB, 400 * kGB - i * std::int64_t{1'000'000}};  // 64-bit: i * 10^6 overflows an int
        fields.domains = {{StorageDomain::documents, 550 * kGB + i}};
        // Only map checkpoints carry an access level, a scanner revision, mapped bytes and kinds;
        // scan checkpoints leave these fields as they were constructed.
        if (isMap) {
            fields.accessLevel = DiskMapAccessLevel::full;
            fields.scannerRevision = 13;
            fields.mappedBytes = 550 * kGB;
            fields.overviewKinds = std::map<std::string, std::int64_t>{{"applications", 40 * kGB + i}};
        }
        checkpoints.emplace_back(std::move(fields));
    }
    return checkpoints;
}

// The volume ID is the one the Story and the model use, and contentRevision is the same 1 that the
// benchmark sets as the map's snapshotRevision.
OverviewStorageInventorySnapshot inventory() {
    OverviewStorageInventorySnapshot snapshot;
    snapshot.volumeID = "VOL";
    snapshot.contentRevision = 1;
    snapshot.inventory.storage = {1'000 * kGB, 400 * kGB};
    std::int64_t area = 90 * kGB;
    for (const auto& [kind, name] : json::EnumTraits<OverviewStorageKind>::cases) {
        snapshot.inventory.items.push_back({kind, area, std::nullopt});
        auto& owners = snapshot.inventory.owners[kind];
        // Owner sizes fall by one byte at a time, so no two in an area tie. In the 90 GB area they
        // run from 90,000,500 down to 90,000,001, about 45 GB together, and each stays above the
        // 90,000,000 bytes of its one folder.
        for (int i = 0; i < 500; ++i)
            owners.push_back({std::string(name) + " owner " + std::to_string(i), area / 1'000 + 500 - i,
                              {{"folder", "/Users/ann/" + std::to_string(i), area / 1'000, false}}, false});
        // Areas shrink by 5 GB in the order of the enum's cases: 90 GB, 85 GB, 80 GB and so on.
        area -= 5 * kGB;
    }
    return snapshot;
}

// The model as the page reads it: the Story is analysed afresh on every
// read, as the central model does.
class BenchModel final : public OverviewPort {
public:
    StorageVolume selectedVolume() const override { return volume; }
    const ScanSnapshot& snapshot() const override { return scan; }
    bool hasUsableResults() const override { return true; }
    bool cleanupResultsNeedRefresh() const override { return false; }
    std::int64_t recommendedCleanupBytes() const override { return 3 * kGB; }
    std::vector<ScanCandidate> defaultSelection() const override { return scan.candidates; }
    DiskRunway diskRunway() const override { return {}; }
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override { return checkpoints; }
    StorageStoryAnalysis storageStoryAnalysis() const override { return StorageStoryAnalysis(checkpoints); }
    // Stays 1 whatever notice is set, which tells a reader that the Story is the same as before.
    std::uint64_t storyRevision() const override { return 1; }
    // There is no session to return a reference to, so a presentation that asked for one would end
    // the process.
    DiskMapSession& diskMapSession() const override { std::abort(); }
    void setSection(AppSection) override {}
    void setHistorySurface(HistorySurface) override {}
    std::optional<std::string> exploreFocusPath() const override { return std::nullopt; }
    void setExploreFocusPath(std::optional<std::string>) override {}
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t>) override {}
    void setNotice(std::optional<std::string> text) override { notice = std::move(text); }
    void recordStorageMap(const DiskMapInventorySnapshot&, const StorageSnapshot&) override {}
    // The callback is dropped: setNotice tells nobody, and the benchmark calls present() itself.
    Observation observeChanges(std::function<void()>) const override { return {}; }

    StorageVolume volume{.id = "VOL", .name = "Macintosh HD", .mountPath = "/", .total = 1'000 * kGB,
                         .available = 400 * kGB, .isStartup = true, .isInternal = true};
    ScanSnapshot scan;
    std::vector<StorageStoryCheckpoint> checkpoints = story();
    std::optional<std::string> notice;
};

// Wall time of one call in seconds, on a clock that never goes back. The result of f is discarded,
// so callers pass theirs to DoNotOptimize inside the lambda to keep the work from being optimized
// away.
double seconds(auto&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PresentAfterANotice(benchmark::State& state) {
    BenchModel model;
    NoContainerDisks engines;
    const OverviewStorageInventorySnapshot snapshot = inventory();
    OverviewMapState map;
    map.storage = snapshot.inventory.storage;
    // The map state holds a pointer to the local snapshot, so the snapshot must live as long as
    // the map is used.
    map.overviewSnapshot = &snapshot;
    map.snapshotRevision = 1;
    const StorageAreaContext context(std::string("/Users"));
    OverviewPageState page;
    page.selection = OverviewStorageKind::applications;
    OverviewInventoryCache cache;
    // The first presentation builds the inventory; the change that follows is a notice.
    benchmark::DoNotOptimize(present(model, map, engines, page, cache, context, 900, 900));

    const double analysis = seconds([&] { benchmark::DoNotOptimize(StorageStoryAnalysis(model.checkpoints)); });
    double presenting = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        model.setNotice("Opened Downloads in Explore.");
        // setNotice lies outside this timing, though the library's own time per iteration includes
        // it. The cache is passed again unchanged in revision; a new one here would make each pass
        // pay for the inventory.
        presenting += seconds([&] { benchmark::DoNotOptimize(present(model, map, engines, page, cache, context, 900, 900)); });
        ++iterations;
    }
    // Mean seconds per presentation over the seconds of one analysis. For example, 2 ms over 100
    // iterations is 20 µs, and against an analysis of 400 µs that gives 0.05.
    state.counters["ratio"] = presenting / static_cast<double>(iterations) / analysis;
}
BENCHMARK(BM_PresentAfterANotice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

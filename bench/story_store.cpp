// The Story store as the model uses it after each scan, in one run: recording
// one checkpoint into a file of 10,000 (read, decode, check, sort, prune,
// encode, atomic write), against parsing the same file's JSON and writing
// its bytes atomically (target: <= 5).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/Uuid.h"
#include "storage/StorageStoryStore.h"

namespace {

using dravik::Date;
using dravik::StorageStoryCheckpoint;
using Source = dravik::StorageStorySource;

constexpr int kCheckpoints = 10'000;
constexpr std::int64_t kTotal = 1'000'000'000'000;
const std::string kVolume = "3F1C9A52-7E44-4D1B-9A0E-5B7C2D8E6F10";
const Date kStart = Date::since1970(1'800'000'000);
const double kSpacing = 90 * 86'400.0 / kCheckpoints;

// Scans, maps whose trees are archived, and capacity readings, in turn.
StorageStoryCheckpoint checkpointAt(int i) {
    const Date at = kStart + i * kSpacing;
    const std::int64_t used = 400'000'000'000 + (static_cast<std::int64_t>(i) * 7'919'000'000) % 60'000'000'000;
    StorageStoryCheckpoint::Fields fields{.capturedAt = at, .volumeID = kVolume, .storage = {kTotal, kTotal - used}};
    switch (i % 4) {
        case 0:
            fields.id = StorageStoryCheckpoint::mapID(kVolume, 1'000'000 + i, 13, dravik::DiskMapAccessLevel::full, at);
            fields.source = Source::diskMap;
            fields.accessLevel = dravik::DiskMapAccessLevel::full;
            fields.scannerRevision = 13;
            fields.mappedBytes = used - used / 10;
            fields.domains = {{dravik::StorageDomain::documents, used / 2},
                              {dravik::StorageDomain::applications, used / 4},
                              {dravik::StorageDomain::unmapped, used / 4}};
            fields.overviewKinds =
                std::map<std::string, std::int64_t>{{"personalFiles", used / 2}, {"system", used / 2}};
            break;
        case 1:
            fields.id = StorageStoryCheckpoint::scanID(dravik::Uuid::random());
            fields.source = Source::cleanupScan;
            fields.scanStatus = dravik::ScanStatus::ready;
            fields.includedCategories = {dravik::kAllScanCategories.begin(), dravik::kAllScanCategories.end()};
            fields.reviewableBytes = 3'000'000'000;
            fields.safeBytes = 1'000'000'000;
            break;
        default:
            fields.id = StorageStoryCheckpoint::readingID(kVolume, at);
            fields.source = Source::capacityReading;
    }
    StorageStoryCheckpoint checkpoint(std::move(fields));
    if (checkpoint.source == Source::diskMap) checkpoint.foldersSaved = true;
    return checkpoint;
}

struct StoreFolder {
    dravik::test::TempTree temp;
    std::string bytes;

    StoreFolder() {
        std::vector<StorageStoryCheckpoint> list;
        for (int i = 0; i < kCheckpoints; ++i) list.push_back(checkpointAt(i));
        bytes = dravik::json::encodeTessik(list);
        temp.writeFile("storage-story-v1.json", bytes);
    }
};

void BM_RecordIntoTenThousand(benchmark::State& state) {
    StoreFolder folder;
    dravik::StorageStoryStore store(folder.temp.root(), kCheckpoints, 1'000);
    int next = kCheckpoints;
    for (auto _ : state) {
        // A scan checkpoint: the most common record, and never a repeat map.
        StorageStoryCheckpoint checkpoint = checkpointAt(next++ * 4 + 1);
        benchmark::DoNotOptimize(store.record(checkpoint).size());
    }
    state.counters["file_bytes"] = static_cast<double>(folder.bytes.size());
}
BENCHMARK(BM_RecordIntoTenThousand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseAndAtomicWrite(benchmark::State& state) {
    StoreFolder folder;
    const std::string path = folder.temp.path("storage-story-v1.json");
    for (auto _ : state) {
        benchmark::DoNotOptimize(dravik::json::parse(folder.bytes).size());
        dravik::AtomicFile::write(path, folder.bytes, 0600);
    }
    state.counters["file_bytes"] = static_cast<double>(folder.bytes.size());
}
BENCHMARK(BM_ParseAndAtomicWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_RecordIntoTenThousand", "BM_ParseAndAtomicWrite",
                        "record into 10,000 checkpoints / json::parse + AtomicFile::write of the same file", 5.0);
    return 0;
}

// The Story store as the model uses it after each scan, in one run: recording
// one checkpoint into a file of 10,000 (read, decode, check, sort, prune,
// encode, atomic write), against parsing the same file's JSON and writing
// its bytes atomically (target: <= 5).
#include <benchmark/benchmark.h>

#include <string>

#include "RatioReporter.h"
#include "StoryCheckpointFixture.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "storage/StorageStoryStore.h"

namespace {

using namespace dravik::bench::story;

struct StoreFolder {
    dravik::test::TempTree temp;
    std::string bytes;

    StoreFolder() {
        bytes = dravik::json::encodeTessik(storyCheckpoints());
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

// The storage map's files: a checkpoint save of a 100k-node map (re-read
// of the present file, encode, atomic write: it must stay far below the
// 20 s spacing of checkpoints), decoding a cache file of the same map, and
// how many folders a resume opens when the history names one branch of 50
// (counted, not timed).
//
//   bench_map_persistence [--benchmark_filter=...]
//   bench_map_persistence --write-cache FILE   writes the cache file the
//                                              decode benchmark reads
//                                              (for map_cache_vs_python.sh)
//   bench_map_persistence --decode-cache FILE  reads and decodes it once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "CountingDirectorySource.h"
#include "core/json/JsonStream.h"
#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapCheckpointWriter.h"
#include "diskmap/WholeDiskScanner.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"

namespace {

using namespace dravik;

// Builds one synthetic map in memory, once per process, and bases the save, encode and decode
// benchmarks on it, so that their figures refer to the same tree. Each save benchmark works in a
// temporary folder of its own, puts a file there before the timed loop and removes the folder at
// the end. The resume benchmark leaves that map aside: it scans a small real folder tree twice
// through a directory source that counts, with a scripted journal as the history. main either
// serves one of the two cache file modes and exits, or hands over to Google Benchmark.
constexpr int kBranches = 50;
// Shared out evenly: each branch gets 100,000 / 50 = 2,000 nodes, its own top folder included. The
// division is an integer one, so a total that kBranches does not divide would lose the remainder.
constexpr int kNodes = 100'000;

// Plan and result have to agree: each path in plan.branches is also a key of result.branchStates,
// and the benchmarks rely on that when they look states up with at(), which throws on a missing
// key.
struct Map {
    NativeDiskUsageScanner::ScanPlan plan;
    NativeDiskUsageScanner::ScanResult result;
    int nodes = 0;
};

// Counts the node itself plus its descendants, so a leaf gives 1. The recursion goes as deep as
// the tree.
int nodeCount(const DiskMapNode& node) {
    int count = 1;
    for (const auto& child : node.children) count += nodeCount(child);
    return count;
}

// Serves files as well as folders. The name is what follows the last slash: "/a/file-3.dat" gives
// "file-3.dat". Without a slash, npos + 1 wraps to 0 and the whole path becomes the name.
DiskMapNode folderNode(const std::string& path, std::int64_t size) {
    DiskMapNode n;
    n.id = "usage://" + path;
    n.name = path.substr(path.find_last_of('/') + 1);
    n.path = path;
    n.size = size;
    return n;
}

// A subtree of `count` nodes below `path`: up to 14 children per folder,
// four levels deep, sizes summing up.
DiskMapNode subtree(const std::string& path, int count, std::mt19937_64& random) {
    // The node itself is one of the `count`, and its size starts at 0, so that it ends as the
    // exact sum of its children.
    DiskMapNode node = folderNode(path, 0);
    int left = count - 1;
    int index = 0;
    while (left > 0) {
        // The share is taken from what is left, so siblings shrink: with count 2,000, left is
        // 1,999 and the first child gets 153 nodes, then 1,846 are left and the second gets 142.
        // Below 26 the share is 1, which makes a file. The lower bound of 1 also guarantees that
        // the loop ends.
        const int share = std::min(left, std::max(1, left / 13));
        DiskMapNode child = share > 1 ? subtree(path + "/Folder " + std::to_string(index) + " with a longer name",
                                                share, random)
                                      : folderNode(path + "/file-" + std::to_string(index) + ".dat",
                                                   static_cast<std::int64_t>(random() % 50'000'000));
        node.size += child.size;
        node.children.push_back(std::move(child));
        left -= share;
        ++index;
    }
    return node;
}

// Returns a reference to a static that is built on the first call. Callers fetch it before their
// timed loop, so the building does not enter the figures, and they must copy what they want to
// change.
const Map& hundredThousandNodeMap() {
    static const Map map = [] {
        Map m;
        // A fixed seed gives the same sizes in each run, which keeps results comparable between
        // runs.
        std::mt19937_64 random(11);
        m.plan.rootPath = "/";
        m.plan.maxDepth = 4;
        m.plan.planningWasComplete = true;
        std::vector<DiskMapNode> nodes;
        for (int b = 0; b < kBranches; ++b) {
            const std::string path = "/Users/me/Projects/branch-" + std::to_string(b);
            m.plan.branches.push_back(NativeDiskUsageScanner::Branch{"branch-" + std::to_string(b), path,
                                                                     std::string("Projects"),
                                                                     std::string("/Users/me/Projects"), 3});
            DiskMapBranchProgress progress;
            progress.node = subtree(path, kNodes / kBranches, random);
            progress.attemptFinished = true;
            progress.rootIdentity = DiskMapFolderIdentity{static_cast<std::uint64_t>(b + 100), 1'700'000'000'000'000'000};
            progress.vanishedReadCount = 0;
            // The node is copied here because the next line moves the whole progress into the map;
            // in the other order this would copy a moved-from tree.
            nodes.push_back(progress.node);
            m.result.branchStates.emplace(path, std::move(progress));
        }
        m.result.root = NativeDiskUsageScanner::makeRoot("Macintosh HD", "/", nodes);
        m.result.isComplete = m.result.isFinished = true;
        // Counted from the finished root rather than taken from kNodes, since the root comes on
        // top of the 50 × 2,000 branch nodes.
        m.nodes = nodeCount(m.result.root);
        return m;
    }();
    return map;
}

// Collects the branch trees by path and lets cachedBranches join them with the plan. The trees are
// copied, so the shared map stays as it is. The creation time is the current one, so two records
// of the same map are not identical.
DiskMapCacheRecord cacheRecordOf(const Map& map) {
    DiskMapCacheRecord record;
    record.volumeID = "BENCH-VOLUME";
    record.createdAt = Date::now();
    record.eventID = 1;
    record.accessLevel = DiskMapAccessLevel::full;
    record.scannerRevision = 13;
    std::map<std::string, DiskMapNode> nodes;
    for (const auto& [path, state] : map.result.branchStates) nodes.emplace(path, state.node);
    record.branches = NativeDiskUsageScanner::cachedBranches(map.plan, nodes);
    record.root = map.result.root;
    record.maxDepth = 4;
    return record;
}

std::string temporaryFolder() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal. The return copies it into a string before the array goes away.
    char name[] = "/tmp/dravik-bench-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    return name;
}

// The store's save of a built checkpoint: re-read of the present file (the
// previous checkpoint of the same scan), encode, atomic write.
void BM_CheckpointSave100kNodes(benchmark::State& state) {
    const Map& map = hundredThousandNodeMap();
    const std::string folder = temporaryFolder();
    DiskMapCheckpointRecord record;
    record.volumeID = "BENCH-VOLUME";
    record.createdAt = record.generationStartedAt = Date::now();
    record.accessLevel = DiskMapAccessLevel::full;
    record.scannerRevision = 13;
    record.maxDepth = 4;
    record.planningWasComplete = true;
    record.plannedBranches = map.plan.branches;
    for (const auto& b : map.plan.branches)
        record.branches.push_back(DiskMapCheckpointBranch{b, map.result.branchStates.at(b.path)});
    record.root = map.result.root;
    record.sequence = 1;
    DiskMapCheckpointStore::save(record, folder);  // a present file to re-read, as in a running scan
    for (auto _ : state) {
        // Gives each save a new sequence number: after the untimed save with 1, the five
        // iterations write 2 to 6.
        ++record.sequence;
        if (!DiskMapCheckpointStore::save(record, folder)) state.SkipWithError("not saved");
    }
    // The size has to be read before the folder is removed. It is reported in units of 1,000,000
    // bytes, so 12,500,000 bytes show as 12.5.
    const auto size = std::filesystem::file_size(DiskMapCheckpointStore::fileURL("BENCH-VOLUME", folder));
    state.counters["fileMB"] = static_cast<double>(size) / 1e6;
    state.counters["nodes"] = map.nodes;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CheckpointSave100kNodes)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a progress report costs in all: the writer builds the checkpoint
// from the scan's result (copying its trees), then saves it.
void BM_CheckpointWriterSave100kNodes(benchmark::State& state) {
    const Map& map = hundredThousandNodeMap();
    const std::string folder = temporaryFolder();
    DiskMapCheckpointWriter writer(
        DiskMapCheckpointWriter::Scan{"BENCH-VOLUME", map.plan, DiskMapAccessLevel::full, 1, Date::now(),
                                      std::nullopt, folder},
        Clock::system());
    // An untimed save first, so that the first timed one does not start from an empty folder.
    writer.save(map.result, false, true);
    for (auto _ : state) writer.save(map.result, false, true);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CheckpointWriterSave100kNodes)->Unit(benchmark::kMillisecond)->Iterations(5);

// A rescan's early checkpoints: the present file holds the last finished
// map of 100k nodes, the new one is half as large, so the old map rides
// along as its preview (read whole, written again).
void BM_CheckpointSaveCarryingPreview(benchmark::State& state) {
    const Map& map = hundredThousandNodeMap();
    NativeDiskUsageScanner::ScanResult half;
    std::vector<DiskMapNode> nodes;
    for (const auto& b : map.plan.branches)
        if (half.branchStates.size() < kBranches / 2) {
            half.branchStates.emplace(b.path, map.result.branchStates.at(b.path));
            nodes.push_back(map.result.branchStates.at(b.path).node);
        }
    half.root = NativeDiskUsageScanner::makeRoot("Macintosh HD", "/", nodes);
    const std::string folder = temporaryFolder();
    // Both writers derive their generation from this one value, the finished map's lying 3600
    // before the rescan's. Two separate clock readings would not keep that distance exact.
    const Date generation = Date::now();
    DiskMapCheckpointWriter finished(DiskMapCheckpointWriter::Scan{"BENCH-VOLUME", map.plan, DiskMapAccessLevel::full,
                                                                   1, generation - 3600, std::nullopt, folder},
                                     Clock::system());
    // Has to run before the rescan writer saves: this is the file with the whole map that the
    // first timed save finds. The later iterations find what the rescan itself wrote before.
    finished.save(map.result, true, true);
    DiskMapCheckpointWriter rescan(DiskMapCheckpointWriter::Scan{"BENCH-VOLUME", map.plan, DiskMapAccessLevel::full, 2,
                                                                 generation, std::nullopt, folder},
                                   Clock::system());
    for (auto _ : state) rescan.save(half, false, true);
    const auto size = std::filesystem::file_size(DiskMapCheckpointStore::fileURL("BENCH-VOLUME", folder));
    state.counters["fileMB"] = static_cast<double>(size) / 1e6;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CheckpointSaveCarryingPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CacheDecode100kNodes(benchmark::State& state) {
    // Encoded once, outside the loop, and kept in memory, so neither encoding nor disk access is
    // timed.
    const std::string text = json::encodeStreamed(cacheRecordOf(hundredThousandNodeMap()));
    // The decoded record is a temporary that dies within the iteration, so releasing its tree is
    // part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(json::decodeStreamed<DiskMapCacheRecord>(text));
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_CacheDecode100kNodes)->Unit(benchmark::kMillisecond);

void BM_CacheEncode100kNodes(benchmark::State& state) {
    // The record is built ahead of the loop, which leaves the encoding and the release of its text
    // as the measured work.
    const DiskMapCacheRecord record = cacheRecordOf(hundredThousandNodeMap());
    for (auto _ : state) benchmark::DoNotOptimize(json::encodeStreamed(record));
}
BENCHMARK(BM_CacheEncode100kNodes)->Unit(benchmark::kMillisecond);

// A history that names one folder of one branch changed.
class OneBranchJournal final : public ChangeJournal {
public:
    explicit OneBranchJournal(std::string changed) : m_changed(std::move(changed)) {}
    std::uint64_t currentEventID() const override { return 7; }
    // Ignores the starting event, the path and the number it is given and reports the same one
    // change each time. The end marker, a call without a path, follows only if the sink asked to
    // go on by returning true.
    bool replay(std::uint64_t, const std::string&, double, const Sink& sink) const override {
        if (sink(m_changed, 0)) sink(std::nullopt, kHistoryDone);
        return true;
    }

private:
    std::string m_changed;
};

// Pulls the stream to its end, since the folders are counted after the scan. Taking it by value
// means that it is also destroyed before the caller reads the counts.
void drain(DiskMapSnapshotStream stream) {
    while (stream.next()) {
    }
}

// Counted, not timed: folders opened below the volume by a first scan and
// by a resume whose history names one branch of 50.
void BM_ResumeOpensOnlyTheChangedBranch(benchmark::State& state) {
    const std::string root = temporaryFolder();
    // Holds what the first scan saves for the second. It lies outside the scanned root, so those
    // files do not become part of the scan.
    const std::string support = temporaryFolder();
    // Makes 50 branches with 4 subfolders each, so 50 + 200 = 250 folders lie below the root.
    for (int b = 0; b < kBranches; ++b)
        for (int f = 0; f < 4; ++f)
            std::filesystem::create_directories(root + "/branch-" + std::to_string(b) + "/f" + std::to_string(f));
    CountingDirectorySource source;
    DiskScanSystem system = DiskScanSystem::live();
    // A plain pointer to a local: source is declared before the system and the scanner and
    // therefore outlives them.
    system.directories = &source;
    const auto scanner = std::make_shared<const NativeDiskUsageScanner>(system);
    const OneBranchJournal journal(root + "/branch-17/f2");
    // Each scan gets a fresh environment with the same scanner, journal, cache folder and volume
    // identity. The fixed identity lets the second scan look for saved data under the name the
    // first one used.
    auto environment = [&] {
        DiskMapScanEnvironment env(scanner, journal);
        env.cacheDirectory = support;
        env.volumeIdentity = [](const std::string&) { return std::string("BENCH-RESUME"); };
        return env;
    };
    auto below = [&](const std::multiset<std::string>& taken) {
        // The set drops repeats, so a folder opened twice counts once. The slash after the root in
        // the prefix leaves out the root itself.
        const std::set<std::string> opened(taken.begin(), taken.end());
        return std::count_if(opened.begin(), opened.end(), [&](const auto& p) { return p.starts_with(root + "/"); });
    };
    for (auto _ : state) {
        drain(WholeDiskScanner::snapshots(root, 4, environment(), 0, std::nullopt, DiskScanPace::foreground()));
        // Taken between the two scans, so that each counter speaks of one scan only.
        state.counters["firstScanFolders"] = static_cast<double>(below(source.takeOpened()));
        drain(WholeDiskScanner::snapshots(root, 4, environment(), 0, std::nullopt, DiskScanPace::foreground()));
        state.counters["resumeFolders"] = static_cast<double>(below(source.takeOpened()));
    }
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(support);
}
// One iteration only: in a second one the support folder would already be filled, and the first
// scan would no longer start without saved data.
BENCHMARK(BM_ResumeOpensOnlyTheChangedBranch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Both file modes need exactly one argument after the flag and return before the benchmark
    // library starts. Other command lines go on to Initialize.
    if (argc == 3 && std::string(argv[1]) == "--write-cache") {
        dravik::AtomicFile::write(argv[2], dravik::json::encodeStreamed(cacheRecordOf(hundredThousandNodeMap())));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--decode-cache") {
        const auto text = dravik::AtomicFile::read(argv[2], std::size_t{1} << 30);
        if (!text) return 1;
        const auto record = dravik::json::decodeStreamed<dravik::DiskMapCacheRecord>(*text);
        // The exit status depends on the decoded root, so a map of size 0 ends with 1, just as an
        // unreadable file does.
        return record.root.size > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

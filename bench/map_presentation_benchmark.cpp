// The map worker's whole build of one presentation (restore the scanned
// hierarchy, complete it, lay it out, fill the rows of the visible columns)
// on a synthetic map of about 100,000 nodes with 10,000 candidates, focused
// three levels down; and 1,000 recorded moves applied to the completed map.
// Also the map worker's whole handling of one live partial result while a
// saved preview of that map is on show: merging the two, then the build.
// Targets: one build within 160 ms (a tenth of the scan's 1,600 ms progress
// period, so every live tick can be shown); the moves within one build; a
// live partial merged into the preview within 1.2 builds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "diskmap/DiskMapEdit.h"
#include "diskmap/DiskMapPresentationBuilding.h"
#include "diskmap/DiskMapTree.h"
#include "diskmap/DiskMapWorker.h"

namespace {

using namespace dravik;

// Folders per level below the root: 8 × 10 × 10 × 10 × 12 = 104,888 nodes.
constexpr int kFanOut[] = {8, 10, 10, 10, 12};
constexpr int kLevels = sizeof kFanOut / sizeof kFanOut[0];
constexpr std::size_t kCandidates = 10'000;
constexpr std::size_t kMoves = 1'000;

struct Fixture {
    DiskMapInventorySnapshot inventory;
    std::vector<ScanCandidate> candidates;
    std::vector<std::string> leafPaths;
    StorageSnapshot storage;
    StorageVolume volume;
    std::vector<ProtectedSpacePart> parts{{ProtectedSpaceArea::spotlight, 2'000'000'000},
                                          {ProtectedSpaceArea::systemData, 5'000'000'000}};
    std::vector<HeldFile> held;
    std::string selectedID = "usage:///folder 1/folder 1/folder 1";
    std::mt19937_64 random{42};

    DiskMapNode build(const std::string& path, int level) {
        DiskMapNode node;
        node.id = "usage://" + path;
        node.name = path.substr(path.find_last_of('/') + 1);
        node.path = path;
        if (level == kLevels) {
            node.size = static_cast<std::int64_t>(random() % 50'000'000) + 1;
            leafPaths.push_back(path);
            return node;
        }
        node.size = static_cast<std::int64_t>(random() % 1'000'000);  // the folder's own files
        for (int i = 0; i < kFanOut[level]; ++i) {
            node.children.push_back(build(path + "/folder " + std::to_string(i), level + 1));
            node.size += node.children.back().size;
        }
        std::stable_sort(node.children.begin(), node.children.end(), diskMapSiblingOrder);
        return node;
    }

    Fixture() {
        // The scanner's shape: the top folders with only their own bytes, and
        // their subfolders as branches listed flat under the root.
        DiskMapNode root;
        root.id = "usage://root";
        root.name = "Disk";
        root.path = "/";
        for (int i = 0; i < kFanOut[0]; ++i) {
            DiskMapNode top = build("/folder " + std::to_string(i), 1);
            DiskMapNode own = top;
            own.children.clear();
            own.size = 1'000'000;
            root.children.push_back(own);
            for (auto& branch : top.children) root.children.push_back(std::move(branch));
        }
        for (const auto& child : root.children) root.size += child.size;
        inventory.root = std::move(root);
        inventory.isFinished = true;
        inventory.isComplete = true;
        inventory.provenance = DiskMapSnapshotProvenance::validated;
        inventory.rootIsNormalized = false;

        // Used space a little below the scan, so the scan is scaled to fit.
        const std::int64_t used = inventory.root.size / 20 * 19;
        storage = {used + used / 2, used / 2};
        volume.name = "Disk";
        volume.mountPath = "/";
        held.push_back(HeldFile{1, 2, "/var/log/held.log", 200'000'000, {}});

        const ScanCategory categories[] = {ScanCategory::caches, ScanCategory::logs, ScanCategory::trash,
                                           ScanCategory::developer};
        const std::size_t stride = leafPaths.size() / kCandidates;
        for (std::size_t i = 0; i < kCandidates; ++i) {
            ScanCandidate c;
            c.path = leafPaths[i * stride];
            if (i % 100 == 0) c.path += "/";  // a few take the slow path
            c.redactedPath = "~" + c.path;
            c.displayName = c.path.substr(c.path.find_last_of('/') + 1);
            c.size = 1000;
            c.category = categories[i % 4];
            c.reason = "Rebuilt by the application when needed.";
            if (i % 50 == 0) c.safety = SafetyLevel::protected_;
            candidates.push_back(std::move(c));
        }
    }

    DiskMapPresentation present() const {
        return makePresentation(candidates, storage, &inventory, DiskMapAccessLevel::full, false, volume, parts, held,
                                selectedID);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_MakePresentation(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        DiskMapPresentation p = f.present();
        rows = p.candidatesByNodeID.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["leaves"] = static_cast<double>(f.leafPaths.size());
}
BENCHMARK(BM_MakePresentation)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The presentation alone, around a completed tree (a focus change).
void BM_MakePresentationOfCompletedTree(benchmark::State& state) {
    const Fixture& f = fixture();
    const DiskMapNode completed = *f.present().root;
    for (auto _ : state) {
        DiskMapNode root = completed;
        benchmark::DoNotOptimize(
            makePresentation(std::move(root), f.candidates, f.storage, DiskMapAccessLevel::full, f.selectedID));
    }
}
BENCHMARK(BM_MakePresentationOfCompletedTree)->Unit(benchmark::kMillisecond);

// 1,000 moves onto the completed map: items sent to the Trash, items
// removed, and files the map does not itemise. The tree copy the worker
// would not make is counted too.
void BM_ApplyingMoves(benchmark::State& state) {
    const Fixture& f = fixture();
    const DiskMapNode completed = *f.present().root;
    std::vector<DiskMapMove> moves;
    for (std::size_t i = 0; i < kMoves; ++i) {
        const std::string& leaf = f.leafPaths[(i * 97) % f.leafPaths.size()];
        switch (i % 3) {
            case 0: moves.push_back({leaf, "/folder 7/Trash/files/item " + std::to_string(i), 1000}); break;
            case 1: moves.push_back({leaf, std::nullopt, 1000}); break;
            default:
                moves.push_back({leaf + "/file.bin", "/folder 6/Trash/file " + std::to_string(i),
                                 static_cast<std::int64_t>(400 + i)});
                break;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(DiskMapEdit::applying(moves, completed));
    state.counters["moves"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_ApplyingMoves)->Unit(benchmark::kMillisecond);


// A live partial result (the first two top folders read again, each
// branch a little larger) merged into the preview of the whole map, and
// the presentation of the merge, through the worker.
void BM_ConsumeLivePartialIntoPreview(benchmark::State& state) {
    const Fixture& f = fixture();
    StorageVolume volume = f.volume;
    volume.id = "VOL";
    const StorageSnapshot storage = f.storage;
    DiskMapWorker worker(volume, f.candidates, storage, [storage](const std::string&) { return storage; },
                         [](const std::string&) { return std::string("VOL"); }, {},
                         [](const std::string&) { return true; });

    DiskMapInventorySnapshot preview = f.inventory;
    preview.volumeID = "VOL";
    preview.provenance = DiskMapSnapshotProvenance::cachedPreview;
    preview.isComplete = false;
    preview.isFinished = false;
    worker.consume(preview).get();
    worker.focus(f.selectedID).get();

    DiskMapInventorySnapshot live = preview;
    live.provenance = DiskMapSnapshotProvenance::livePartial;
    live.capturedAt = preview.capturedAt + 60;
    std::erase_if(live.root.children, [](const DiskMapNode& n) {
        return !n.path.starts_with("/folder 0") && !n.path.starts_with("/folder 1");
    });
    live.root.size = 0;
    for (auto& branch : live.root.children) {
        branch.size += 1'000'000;
        live.root.size += branch.size;
    }
    std::size_t nodes = 0;
    for (const auto& branch : live.root.children) nodes += static_cast<std::size_t>(branch.leafCount());

    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DiskMapInventorySnapshot next = live;
        state.ResumeTiming();
        auto update = worker.consume(std::move(next)).get();
        rows = update ? update->presentation.candidatesByNodeID.size() : 0;
        benchmark::DoNotOptimize(update);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["liveLeaves"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ConsumeLivePartialIntoPreview)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

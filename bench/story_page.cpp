// The Story page's presentation as the page renders it, in one run:
// presenting the page over 10,000 checkpoints whose newest step has its two
// folder trees cached in the archive, against building the Story analysis of
// the same checkpoints alone (target: <= 2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "StoryCheckpointFixture.h"
#include "TempTree.h"
#include "storage/FileProbe.h"
#include "storage/StorageStoryStore.h"
#include "storage/StoryPort.h"
#include "storage/StoryPagePresentation.h"

namespace {

using namespace dravik::bench::story;
using dravik::StorageFolderSize;
using dravik::StorageStoryAnalysis;

// Generated on the first call and kept for the process, so both benchmarks work on the very same
// checkpoints.
const std::vector<StorageStoryCheckpoint>& checkpoints() {
    static const std::vector<StorageStoryCheckpoint> c = storyCheckpoints();
    return c;
}

// A home of 1,000 folders; in the newer tree every hundredth grew by 2 GB.
StorageFolderSize tree(bool newer) {
    // Both trees have the same ids, names and paths and differ only in bytes, so a folder in one
    // has its counterpart in the other.
    std::vector<StorageFolderSize> children;
    std::int64_t sum = 0;
    for (int i = 0; i < 1'000; ++i) {
        const std::string path = "/home/bench/folder-" + std::to_string(i);
        const std::int64_t bytes = 1'000'000'000 + (newer && i % 100 == 0 ? 2'000'000'000 : 0);
        children.push_back({"usage://" + path, "folder-" + std::to_string(i), path, bytes, {}});
        // The root's size is the sum of its children: in the older tree 1,000 folders of
        // 1,000,000,000 bytes give 1,000,000,000,000, which needs the 64-bit sum.
        sum += bytes;
    }
    return {"usage:///home/bench", "bench", "/home/bench", sum, std::move(children)};
}

// The model as the page reads it: the stored checkpoints, and the analysis
// built afresh on each read, as the central model does.
class BenchModel final : public dravik::StoryPort {
public:
    // The archive is borrowed, not owned, and must outlive the model.
    explicit BenchModel(dravik::StorageStoryFolderArchive& archive) : m_archive(archive) {
        m_volume.id = kVolume;
        m_volume.name = "Macintosh HD";
        m_volume.total = kTotal;
    }
    dravik::StorageVolume selectedVolume() const override { return m_volume; }
    const dravik::ScanSnapshot& snapshot() const override { return m_scan; }
    bool hasUsableResults() const override { return false; }
    bool isScanning() const override { return false; }
    std::set<dravik::Uuid> selectedCandidateIDs() const override { return {}; }
    dravik::DiskRunway diskRunway() const override { return {}; }
    // Returned by value, so each call copies the whole list and the presentation pays for it.
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const override { return checkpoints(); }
    bool hasStorageStoryForSelectedVolume() const override { return !checkpoints().empty(); }
    // This is the work BM_BuildAnalysis times. A presentation that reads the analysis once spends
    // about 1.0 of the ratio here, which leaves about 1.0 under the target of 2 for everything
    // else.
    StorageStoryAnalysis storageStoryAnalysis() const override { return StorageStoryAnalysis(checkpoints()); }
    std::optional<std::string> storageStoryLoadError() const override { return std::nullopt; }
    // A const method can hand out a mutable archive because the member is a reference: const
    // covers the model, not what it refers to.
    dravik::StorageStoryFolderArchive* storyFolderArchive() const override { return &m_archive; }
    // A reference has no empty value to return, so a presentation that came to need the map
    // session would stop the benchmark here instead of being timed on made-up data.
    dravik::DiskMapSession& diskMapSession() const override {
        throw std::logic_error("the presentation reads no map session");
    }
    dravik::HistorySurface historySurface() const override { return dravik::HistorySurface::storageStory; }
    // From here on the actions do nothing and the answers are fixed, so presenting cannot change
    // the model between rounds.
    bool validateSelectedVolumeForRead() override { return true; }
    void beginManualScan() override {}
    void stopScan() override {}
    void openLocalDataSettings() override {}
    void updateStorageStoryMap(dravik::DiskScanPace) override {}
    void updateStorageStoryMapIfStale(Date) override {}
    int setInCleanup(const std::vector<dravik::ScanCandidate>&, bool) override { return 0; }
    std::optional<dravik::ScanCandidate> cleanupCandidate(const std::string&) const override { return std::nullopt; }
    bool canPickForCleanup(const std::string&) const override { return false; }
    void pickForCleanup(const std::string&) override {}
    void setSection(dravik::AppSection) override {}
    void setHistorySurface(dravik::HistorySurface) override {}
    void setExploreFocusPath(std::optional<std::string>) override {}
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t>) override {}
    void setNotice(std::optional<std::string>) override {}
    // The callback is dropped: the benchmark calls the presentation itself and nothing needs to
    // announce a change.
    dravik::Observation observeChanges(std::function<void()>) const override { return {}; }

private:
    dravik::StorageStoryFolderArchive& m_archive;
    dravik::StorageVolume m_volume;
    dravik::ScanSnapshot m_scan;
};

void BM_PresentStoryPage(benchmark::State& state) {
    // Declared before the archive, and so destroyed after it: the folder stays in place for as
    // long as the archive may use it.
    dravik::test::TempTree temp;
    dravik::StorageStoryFolderArchive archive(temp.path("storage-story-folders"));
    // The two newest maps: their trees written, so the archive holds them.
    std::vector<std::string> maps;
    // Ids are gathered in list order, so the last two are the newest maps only while the fixture
    // lists its checkpoints from oldest to newest.
    for (const auto& c : checkpoints())
        if (c.source == Source::diskMap) maps.push_back(c.id);
    // Needs at least two map checkpoints. The older tree goes to the second newest and the newer
    // tree to the newest; swapped, the growth would be presented as shrinkage.
    archive.write(tree(false), maps[maps.size() - 2]);
    archive.write(tree(true), maps.back());
    BenchModel model(archive);
    const dravik::StoryPageState pageState;
    // One untimed presentation proves that the folder comparison is really there, and takes
    // first-read work on the archive out of the loop. Without it, a page lacking the comparison
    // would do less work and give a flattering ratio. An error set before the loop keeps the loop
    // from running.
    const auto check = dravik::presentStoryPage(model, pageState, &archive, dravik::FileProbe::system(), "/home/bench");
    if (!check.content || !check.content->folderComparison)
        state.SkipWithError("the newest step has no folder comparison");
    for (auto _ : state) {
        // The state and the model stay the same, so each round presents the same page; freeing the
        // result is timed too.
        auto page = dravik::presentStoryPage(model, pageState, &archive, dravik::FileProbe::system(), "/home/bench");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_PresentStoryPage)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The denominator of the ratio: the analysis alone, with no archive, page state or folder trees.
void BM_BuildAnalysis(benchmark::State& state) {
    for (auto _ : state) {
        StorageStoryAnalysis analysis(checkpoints());
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(BM_BuildAnalysis)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which is what hands the reporter its timings. The names must match
    // the registered functions, with the presentation first as the numerator.
    reporter.printRatio("BM_PresentStoryPage", "BM_BuildAnalysis",
                        "presenting the Story page / building the analysis of the same 10,000 checkpoints", 2.0);
    return 0;
}

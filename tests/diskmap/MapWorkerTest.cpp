/*
 * Checks how the worker turns snapshots, recorded moves, held files and measurements into the map
 * on show, mainly on a made-up volume at /vol. A shared Live object holds what the injected
 * functions report, so a test can change the identity or free space, run an operation and wait for
 * its future. A published update raises the revision, while the content revision rises only when
 * the map itself is built anew. The fields() call shows what a refused, ignored or cancelled
 * operation left behind. The last test feeds the snapshots of a real scan to a new worker for each
 * of two scans.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "FakeVolumeInfo.h"
#include "FaultFs.h"
#include "MapFixtures.h"
#include "ScanTestSupport.h"
#include "ScriptedChangeJournal.h"
#include "TempTree.h"
#include "diskmap/DiskMapWorker.h"
#include "diskmap/WholeDiskScanner.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/MainExecutor.h"
#include "platform/TrashLocations.h"

namespace dravik {
namespace {

using test::folder;
using test::pseudo;
using Provenance = DiskMapSnapshotProvenance;

// Decimal gigabytes, so total/10000 of the 1000 GB volume is a round 100,000,000 bytes.
constexpr std::int64_t GB = 1'000'000'000;
// The capture time of the snapshots unless a test gives another. Moves are dated from it, because
// only a move later than the capture edits the map.
const Date kCaptured = Date::sinceReferenceDate(800'000'000);

// What the worker's injected functions read. The test thread sets it
// between operations; the worker reads it on its executor.
struct Live {
    std::mutex mutex;
    std::string identity = "VOL";
    // 600 GB used and 400 GB free. The fixture's given storage has 300 GB free instead, so a test
    // can tell a measured value from the fallback.
    StorageSnapshot storage{1000 * GB, 400 * GB};
    std::function<void()> onMeasure;  // runs on the executor at each storage measurement
    std::set<std::string> missing;    // paths the item test reports gone
    // Atomic because it is counted on the executor while the test thread resets and reads it
    // without the mutex.
    std::atomic<int> overviewBuilds = 0;

    void setStorage(StorageSnapshot s) {
        std::lock_guard guard(mutex);
        storage = s;
    }
};

// Volume facts that cancel the running operation the first time a map
// build asks for them (only a completed map with a final residual does).
class CancellingVolumeInfo final : public VolumeInfo {
public:
    // arm() replaces this source, so a token must be taken after arm(); an earlier one belongs to
    // the old source and would not be stopped.
    std::stop_source source;
    mutable std::atomic<int> asked = 0;
    mutable std::mutex mutex;
    mutable std::set<std::thread::id> threads;

    bool isVolumeRoot(const std::string&) const override { return false; }
    std::optional<std::int64_t> usedBytes(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> fileSystemTypeName(const std::string&) const override {
        {
            std::lock_guard guard(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // The exchange lets one arm() stop one operation. The stop is requested before the name is
        // returned, so the build carries on with its token already stopped.
        if (armed.exchange(false)) source.request_stop();
        ++asked;
        return std::string("ext4");
    }
    void arm() {
        source = std::stop_source();
        // Set last, since the executor uses the source as soon as it sees this flag.
        armed = true;
    }

private:
    mutable std::atomic<bool> armed = false;
};

class MapWorker : public ::testing::Test {
protected:
    std::shared_ptr<Live> live = std::make_shared<Live>();
    // The worker gets a plain pointer to this object, so a test must let its workers go before the
    // fixture does; as locals of the test body they do.
    CancellingVolumeInfo volumes;
    StorageVolume volume = [] {
        StorageVolume v;
        v.id = "VOL";
        v.name = "Data";
        v.mountPath = "/vol";
        return v;
    }();
    StorageSnapshot given{1000 * GB, 300 * GB};

    // Reads the fixture's volume and given storage at the time of the call, so a test that wants
    // another mount path or a disconnected volume sets it first.
    std::unique_ptr<DiskMapWorker> make(std::vector<ScanCandidate> candidates = {},
                                        std::vector<RecordedDiskMapMove> moves = {},
                                        std::optional<ProtectedSpaceMeasurement> measurement = std::nullopt,
                                        DiskMapWorker::ItemExists exists = {}) {
        // The functions below hold their own share of Live, so it stays valid for as long as the
        // worker keeps them.
        auto l = live;
        // The default reports an item as present unless the test lists it. With the real check the
        // made-up /vol paths could count as gone, and big folders would then be taken out of a
        // preview.
        if (!exists) exists = [l](const std::string& path) {
            std::lock_guard guard(l->mutex);
            return !l->missing.contains(path);
        };
        DiskMapWorkerServices services;
        services.volumes = &volumes;
        services.overviewInventory = [l](const DiskMapNode& root, const StorageSnapshot& storage) {
            // Counts the overview builds, which shows whether an update reused its presentation or
            // built a new one.
            ++l->overviewBuilds;
            OverviewStorageInventory inventory = DiskMapWorkerServices::storageOnly(root, storage);
            inventory.items.push_back({OverviewStorageKind::system, root.size, std::nullopt});
            return inventory;
        };
        return std::make_unique<DiskMapWorker>(
            volume, std::move(candidates), given,
            [l](const std::string&) {
                std::function<void()> hook;
                StorageSnapshot s;
                {
                    std::lock_guard guard(l->mutex);
                    // The hook is copied under the mutex but run after it is released, so it may
                    // take the mutex itself. The storage is copied before the hook runs, so a
                    // change made by the hook shows only at the next measurement.
                    hook = l->onMeasure;
                    s = l->storage;
                }
                if (hook) hook();
                return s;
            },
            [l](const std::string&) {
                std::lock_guard guard(l->mutex);
                return l->identity;
            },
            std::move(moves), std::move(exists), std::move(measurement), services);
    }

    // A scanned map of /vol: a (300 GB: x, y), b (200 GB).
    DiskMapNode scanned(std::int64_t aSize = 300 * GB) const {
        // The folder y is fixed at 100 GB and x takes the rest, so aSize must be above 100 GB.
        // scanned(200 * GB) gives x and y 100 GB each, b 200 GB and a root of 400 GB.
        DiskMapNode root = folder("/vol", aSize + 200 * GB,
                                  {folder("/vol/a", aSize, {folder("/vol/a/x", aSize - 100 * GB), folder("/vol/a/y", 100 * GB)}),
                                   folder("/vol/b", 200 * GB)});
        // The merge of a live partial into a preview needs equal root ids, so the trees of the
        // merge tests carry this one.
        root.id = "usage://root";
        root.name = "Data";
        return root;
    }

    DiskMapInventorySnapshot snapshot(Provenance provenance, DiskMapNode root, Date capturedAt = kCaptured) const {
        DiskMapInventorySnapshot s;
        s.root = std::move(root);
        s.volumeID = "VOL";
        s.capturedAt = capturedAt;
        s.provenance = provenance;
        s.accessLevel = DiskMapAccessLevel::full;
        // Both flags follow from the provenance. A partialResult is finished but not complete,
        // only a validated snapshot is both, and previews and live partials are neither.
        s.isFinished = provenance == Provenance::validated || provenance == Provenance::partialResult;
        s.isComplete = provenance == Provenance::validated;
        return s;
    }
};

RecordedDiskMapMove recorded(const std::string& volumeID, Date date, DiskMapMove move) {
    return RecordedDiskMapMove{volumeID, date, std::move(move), std::nullopt};
}

std::vector<std::string> childIDs(const DiskMapNode& node) { return test::idsOf(node.children); }

const DiskMapNode* child(const DiskMapNode& node, const std::string& id) {
    // Looks at direct children only. The pointer leads into the given node and is good only as
    // long as that node lives.
    for (const auto& c : node.children)
        if (c.id == id) return &c;
    return nullptr;
}

TEST_F(MapWorker, StartsWithItsFieldsAsCreatedAndFirstPublishesRevisionOne) {
    ProtectedSpaceMeasurement ours{"VOL", kCaptured, {{ProtectedSpaceArea::spotlight, 5 * GB}}};
    // Two volumes' moves go in and one must come out, which shows that the constructor keeps only
    // the moves of its own volume.
    auto worker = make({test::candidate("/vol/a/x", GB)},
                       {recorded("OTHER", kCaptured, {"/other/a", std::nullopt, 1}),
                        recorded("VOL", kCaptured, {"/vol/a", std::nullopt, 2})},
                       ours);
    // A copy of the state taken before any operation, so the update further down doesn't change
    // what is compared here.
    const DiskMapWorker::Fields f = worker->fields().get();
    EXPECT_EQ(f.volume, volume);
    EXPECT_EQ(f.candidates.size(), 1u);
    EXPECT_EQ(f.fallbackStorage, given);
    EXPECT_EQ(f.inventory, nullptr);
    EXPECT_TRUE(f.inventoryIsNormalized);
    EXPECT_EQ(f.restoredPreview, nullptr);
    EXPECT_EQ(f.accessLevel, DiskMapAccessLevel::unknown);
    EXPECT_FALSE(f.presentation);
    EXPECT_EQ(f.selectedNodeID, "disk://root");
    EXPECT_EQ(f.revision, 0u);
    EXPECT_EQ(f.contentRevision, 0u);
    EXPECT_FALSE(f.overviewInventory);
    ASSERT_EQ(f.recordedMoves.size(), 1u);
    EXPECT_EQ(f.recordedMoves[0].move.from, "/vol/a");
    EXPECT_EQ(f.protectedSpace, ours);
    EXPECT_TRUE(f.heldFiles.empty());

    // Another volume's measurement is not taken.
    ours.volumeID = "OTHER";
    EXPECT_FALSE(make({}, {}, ours)->fields().get().protectedSpace);

    // The first update: a map of the candidates alone, revision 1 of content 1.
    const DiskMapPreparedUpdate u = worker->update().get();
    EXPECT_EQ(u.revision, 1u);
    EXPECT_EQ(u.contentRevision, 1u);
    EXPECT_TRUE(u.presentationChanged);
    EXPECT_EQ(u.inventory, nullptr);
    EXPECT_EQ(u.presentation.root->id, "disk://root");
    EXPECT_EQ(u.presentation.storage, live->storage) << "measured storage";
    EXPECT_EQ(u.overviewInventory.storage, live->storage);
}

TEST_F(MapWorker, UpdateReusesThePresentationWhileFreeSpaceMovesByATenThousandthAtMost) {
    // 1000 GB / 10000 = 100,000,000 bytes, the largest change in free space that still reuses the
    // presentation.
    const std::int64_t step = live->storage.total / 10000;
    struct Case {
        const char* name;
        StorageSnapshot second;
        bool otherCandidates;
        bool reused;
    } cases[] = {
        {"unchanged", live->storage, false, true},
        {"moved by total/10000", {live->storage.total, live->storage.available - step}, false, true},
        {"moved one byte more", {live->storage.total, live->storage.available + step + 1}, false, false},
        {"another total", {live->storage.total + 1, live->storage.available}, false, false},
        {"other candidates", live->storage, true, false},
    };
    // Kept aside because each case overwrites the live storage; without it the next case would
    // start from the previous one's second measurement.
    const StorageSnapshot first = live->storage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live->setStorage(first);
        // Reset for each case, so the expected count is 1 when the second update reuses the
        // overview and 2 when it builds another.
        live->overviewBuilds = 0;
        auto worker = make();
        const std::vector<ScanCandidate> candidates{test::candidate("/vol/a/x", GB)};
        const auto u1 = worker->update(candidates, given).get();
        live->setStorage(c.second);
        const auto u2 =
            worker->update(c.otherCandidates ? std::vector<ScanCandidate>{} : candidates, given).get();
        // The revision rises even when the presentation is reused, so it counts published updates,
        // not changes.
        EXPECT_EQ(u2.revision, 2u);
        EXPECT_EQ(u2.presentationChanged, !c.reused);
        EXPECT_EQ(u2.contentRevision, c.reused ? 1u : 2u);
        EXPECT_EQ(live->overviewBuilds, c.reused ? 1 : 2);
        // Compares pointers, not contents: reuse means the very same tree, and an equal tree built
        // again would fail.
        EXPECT_EQ(u2.presentation.root == u1.presentation.root, c.reused);
    }

    // A measurement without a total falls back to the storage passed in.
    live->setStorage({0, 0});
    auto worker = make();
    EXPECT_EQ(worker->update({}, {500 * GB, 100 * GB}).get().presentation.storage, (StorageSnapshot{500 * GB, 100 * GB}));
    EXPECT_EQ(worker->fields().get().fallbackStorage, (StorageSnapshot{500 * GB, 100 * GB}));
}

TEST_F(MapWorker, AVolumeThatIsGoneOrReplacedRefusesEveryOperationBeforeAnythingChanges) {
    using Operation = std::function<void(DiskMapWorker&)>;
    // The arguments are ones that would leave a trace if accepted, such as a selection, a move or
    // a held file, so the checks on the fields afterwards mean something.
    const std::vector<std::pair<const char*, Operation>> operations{
        {"consume", [&](DiskMapWorker& w) { w.consume(snapshot(Provenance::validated, scanned())).get(); }},
        {"update", [](DiskMapWorker& w) { w.update({}, {1, 1}).get(); }},
        {"record", [](DiskMapWorker& w) { w.record({recorded("VOL", kCaptured + 1, {"/vol/a", std::nullopt, 1})}).get(); }},
        {"focus", [](DiskMapWorker& w) { w.focus("usage:///vol/a").get(); }},
        {"held files", [](DiskMapWorker& w) { w.heldFilesChanged({HeldFile{1, 2, "/vol/log", GB, {}}}).get(); }},
        {"protected space", [](DiskMapWorker& w) { w.measuredProtectedSpace({"VOL", kCaptured, {}}).get(); }},
    };
    for (const bool disconnected : {true, false}) {
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(std::string(name) + (disconnected ? ", disconnected" : ", another volume"));
            // One of the two conditions is broken at a time: first a disconnected volume with the
            // right identity, then a connected one with another identity. Either alone must be
            // enough to refuse.
            volume.isConnected = !disconnected;
            {
                std::lock_guard guard(live->mutex);
                live->identity = disconnected ? "VOL" : "OTHER";
            }
            auto worker = make();
            try {
                // The error is thrown on the executor and comes out here through the future's
                // get(), so each operation in the table has to wait for its result.
                operation(*worker);
                ADD_FAILURE() << "no error";
            } catch (const DiskMapWorkerError& e) {
                EXPECT_EQ(e, DiskMapWorkerError::volumeUnavailable());
            }
            const auto f = worker->fields().get();
            // The check must come before the first change: a revision or field altered ahead of
            // the refusal would show up here.
            EXPECT_EQ(f.revision, 0u);
            EXPECT_TRUE(f.recordedMoves.empty());
            EXPECT_TRUE(f.heldFiles.empty());
            EXPECT_FALSE(f.protectedSpace);
            EXPECT_EQ(f.selectedNodeID, "disk://root");
        }
    }
}

TEST_F(MapWorker, IgnoresSnapshotsOfAnotherVolumeOrRootPath) {
    auto worker = make();
    auto otherVolume = snapshot(Provenance::validated, scanned());
    otherVolume.volumeID = "OTHER";
    auto otherRoot = snapshot(Provenance::validated, scanned());
    // Only the path is changed and the root keeps its id, so it is the path that is compared with
    // the mount path.
    otherRoot.root.path = "/vol/a";
    EXPECT_FALSE(worker->consume(otherVolume).get());
    EXPECT_FALSE(worker->consume(otherRoot).get());
    const auto f = worker->fields().get();
    EXPECT_EQ(f.revision, 0u);
    EXPECT_EQ(f.inventory, nullptr);
}

TEST_F(MapWorker, ALivePartialAfterACompleteMapChangesOnlyTheAccessLevel) {
    auto worker = make();
    const auto first = worker->consume(snapshot(Provenance::validated, scanned())).get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->revision, 1u);
    EXPECT_EQ(first->contentRevision, 1u);

    // The larger folder a would show if the partial replaced the complete map; with the same
    // access level nothing at all is published.
    auto partial = snapshot(Provenance::livePartial, scanned(350 * GB));
    EXPECT_FALSE(worker->consume(partial).get()) << "same access level";

    partial.accessLevel = DiskMapAccessLevel::limited;
    const auto second = worker->consume(partial).get();
    ASSERT_TRUE(second);
    // The new access level is published as a revision of its own, while the content revision stays
    // at 1 because the tree was not built again.
    EXPECT_EQ(second->revision, 2u);
    EXPECT_EQ(second->contentRevision, 1u);
    EXPECT_TRUE(second->presentationChanged);
    EXPECT_EQ(second->presentation.accessLevel, DiskMapAccessLevel::limited);
    // The map and the inventory are shared with the first update, not copied, so comparing the
    // pointers is enough.
    EXPECT_EQ(second->presentation.root, first->presentation.root) << "the same map";
    EXPECT_EQ(second->inventory, first->inventory);
    EXPECT_EQ(worker->fields().get().accessLevel, DiskMapAccessLevel::limited);
}

TEST_F(MapWorker, APreviewStaysAPreviewMergedWithEachLivePartialUntilAFinalResult) {
    // A checkpoint's preview: not complete, so live partial results merge into it.
    auto worker = make();
    auto preview = snapshot(Provenance::cachedPreview, scanned());
    // These values are set so that the merge can be seen to keep some and drop others: the failure
    // count survives it, the totals and the start time do not.
    preview.readFailureCount = 3;
    preview.domainTotals = {{StorageDomain::documents, GB}};
    preview.overviewKindTotals = {{OverviewStorageKind::system, GB}};
    preview.scanStartedAt = kCaptured - 60;
    const auto p = worker->consume(preview).get();
    ASSERT_TRUE(p);
    EXPECT_EQ(worker->fields().get().restoredPreview, p->inventory);

    // The live scan has read b (grown) and a new folder c, not yet a.
    DiskMapNode liveRoot = folder("/vol", 260 * GB, {folder("/vol/b", 250 * GB), folder("/vol/c", 10 * GB)});
    liveRoot.id = "usage://root";
    auto partial = snapshot(Provenance::livePartial, liveRoot, kCaptured + 100);
    partial.readFailureCount = 1;
    partial.accessLevel = DiskMapAccessLevel::limited;
    partial.progress = DiskMapScanProgress{};
    partial.validatedEventID = 77;
    const auto merged = worker->consume(partial).get();
    ASSERT_TRUE(merged && merged->inventory);
    const DiskMapInventorySnapshot& kept = *merged->inventory;
    EXPECT_EQ(kept.provenance, Provenance::cachedPreview);
    EXPECT_FALSE(kept.isComplete);
    EXPECT_FALSE(kept.isFinished);
    // The preview came with both kinds of totals. They described its tree alone, and the merged
    // inventory carries neither.
    EXPECT_TRUE(kept.domainTotals.empty());
    EXPECT_TRUE(kept.overviewKindTotals.empty());
    // The preview's count stays at 3; it is not replaced by the partial's 1 and not added up to 4.
    EXPECT_EQ(kept.readFailureCount, 3);
    EXPECT_FALSE(kept.progress);
    EXPECT_FALSE(kept.rootIsNormalized);
    EXPECT_FALSE(kept.scanStartedAt);
    // The time moves on to the partial's, which also decides which recorded moves count as later
    // than this inventory.
    EXPECT_EQ(kept.capturedAt, kCaptured + 100);
    EXPECT_EQ(kept.validatedEventID, 77u);
    EXPECT_EQ(kept.accessLevel, DiskMapAccessLevel::limited);
    // a only in the preview stays, b takes the larger size, c is added.
    EXPECT_EQ(childIDs(kept.root), (std::vector<std::string>{"usage:///vol/a", "usage:///vol/b", "usage:///vol/c"}));
    EXPECT_EQ(test::sizesOf(kept.root.children), (std::vector<std::int64_t>{300 * GB, 250 * GB, 10 * GB}));
    // 300 + 250 + 10 = 560 GB, the sum of the merged children, and not the 260 GB the live root
    // reported for what it had read so far.
    EXPECT_EQ(kept.root.size, 560 * GB);
    auto f = worker->fields().get();
    // The merged tree becomes the preview that the next partial is merged into, so folders found
    // by earlier partials are not lost again.
    EXPECT_EQ(f.restoredPreview, merged->inventory);
    EXPECT_FALSE(f.inventoryIsNormalized);

    // The next partial merges into the merged preview: c stays known.
    DiskMapNode later = folder("/vol", 5 * GB, {folder("/vol/d", 5 * GB)});
    later.id = "usage://root";
    const auto again = worker->consume(snapshot(Provenance::livePartial, later, kCaptured + 200)).get();
    ASSERT_TRUE(again);
    EXPECT_EQ(childIDs(again->inventory->root),
              (std::vector<std::string>{"usage:///vol/a", "usage:///vol/b", "usage:///vol/c", "usage:///vol/d"}));

    // A live root of another id replaces the preview's tree whole.
    DiskMapNode renamed = later;
    // The path and children stay as they were, so the id of the root alone decides between merging
    // and replacing.
    renamed.id = "usage:///vol";
    const auto replaced = worker->consume(snapshot(Provenance::livePartial, renamed, kCaptured + 300)).get();
    EXPECT_EQ(childIDs(replaced->inventory->root), (std::vector<std::string>{"usage:///vol/d"}));

    // The final result drops the preview.
    const auto final = worker->consume(snapshot(Provenance::validated, scanned(), kCaptured + 400)).get();
    EXPECT_EQ(final->inventory->provenance, Provenance::validated);
    f = worker->fields().get();
    EXPECT_EQ(f.restoredPreview, nullptr);
    EXPECT_TRUE(f.inventoryIsNormalized);
    // Five snapshots were consumed and each gave a new map: the preview, two merges, the
    // replacement and the final result.
    EXPECT_EQ(final->revision, 5u);
    EXPECT_EQ(final->contentRevision, 5u);
}

TEST_F(MapWorker, OtherFoldersOfThePreviewGiveUpWhatTheLiveScanListsOneByOne) {
    auto otherFolders = [](std::int64_t size) {
        DiskMapNode n = folder("/vol/Other folders", size);
        n.id = "usage:///vol/.other";
        n.name = "Other folders";
        return n;
    };
    struct Case {
        std::int64_t listed;  // what the live scan finds beyond the preview's siblings
        std::optional<std::int64_t> remaining;
    } cases[] = {{4 * GB, 6 * GB}, {10 * GB, std::nullopt}, {12 * GB, std::nullopt}, {0, 10 * GB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        auto worker = make();
        DiskMapNode previewRoot =
            folder("/vol", 20 * GB, {folder("/vol/a", 5 * GB), folder("/vol/b", 5 * GB), otherFolders(10 * GB)});
        previewRoot.id = "usage://root";
        ASSERT_TRUE(worker->consume(snapshot(Provenance::cachedPreview, previewRoot)).get());
        std::vector<DiskMapNode> liveChildren{folder("/vol/a", 5 * GB), folder("/vol/b", 5 * GB)};
        // The zero case adds no c at all, so the live scan then knows exactly the siblings the
        // preview already had.
        if (c.listed > 0) liveChildren.push_back(folder("/vol/c", c.listed));
        DiskMapNode liveRoot = folder("/vol", 10 * GB + c.listed, liveChildren);
        liveRoot.id = "usage://root";
        const auto merged = worker->consume(snapshot(Provenance::livePartial, liveRoot, kCaptured + 1)).get();
        ASSERT_TRUE(merged);
        const DiskMapNode* other = child(merged->inventory->root, "usage:///vol/.other");
        if (c.remaining) {
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->size, *c.remaining);
        } else {
            EXPECT_EQ(other, nullptr);
        }
    }
}

TEST_F(MapWorker, BigItemsGoneSinceTheSavedMapBecomeMovesIntoTheTrashWhenFoundThere) {
    // The startup volume's Trash is the home one; the test's data folder
    // stands in for that volume so the Trash lies inside its map.
    test::TempTree tree;
    const std::string disk = tree.makeDir("disk");
    // The folder that holds the home Trash. Mounted as the startup volume, it makes the Trash a
    // path inside the map, where the moved item can land.
    const std::string dataHome = TrashLocations::home().base.substr(0, TrashLocations::home().base.rfind('/'));
    const std::string volumeTrash = TrashLocations::forVolume(disk, TrashLocations::currentUserID()).files();
    const std::string homeTrash = TrashLocations::home().files();
    struct Case {
        const char* name;
        bool startup;
        std::int64_t size;
        std::string inTrash;  // a file of the item's name placed in this folder
        std::optional<std::string> expectedTo;
    } cases[] = {
        {"into the volume's Trash", false, 600'000'000, volumeTrash, volumeTrash + "/gone"},
        {"into the home Trash of the startup volume", true, 600'000'000, homeTrash, homeTrash + "/gone"},
        {"not in the Trash", false, 600'000'000, "", std::nullopt},
        {"in another volume's Trash only", false, 600'000'000, homeTrash, std::nullopt},
        {"too small", false, 499'999'999, volumeTrash, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both Trash folders are removed for each case, or an item left by an earlier case would
        // be found again.
        test::removeTree(volumeTrash);
        test::removeTree(homeTrash);
        if (!c.inTrash.empty()) {
            createDirectories(c.inTrash + "/gone");
        }
        const std::string mount = c.startup ? dataHome : disk;
        // Only "kept" is created. The items "gone" and "kept/inner-gone" exist in the saved map
        // but not on disk, which is what makes them candidates.
        createDirectories(mount + "/kept");
        volume.mountPath = mount;
        volume.isStartup = c.startup;
        // This test needs the real check of the disk, not the fixture's list of missing paths.
        auto worker = make({}, {}, std::nullopt, DiskMapWorker::defaultItemExists);
        DiskMapNode root = folder(mount, c.size + 700'000'000,
                                  {folder(mount + "/kept", 700'000'000, {folder(mount + "/kept/inner-gone", 600'000'000)}),
                                   folder(mount + "/gone", c.size)});
        root.id = "usage://root";
        const auto u = worker->consume(snapshot(Provenance::cachedPreview, root)).get();
        ASSERT_TRUE(u);
        const DiskMapNode& edited = u->inventory->root;
        // Holds in each case, as the item's 600,000,000 bytes are above the limit: a folder that
        // still exists is searched for gone items inside it.
        EXPECT_EQ(edited.node(mount + "/kept/inner-gone"), nullptr) << "a gone item inside a kept folder";
        const bool moved = c.size >= 500'000'000;
        EXPECT_EQ(edited.node(mount + "/gone") == nullptr, moved);
        if (c.expectedTo) {
            const DiskMapNode* landed = edited.node(*c.expectedTo);
            ASSERT_NE(landed, nullptr);
            EXPECT_EQ(landed->size, c.size);
        }
        if (moved) {
            // The kept folder loses its inner item: 700,000,000 - 600,000,000 = 100,000,000 bytes.
            // An item found in the Trash adds its size back, which gives 700,000,000 in total; one
            // that was not found adds nothing.
            EXPECT_EQ(edited.size, 700'000'000 - 600'000'000 + (c.expectedTo ? c.size : 0));
        }
    }
}

TEST_F(MapWorker, AnItemThatCannotBeExaminedCountsAsExisting) {
    test::TempTree tree;
    const std::string present = tree.makeDir("present");
    test::FaultFs faults;
    // Calls on paths below "locked" fail with EACCES, which says nothing about whether the item is
    // there. Taking that for absence would drop folders from the map merely because they can't be
    // read.
    faults.failSubtree(tree.path("locked"), EACCES);
    EXPECT_TRUE(DiskMapWorker::defaultItemExists(present));
    EXPECT_TRUE(DiskMapWorker::defaultItemExists(tree.path("locked/item")));
    EXPECT_FALSE(DiskMapWorker::defaultItemExists(tree.path("absent")));
}

TEST_F(MapWorker, RecordsOnlyItsVolumesMovesAndEditsTheMapOnlyForMovesAfterItsCapture) {
    auto worker = make();
    // An empty result, and no recorded move either: a move of another volume is dropped, not kept
    // for later.
    EXPECT_FALSE(worker->record({recorded("OTHER", kCaptured + 10, {"/vol/a", std::nullopt, 300 * GB})}).get());
    EXPECT_TRUE(worker->fields().get().recordedMoves.empty());

    // Without a map the moves are kept for the snapshots to come.
    EXPECT_FALSE(worker->record({recorded("VOL", kCaptured + 10, {"/vol/a/y", std::nullopt, 100 * GB})}).get());
    // The capture is ten seconds older than the move recorded before it, so the scan still lists y
    // and the worker has to take it out.
    const auto first = worker->consume(snapshot(Provenance::validated, scanned())).get();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->inventory->root.node("/vol/a/y"), nullptr) << "replayed onto the earlier capture";

    // Moves dated no later than the capture are recorded but change nothing.
    EXPECT_FALSE(worker->record({recorded("VOL", kCaptured, {"/vol/b", std::nullopt, 200 * GB})}).get());
    // The count rises to 2, yet nothing was published: a move dated exactly at the capture is
    // taken as already seen by the scan.
    EXPECT_EQ(worker->fields().get().recordedMoves.size(), 2u);

    // A mixed list: the foreign move would remove /vol/a, and with it the place b moves to, so
    // finding /vol/a/b also shows that it was left out.
    const auto edited = worker->record({recorded("VOL", kCaptured + 20, {"/vol/b", "/vol/a/b", 200 * GB}),
                                        recorded("OTHER", kCaptured + 20, {"/vol/a", std::nullopt, 1})})
                            .get();
    ASSERT_TRUE(edited);
    // Only the consumed snapshot and this edit were published; the earlier calls to record()
    // returned nothing and used up no revision.
    EXPECT_EQ(edited->revision, 2u);
    EXPECT_EQ(edited->contentRevision, 2u);
    EXPECT_EQ(edited->inventory->root.node("/vol/b"), nullptr);
    ASSERT_NE(edited->inventory->root.node("/vol/a/b"), nullptr);
    EXPECT_EQ(worker->fields().get().recordedMoves.size(), 3u);
}

TEST_F(MapWorker, FocusShowsTheRootForAnUnknownIDTheParentOfALeafAndAHeldFileAsItsOwnColumn) {
    // A complete scan of 400 GB of 600 GB used, 8 GB of it held open.
    auto worker = make();
    // There is no map yet, so nothing is published, but the list is kept and the first build shows
    // the file.
    ASSERT_TRUE(worker->heldFilesChanged({HeldFile{7, 42, "/vol/log", 8 * GB, {}}}).get() == std::nullopt);
    ASSERT_TRUE(worker->consume(snapshot(Provenance::validated, scanned(200 * GB))).get());
    struct Case {
        std::string id;
        std::string current;
        std::string lastColumn;
        // The number of rings expected in the layout, or -1 where the case doesn't check it.
        int rings;
    } cases[] = {
        {"usage:///nowhere", "disk://root", "disk://root", -1},
        {"usage:///vol/a/x", "usage:///vol/a", "usage:///vol/a", -1},
        {"disk://hidden/held/7-42", "disk://hidden/held/7-42", "disk://hidden/held/7-42", 1},
        {"usage:///vol/a", "usage:///vol/a", "usage:///vol/a", -1},
    };
    // The consumed snapshot was revision 1, so the first focus must give 2 and each further one
    // adds 1.
    std::uint64_t revision = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto u = worker->focus(c.id).get();
        EXPECT_EQ(u.revision, ++revision);
        EXPECT_EQ(u.contentRevision, 1u) << "a focus is no new content";
        EXPECT_TRUE(u.presentationChanged);
        EXPECT_EQ(u.presentation.currentNode->id, c.current);
        EXPECT_EQ(u.presentation.breadcrumbNodes.back()->id, c.lastColumn);
        if (c.rings > 0) {
            EXPECT_EQ(u.presentation.layout.ringCount(), c.rings);
        }
        // What is stored is the node actually shown, not the id asked for, so an unknown id does
        // not linger as the selection.
        EXPECT_EQ(worker->fields().get().selectedNodeID, c.current);
    }
    // The same node again publishes the same presentation.
    const auto same = worker->focus("usage:///vol/a").get();
    EXPECT_EQ(same.presentation.root, worker->fields().get().presentation->root);

    // Before any presentation the first map opens at the node asked for.
    auto fresh = make();
    ASSERT_TRUE(fresh->consume(snapshot(Provenance::validated, scanned())).get());
    // This worker has no inventory, so focus() has to build the first presentation itself, which
    // is why the update is revision 1.
    auto blank = make();
    const auto opened = blank->focus("usage:///nowhere").get();
    EXPECT_EQ(opened.revision, 1u);
    EXPECT_EQ(opened.presentation.currentNode->id, "disk://root");
}

TEST_F(MapWorker, HeldFilesRebuildOnlyOnAChangedListOrStorageAndMoveASelectionThatIsGone) {
    auto worker = make();
    const std::vector<HeldFile> two{HeldFile{7, 42, "/vol/log", 8 * GB, {}}, HeldFile{7, 43, "/vol/db", 4 * GB, {}}};
    // No map yet: the list is kept for the first build.
    EXPECT_FALSE(worker->heldFilesChanged(two).get());
    ASSERT_TRUE(worker->consume(snapshot(Provenance::validated, scanned(200 * GB))).get());
    // The selection is put on the first held file so that the rebuilds below can show where it
    // goes once that file is no longer listed.
    ASSERT_TRUE(worker->focus("disk://hidden/held/7-42").get().presentation.currentNode->id == "disk://hidden/held/7-42");

    EXPECT_FALSE(worker->heldFilesChanged(two).get()) << "equal list, same storage";
    // Taken before the changes so that both new values are measured from the storage the map was
    // built with.
    const StorageSnapshot start = live->storage;
    live->setStorage({start.total, start.available + start.total / 10000});
    EXPECT_FALSE(worker->heldFilesChanged(two).get()) << "free space moved by total/10000";
    // Compared with the map's own storage the change is now one byte over the limit. Had the
    // refused call before it stored its measurement, the change would be a single byte and nothing
    // would be rebuilt.
    live->setStorage({start.total, start.available + start.total / 10000 + 1});
    const auto moved = worker->heldFilesChanged(two).get();
    ASSERT_TRUE(moved);
    // The scan was content 1 and the focus added none, so this is the second content; the
    // selection survives because its file is still listed.
    EXPECT_EQ(moved->contentRevision, 2u);
    EXPECT_EQ(moved->presentation.currentNode->id, "disk://hidden/held/7-42");

    const auto one = worker->heldFilesChanged({two[1]}).get();
    ASSERT_TRUE(one);
    // The selected file is gone from the list, so the selection goes up one level to the group
    // that held it.
    EXPECT_EQ(one->presentation.currentNode->id, "disk://hidden/held");
    ASSERT_TRUE(worker->focus("disk://hidden/held/7-43").get().presentation.currentNode->id == "disk://hidden/held/7-43");
    const auto none = worker->heldFilesChanged({}).get();
    ASSERT_TRUE(none);
    // With the last file gone its group is gone as well, so the selection goes up two levels, from
    // the file to the node above the group.
    EXPECT_EQ(none->presentation.currentNode->id, "disk://hidden");
    EXPECT_EQ(worker->fields().get().selectedNodeID, "disk://hidden");
}

TEST_F(MapWorker, AProtectedSpaceMeasurementOfTheVolumeOpensTheMapAtItsResidual) {
    auto worker = make();
    const ProtectedSpaceMeasurement ours{"VOL", kCaptured, {{ProtectedSpaceArea::systemData, 50 * GB}}};
    // Nothing is published without a map, but the measurement is stored, as the next check shows.
    EXPECT_FALSE(worker->measuredProtectedSpace(ours).get()) << "no map yet: kept for the first build";
    EXPECT_EQ(worker->fields().get().protectedSpace, ours);

    ASSERT_TRUE(worker->consume(snapshot(Provenance::validated, scanned(200 * GB))).get());
    EXPECT_FALSE(worker->measuredProtectedSpace({"OTHER", kCaptured, {}}).get());
    // A refused measurement must not clear the one already held; the stored one stays whole.
    EXPECT_EQ(worker->fields().get().protectedSpace, ours) << "another volume's is not taken";

    const ProtectedSpaceMeasurement newer{"VOL", kCaptured + 5, {{ProtectedSpaceArea::spotlight, 60 * GB}}};
    const auto u = worker->measuredProtectedSpace(newer).get();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->contentRevision, 2u);
    // The selection stood at the root until now. A new measurement both rebuilds the map and moves
    // the selection to the residual it explains.
    EXPECT_EQ(u->presentation.currentNode->id, "disk://hidden/residual");
    EXPECT_EQ(worker->fields().get().protectedSpace, newer);
}

// Cancellation leaves the worker as it was, except for what is kept on
// purpose: recorded moves and the edited preview, and the node asked for
// before the first map.
TEST_F(MapWorker, ACancelledOperationLeavesTheWorkerAsItWasExceptWhatItKeepsOnPurpose) {
    auto worker = make();
    std::stop_source stopped;
    // Stopped before the operation is even asked for, so the update must end without publishing
    // revision 1.
    stopped.request_stop();
    EXPECT_THROW(worker->update({}, given, stopped.get_token()).get(), CancellationError);
    EXPECT_EQ(worker->fields().get().revision, 0u);

    // Before the first map: the focus asked for stays selected.
    std::stop_source focusing;
    {
        std::lock_guard guard(live->mutex);
        // The stop comes from inside the storage measurement, which puts the cancellation in the
        // middle of the operation. By then the selection is already stored, and that is why it
        // survives.
        live->onMeasure = [&] { focusing.request_stop(); };
    }
    EXPECT_THROW(worker->focus("usage:///vol/a", focusing.get_token()).get(), CancellationError);
    {
        std::lock_guard guard(live->mutex);
        // Taken away before the next operation, since the hook refers to a source of this test and
        // belongs to the focus alone.
        live->onMeasure = nullptr;
    }
    auto f = worker->fields().get();
    EXPECT_EQ(f.selectedNodeID, "usage:///vol/a");
    EXPECT_EQ(f.revision, 0u);

    // A preview on show; a cancelled live partial changes nothing.
    ASSERT_TRUE(worker->consume(snapshot(Provenance::cachedPreview, scanned())).get());
    // A copy of the state to compare with. Its inventory and preview are pointers, so equality
    // below means the same objects, not equal contents.
    const auto before = worker->fields().get();
    EXPECT_EQ(before.selectedNodeID, "usage:///vol/a") << "the first map opened there";
    std::stop_source source;
    {
        std::lock_guard guard(live->mutex);
        // The hook holds the source by reference, so the new source assigned to the same variable
        // before the record is stopped by this hook too.
        live->onMeasure = [&] { source.request_stop(); };
    }
    EXPECT_THROW(worker->consume(snapshot(Provenance::livePartial, scanned(400 * GB), kCaptured + 1), source.get_token()).get(),
                 CancellationError);
    f = worker->fields().get();
    // The partial had a larger folder a and a later capture time; had the merge been stored before
    // the build finished, these comparisons would fail.
    EXPECT_EQ(f.inventory, before.inventory);
    EXPECT_EQ(f.restoredPreview, before.restoredPreview);
    EXPECT_EQ(f.accessLevel, before.accessLevel);
    EXPECT_EQ(f.revision, before.revision);

    // A cancelled record keeps its moves and the edited preview, not the map.
    source = std::stop_source();
    EXPECT_THROW(worker->record({recorded("VOL", kCaptured + 5, {"/vol/b", std::nullopt, 200 * GB})}, source.get_token())
                     .get(),
                 CancellationError);
    f = worker->fields().get();
    EXPECT_EQ(f.recordedMoves.size(), 1u);
    // The map on show stays while the preview is edited, so the move is not lost: a later live
    // partial is merged into a preview that no longer lists b.
    EXPECT_EQ(f.inventory, before.inventory);
    ASSERT_NE(f.restoredPreview, before.restoredPreview);
    EXPECT_EQ(f.restoredPreview->root.node("/vol/b"), nullptr);
    EXPECT_EQ(f.revision, before.revision);
    EXPECT_EQ(f.contentRevision, before.contentRevision);
    {
        std::lock_guard guard(live->mutex);
        live->onMeasure = nullptr;
    }

    // Cancelled inside the build itself (the residual's name is asked for
    // mid-build): the held files are not taken, so the same list rebuilds later.
    ASSERT_TRUE(worker->consume(snapshot(Provenance::validated, scanned(200 * GB), kCaptured + 10)).get());
    const std::vector<HeldFile> held{HeldFile{7, 42, "/vol/log", 8 * GB, {}}};
    // Armed only after the scan was consumed, because that build asks for the name as well and
    // would have used up the single stop.
    volumes.arm();
    const int asked = volumes.asked;
    EXPECT_THROW(worker->heldFilesChanged(held, volumes.source.get_token()).get(), CancellationError);
    // Proves that the build got as far as the residual's name; a cancellation noticed earlier
    // would make the test pass without trying the middle of a build.
    EXPECT_GT(volumes.asked, asked);
    f = worker->fields().get();
    // The list must not be stored by the cancelled call. If it were, the same list would compare
    // as equal next time and the map would never show the file.
    EXPECT_TRUE(f.heldFiles.empty());
    // No token is passed and the stop has been spent, so the same call now runs to its end.
    const auto rebuilt = worker->heldFilesChanged(held).get();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->revision, f.revision + 1);
}

// The main thread in this test runs every job at once where it is posted.
class SynchronousMainExecutor final : public MainExecutor {
public:
    // Running the job inline keeps the calls below on the posting thread, whose id is then
    // compared with those that built the maps.
    void post(std::function<void()> job) override { job(); }
};

TEST_F(MapWorker, BuildsNothingOnTheCallingThread) {
    auto worker = make();
    SynchronousMainExecutor main;
    std::thread::id mainThread;
    main.post([&] {
        mainThread = std::this_thread::get_id();
        // The calling thread must not count as the worker's executor, although it waits there for
        // each result.
        EXPECT_FALSE(worker->isOnExecutor());
        // 400 GB scanned of 600 GB used leaves a residual, so the build asks for the file system's
        // name and its thread is noted down.
        ASSERT_TRUE(worker->consume(snapshot(Provenance::validated, scanned(200 * GB))).get());
        worker->update({test::candidate("/vol/a/x", GB)}, given).get();
        ASSERT_TRUE(worker->record({recorded("VOL", kCaptured + 1, {"/vol/b", std::nullopt, GB})}).get());
        ASSERT_TRUE(worker->heldFilesChanged({HeldFile{7, 42, "/vol/log", 8 * GB, {}}}).get());
        ASSERT_TRUE(worker->measuredProtectedSpace({"VOL", kCaptured, {}}).get());
        worker->focus("usage:///vol/a").get();
    });
    // The set is filled on the executor, so it is read under the same mutex.
    std::lock_guard guard(volumes.mutex);
    EXPECT_GE(volumes.threads.size(), 1u) << "every build above asked for the residual's name";
    EXPECT_FALSE(volumes.threads.contains(mainThread));
}

}  // namespace
}  // namespace dravik

namespace dravik {
namespace {

using Provenance = DiskMapSnapshotProvenance;

// The real scanner's stream over a small tree, read the way the map session
// reads it, into a worker per scan: a first scan, then one that shows the
// saved map first.
TEST(MapWorkerWithScanner, TurnsEverySnapshotOfARealScanIntoTheNextRevision) {
    test::TempTree tree;
    const std::string root = tree.makeDir("vol");
    for (const char* branch : {"a", "b", "c"}) {
        tree.makeAllocatedFile(std::string("vol/") + branch + "/one", 8192);
        tree.makeAllocatedFile(std::string("vol/") + branch + "/sub/two", 4096);
    }
    // Shared by both scans, as are the tree and its support folder, so the second scan can find
    // what the first one saved.
    test::ScriptedChangeJournal journal;
    StorageVolume volume;
    volume.id = "TREE";
    volume.name = "vol";
    volume.mountPath = root;

    std::vector<std::vector<Provenance>> seen;
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        DiskMapScanEnvironment env(std::make_shared<const NativeDiskUsageScanner>(test::volumeScanner()), journal);
        env.cacheDirectory = tree.path("support");
        env.volumeIdentity = [](const std::string&) { return std::string("TREE"); };
        // Only the scan and the disk are real here: the fallback storage is a mere {1, 1}, and the
        // identity is fixed to match the volume's id.
        DiskMapWorker worker(volume, {}, {1, 1}, DiskMapWorker::defaultStorageSnapshot,
                             [](const std::string&) { return std::string("TREE"); });

        // A first map without an inventory takes revision 1, which gives the loop a known number
        // to count on from.
        auto last = worker.update().get();
        ASSERT_EQ(last.revision, 1u);
        ASSERT_EQ(last.contentRevision, 1u);
        auto stream = WholeDiskScanner::snapshots(root, 4, env, 0, std::nullopt, DiskScanPace::foreground());
        std::vector<Provenance> provenances;
        // Tells whether the worker already holds a complete map, the one state in which a snapshot
        // may leave it unchanged.
        bool completeHeld = false;
        while (auto s = stream.next()) {
            provenances.push_back(s->provenance);
            const auto u = worker.consume(*s).get();
            if (!u) {
                EXPECT_TRUE(completeHeld && s->provenance == Provenance::livePartial) << "only a live partial after a complete map";
                continue;
            }
            // Counted from the last published update, not from the snapshot before, since an
            // ignored partial uses up no revision.
            EXPECT_EQ(u->revision, last.revision + 1);
            EXPECT_EQ(u->contentRevision, last.contentRevision + 1);
            ASSERT_TRUE(u->inventory);
            EXPECT_EQ(u->inventory->provenance, s->provenance);
            // The worker must not alter the total of a scan that met no changes on disk. The bound
            // below is the file data alone: 3 * 12288 = 36864 bytes.
            EXPECT_EQ(u->inventory->root.size, s->root.size);
            EXPECT_GE(u->inventory->root.size, 3 * (8192 + 4096));
            // Progress belongs to the running scan and is taken out of the inventory the worker
            // keeps, even where the snapshot carried it.
            EXPECT_FALSE(u->inventory->progress);
            EXPECT_EQ(u->presentation.root->id, "disk://root");
            // Read before the update is moved from on the next line.
            completeHeld = u->inventory->isComplete;
            last = std::move(*u);
        }
        ASSERT_FALSE(provenances.empty());
        EXPECT_EQ(provenances.back(), Provenance::validated);
        EXPECT_EQ(last.inventory->provenance, Provenance::validated);
        seen.push_back(provenances);
    }
    // A failed ASSERT in the loop leaves the test, so both scans have added their list by the time
    // the second one is read.
    EXPECT_EQ(seen[1].front(), Provenance::cachedPreview) << "the second scan shows the saved map first";
}

}  // namespace
}  // namespace dravik

/*
 * Checks the two factories that turn a disk map or a cleanup scan into a story checkpoint. Both
 * return nothing when the source's state or its storage figures are unusable, and that is tested
 * before the contents. The map tests start from one small home tree and vary where the map came
 * from and which totals it carries; the scan tests start from three candidates. Fields that belong
 * to the other kind of source must stay unset.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "AreaFixtures.h"
#include "core/json/JsonCoding.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {
namespace {

constexpr std::int64_t kMB = 1'000'000;
const StorageSnapshot kStorage{2'000 * kMB, 1'000 * kMB};  // 1,000 MB used
// The quarter second has an exact binary form and comes back as the 250 milliseconds at the end of
// the map checkpoint's id.
const Date kCaptured = Date::since1970(1'800'000'000.25);

// "/" → "/Users" → "/Users/ann" with Downloads, Pictures and a folder too
// small for the folder digest.
DiskMapNode homeTree() {
    using test::mapNode;
    // Each parent's size is the sum of its children, 200 + 100 + 10 = 310 MB, so no bytes are left
    // over at any level.
    DiskMapNode ann = mapNode("/Users/ann", 310 * kMB,
                              {mapNode("/Users/ann/Downloads", 200 * kMB), mapNode("/Users/ann/Pictures", 100 * kMB),
                               mapNode("/Users/ann/tiny", 10 * kMB)});
    DiskMapNode root = mapNode("/", 310 * kMB, {mapNode("/Users", 310 * kMB, {std::move(ann)})});
    return root;
}

// Leaves the domain and overview totals empty; a test that needs carried totals has to set them
// itself.
DiskMapInventorySnapshot finishedMap(DiskMapSnapshotProvenance provenance) {
    DiskMapInventorySnapshot map;
    map.root = homeTree();
    map.isComplete = true;
    map.isFinished = true;
    map.provenance = provenance;
    map.accessLevel = DiskMapAccessLevel::full;
    map.volumeID = "vol-A";
    map.capturedAt = kCaptured;
    map.validatedEventID = 42;
    map.scannerRevision = 13;
    return map;
}

// A domain that is not listed gives 0, so this cannot tell a missing entry from one with no bytes.
std::int64_t domainBytes(const StorageStoryCheckpoint& c, StorageDomain domain) {
    for (const auto& total : c.domains)
        if (total.domain == domain) return total.bytes;
    return 0;
}

std::int64_t sum(const std::map<std::string, std::int64_t>& kinds) {
    // std::accumulate adds up in the type of its start value, so the explicit std::int64_t keeps
    // the sum in 64 bits.
    return std::accumulate(kinds.begin(), kinds.end(), std::int64_t{0},
                           [](std::int64_t s, const auto& entry) { return s + entry.second; });
}

// Storage is usable when the total is above 0 and the free bytes lie between 0 and the total. The
// map must also be finished and not be a live partial one; a partial result that has finished does
// qualify.
TEST(CheckpointFactories, AMapCheckpointOnlyForAFinishedMapThatIsNotLiveAndUsableStorage) {
    struct Case {
        const char* name;
        DiskMapSnapshotProvenance provenance;
        bool finished;
        StorageSnapshot storage;
        bool made;
    };
    const Case cases[] = {
        {"validated", DiskMapSnapshotProvenance::validated, true, kStorage, true},
        {"partial result", DiskMapSnapshotProvenance::partialResult, true, kStorage, true},
        {"cached preview", DiskMapSnapshotProvenance::cachedPreview, true, kStorage, true},
        {"live partial", DiskMapSnapshotProvenance::livePartial, true, kStorage, false},
        {"unfinished", DiskMapSnapshotProvenance::validated, false, kStorage, false},
        {"available above total", DiskMapSnapshotProvenance::validated, true, {100, 101}, false},
        {"negative available", DiskMapSnapshotProvenance::validated, true, {100, -1}, false},
        {"no total", DiskMapSnapshotProvenance::validated, true, {0, 0}, false},
    };
    for (const Case& c : cases) {
        DiskMapInventorySnapshot map = finishedMap(c.provenance);
        // Overrides the finished state set by the helper, so a case differs from a good map in one
        // respect.
        map.isFinished = c.finished;
        EXPECT_EQ(StorageStoryCheckpoint::diskMap(map, c.storage, test::usersLayout()).has_value(), c.made) << c.name;
    }
}

TEST(CheckpointFactories, ACachedPreviewWithoutTotalsSumsItsTreeAndAFinalResultKeepsWhatItCarries) {
    // The preview's totals come from the tree: every mapped byte is counted
    // before the rest of the used space goes to unmapped.
    auto preview = StorageStoryCheckpoint::diskMap(finishedMap(DiskMapSnapshotProvenance::cachedPreview), kStorage,
                                                   test::usersLayout());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->mappedBytes, 310 * kMB);
    EXPECT_EQ(domainBytes(*preview, StorageDomain::downloads), 200 * kMB);
    EXPECT_EQ(domainBytes(*preview, StorageDomain::media), 100 * kMB);
    // 1,000 MB used less the 310 MB mapped leaves 690 MB.
    EXPECT_EQ(domainBytes(*preview, StorageDomain::unmapped), 690 * kMB);
    ASSERT_TRUE(preview->overviewKinds);
    // The kinds add up to all the used space, not just the 310 MB of the tree, so the unmapped
    // rest is among them.
    EXPECT_EQ(sum(*preview->overviewKinds), 1'000 * kMB);
    EXPECT_GE(preview->overviewKinds->at("personalFiles"), 200 * kMB);

    // A validated map with empty totals gets none computed.
    auto validated = StorageStoryCheckpoint::diskMap(finishedMap(DiskMapSnapshotProvenance::validated), kStorage,
                                                     test::usersLayout());
    ASSERT_TRUE(validated);
    // The same tree with its 310 MB is present here too, but it is not summed for a validated map.
    // All 1,000 MB of used space therefore ends up as unmapped.
    EXPECT_EQ(validated->mappedBytes, 0);
    EXPECT_EQ(validated->domains, (std::vector<StorageDomainTotal>{{StorageDomain::unmapped, 1'000 * kMB}}));
    EXPECT_FALSE(validated->overviewKinds);

    // Carried totals are used as they are, also by a preview; negative ones
    // count nothing toward the mapped bytes, which never exceed the used.
    for (auto provenance : {DiskMapSnapshotProvenance::validated, DiskMapSnapshotProvenance::cachedPreview}) {
        DiskMapInventorySnapshot map = finishedMap(provenance);
        // The -5 counts as 0, so the mapped bytes are 400 MB and not five bytes less.
        map.domainTotals = {{StorageDomain::documents, 400 * kMB}, {StorageDomain::downloads, -5}};
        map.overviewKindTotals = {{OverviewStorageKind::personalFiles, 400 * kMB}};
        auto checkpoint = StorageStoryCheckpoint::diskMap(map, kStorage, test::usersLayout());
        ASSERT_TRUE(checkpoint);
        EXPECT_EQ(checkpoint->mappedBytes, 400 * kMB);
        EXPECT_EQ(domainBytes(*checkpoint, StorageDomain::documents), 400 * kMB);
        // The tree has 100 MB in Pictures, so a 0 here shows that the carried totals were not
        // topped up from it.
        EXPECT_EQ(domainBytes(*checkpoint, StorageDomain::media), 0);
        EXPECT_EQ(checkpoint->overviewKinds->at("personalFiles"), 400 * kMB);

        map.domainTotals = {{StorageDomain::documents, 1'500 * kMB}, {StorageDomain::downloads, 900 * kMB}};
        // 1,500 + 900 = 2,400 MB is cut to the 1,000 MB in use.
        EXPECT_EQ(StorageStoryCheckpoint::diskMap(map, kStorage, test::usersLayout())->mappedBytes, 1'000 * kMB);
    }
}

TEST(CheckpointFactories, AMapCheckpointIsIdentifiedByTheMapAndCarriesItsLargeFolders) {
    DiskMapInventorySnapshot map = finishedMap(DiskMapSnapshotProvenance::partialResult);
    map.accessLevel = DiskMapAccessLevel::limited;
    auto checkpoint = StorageStoryCheckpoint::diskMap(map, kStorage, test::usersLayout());
    ASSERT_TRUE(checkpoint);
    // The parts are the volume, the validated event, the scanner revision, the access level and
    // the capture time in milliseconds. A map that differs in one of them gets another id.
    EXPECT_EQ(checkpoint->id, "map:vol-A:42:13:limited:1800000000250");
    EXPECT_EQ(checkpoint->source, StorageStorySource::diskMap);
    EXPECT_EQ(checkpoint->capturedAt, kCaptured);
    EXPECT_EQ(checkpoint->volumeID, "vol-A");
    EXPECT_EQ(checkpoint->storage, kStorage);
    EXPECT_EQ(checkpoint->accessLevel, DiskMapAccessLevel::limited);
    EXPECT_EQ(checkpoint->scannerRevision, 13);
    EXPECT_TRUE(checkpoint->includedCategories.empty());
    // These fields are filled by a scan checkpoint and stay unset for a map.
    EXPECT_FALSE(checkpoint->scanStatus || checkpoint->reviewableBytes || checkpoint->safeBytes ||
                 checkpoint->foldersSaved);
    // Folders under 50,000,000 bytes are left out of the digest.
    ASSERT_TRUE(checkpoint->folders);
    // The digest keeps the tree's nesting, so the path down is "/", then "/Users", then
    // "/Users/ann". at() throws if a level is missing instead of reading past the end.
    const StorageFolderSize& ann = checkpoint->folders->children.at(0).children.at(0);
    EXPECT_EQ(ann.path, "/Users/ann");
    // The third child, tiny, has 10 MB and falls under the limit.
    ASSERT_EQ(ann.children.size(), 2u);
    EXPECT_EQ(ann.children[0].path, "/Users/ann/Downloads");
    EXPECT_EQ(ann.children[1].path, "/Users/ann/Pictures");
}

// Builds 30 MB left at the default safety, 20 MB to review and 500 MB already missing. The sizes
// differ so that a wrong sum shows which candidate was counted.
ScanSnapshot scan(ScanStatus status) {
    ScanSnapshot s;
    s.id = Uuid::parse("0A1B2C3D-0000-4000-8000-00000000000E").value();
    s.completedAt = kCaptured;
    s.status = status;
    s.storage = kStorage;
    // Differs from the "vol-A" the tests pass in, so a checkpoint that used this one would be
    // noticed.
    s.volumeID = "the scan's own";
    ScanCandidate safe;
    safe.size = 30 * kMB;
    ScanCandidate review;
    review.size = 20 * kMB;
    review.safety = SafetyLevel::review;
    ScanCandidate gone;
    gone.size = 500 * kMB;
    gone.state = CandidateState::missing;
    s.candidates = {safe, review, gone};
    return s;
}

TEST(CheckpointFactories, AScanCheckpointOnlyForAReadyOrPartialScanWithUsableStorage) {
    // Lists the finished states first; a scan that never ran, is still running, was cancelled or
    // failed gives no checkpoint.
    const std::pair<ScanStatus, bool> statuses[] = {
        {ScanStatus::ready, true},       {ScanStatus::partial, true},    {ScanStatus::neverScanned, false},
        {ScanStatus::scanning, false},   {ScanStatus::cancelled, false}, {ScanStatus::failed, false},
    };
    for (auto [status, made] : statuses)
        EXPECT_EQ(StorageStoryCheckpoint::cleanupScan(scan(status), "vol-A").has_value(), made)
            << json::encodeCompact(status);
    // The same three unusable figures as for a map: more free than total, negative free bytes and
    // no total.
    for (StorageSnapshot storage : {StorageSnapshot{100, 101}, StorageSnapshot{100, -1}, StorageSnapshot{0, 0}}) {
        ScanSnapshot s = scan(ScanStatus::ready);
        s.storage = storage;
        EXPECT_FALSE(StorageStoryCheckpoint::cleanupScan(s, "vol-A")) << storage.total << " " << storage.available;
    }
}

TEST(CheckpointFactories, AScanCheckpointCarriesTheScansFiguresAndTheCategoriesItCovered) {
    auto checkpoint = StorageStoryCheckpoint::cleanupScan(scan(ScanStatus::partial), "vol-A");
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->id, "scan:0A1B2C3D-0000-4000-8000-00000000000E");
    EXPECT_EQ(checkpoint->volumeID, "vol-A");  // the caller's, not the scan's own
    EXPECT_EQ(checkpoint->capturedAt, kCaptured);
    EXPECT_EQ(checkpoint->source, StorageStorySource::cleanupScan);
    EXPECT_EQ(checkpoint->scanStatus, ScanStatus::partial);
    // 30 + 20 = 50 MB: the missing candidate's 500 MB is left out, while the safe one counts here
    // as well as in safeBytes.
    EXPECT_EQ(checkpoint->reviewableBytes, 50 * kMB);
    EXPECT_EQ(checkpoint->safeBytes, 30 * kMB);
    EXPECT_TRUE(checkpoint->domains.empty());
    EXPECT_FALSE(checkpoint->mappedBytes || checkpoint->accessLevel || checkpoint->folders ||
                 checkpoint->overviewKinds);
    // Nothing was skipped, so all seven categories count as covered, even for a partial scan.
    EXPECT_EQ(checkpoint->includedCategories.size(), 7u);

    ScanSnapshot skippedSome = scan(ScanStatus::ready);
    skippedSome.skippedCategories = {ScanCategory::trash, ScanCategory::logs};
    // The covered set is what remains after the skipped ones are taken away, here 7 - 2 = 5.
    EXPECT_EQ(StorageStoryCheckpoint::cleanupScan(skippedSome, "vol-A")->includedCategories,
              (std::set<ScanCategory>{ScanCategory::caches, ScanCategory::installers, ScanCategory::leftovers,
                                      ScanCategory::largeFiles, ScanCategory::developer}));
    ScanSnapshot skippedAll = scan(ScanStatus::ready);
    skippedAll.skippedCategories.assign(kAllScanCategories.begin(), kAllScanCategories.end());
    // A scan that skipped everything still makes a checkpoint, with an empty set; the arrow relies
    // on the result being there.
    EXPECT_TRUE(StorageStoryCheckpoint::cleanupScan(skippedAll, "vol-A")->includedCategories.empty());
}

}  // namespace
}  // namespace dravik

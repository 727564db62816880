/*
 * Checks what two checkpoints say about each other: which domains changed, which folders explain
 * the change, and how much used space the folder trees leave unexplained. Domain deltas first need
 * two comparable maps, while folder changes come from matching two trees by id and walking down to
 * the deepest folder that accounts for a difference. StorageFolderChange::between takes the
 * minimum size from its caller; folderChanges applies 500 MB and leaves out the root's own
 * remainder. Most inputs start from the fixtures' defaults, so a case shows only what it changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StoryFixtures.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageStoryComparison.h"

namespace dravik {
namespace {

using test::change;
using test::elsewhere;
using test::folder;
using test::kGB;
using test::map;
using test::MapSpec;

// Stands for sizes no disk reports, to drive the arithmetic to its limits.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(StorageStoryComparison, DomainsCompareOnlyBetweenSteadyFullMapsOfOneVolume) {
    // Used 500 GB on both sides; the older map covers 0.90 of it.
    struct Case {
        const char* name;
        std::function<void(MapSpec& older, MapSpec& newer)> change;
        // Passed on as the comparison's third member. When true, scanner revisions that differ, or
        // are missing on one side, no longer prevent a comparison.
        bool across = false;
        bool comparable = true;
    };
    // Coverage is mapped bytes over used bytes: 475 of 500 GB is 0.95, a gap of 0.05 that still
    // passes, while 480 GB gives 0.96 and is refused. With 0 bytes in use there is no such ratio,
    // so the pair is refused too. Two absent revisions count as equal; one absent does not match
    // 13.
    const Case cases[] = {
        {"coverage 0.90 and 0.95", [](MapSpec&, MapSpec& n) { n.mappedBytes = 475 * kGB; }},
        {"coverage 0.90 and 0.96", [](MapSpec&, MapSpec& n) { n.mappedBytes = 480 * kGB; }, false, false},
        {"no mapped bytes", [](MapSpec& o, MapSpec&) { o.mappedBytes.reset(); }, false, false},
        {"mapped bytes 0", [](MapSpec&, MapSpec& n) { n.mappedBytes = 0; }, false, false},
        {"nothing in use", [](MapSpec&, MapSpec& n) { n.used = 0; }, false, false},
        {"another volume", [](MapSpec&, MapSpec& n) { n.volume = "vol-B"; }, false, false},
        {"limited access", [](MapSpec& o, MapSpec&) { o.accessLevel = DiskMapAccessLevel::limited; }, false, false},
        {"access unknown", [](MapSpec&, MapSpec& n) { n.accessLevel.reset(); }, false, false},
        {"no domains", [](MapSpec&, MapSpec& n) { n.domains.clear(); }, false, false},
        {"revisions absent", [](MapSpec& o, MapSpec& n) { o.scannerRevision.reset(), n.scannerRevision.reset(); }},
        {"revision absent and 13", [](MapSpec& o, MapSpec&) { o.scannerRevision.reset(); }, false, false},
        {"revision absent and 13, across", [](MapSpec& o, MapSpec&) { o.scannerRevision.reset(); }, true, true},
        {"revisions 12 and 13", [](MapSpec& o, MapSpec&) { o.scannerRevision = 12; }, false, false},
        {"revisions 12 and 13, across", [](MapSpec& o, MapSpec&) { o.scannerRevision = 12; }, true, true},
    };
    for (const auto& c : cases) {
        // Untouched, these two specs are comparable, so a refusal comes from the case's own
        // change.
        MapSpec older, newer{.seconds = 3600};
        c.change(older, newer);
        const StorageStoryComparison comparison{map("a", older), map("b", newer), c.across};
        EXPECT_EQ(comparison.hasComparableDomains(), c.comparable) << c.name;
        // Both maps hold the same domains in most cases, yet a comparable pair still gives a list,
        // because unchanged domains appear with 0. An empty list therefore means not comparable,
        // not unchanged.
        EXPECT_EQ(comparison.domainDeltas().empty(), !c.comparable) << c.name;
    }

    // Only maps compare; a scan at the same figures does not.
    StorageStoryComparison scan{map("a", {}), map("b", {}), false};
    // Only the source changes after building, so nothing else can explain the refusal.
    scan.older.source = StorageStorySource::cleanupScan;
    EXPECT_FALSE(scan.hasComparableDomains());
}

TEST(StorageStoryComparison, DomainDeltasListTenDomainsLargestFirst) {
    using D = StorageDomain;
    // mappedBytes keeps its default on both sides, so the maps stay comparable although these
    // totals are tiny.
    MapSpec older{.domains = {{D::media, 100}, {D::downloads, 50}, {D::documents, -40}, {D::unmapped, 5}}};
    MapSpec newer{.domains = {{D::media, 40},
                              {D::media, 20},  // repeats add up
                              {D::downloads, 55},
                              {D::applications, 5},
                              {D::documents, 30},
                              {D::unmapped, 900}}};
    const StorageStoryComparison comparison{map("a", older), map("b", newer), false};
    // Order goes by magnitude, so media's -40 comes first: 100 before, 40 + 20 after. Documents
    // count from 0 rather than -40 and give 30, not 70. Unmapped is left out although it grew by
    // 895.
    EXPECT_EQ(comparison.domainDeltas(), (std::vector<StorageDomainDelta>{
                                             {D::media, -40},
                                             {D::documents, 30},  // a negative total counts 0
                                             {D::applications, 5},  // ties by raw value
                                             {D::downloads, 5},
                                             {D::applicationData, 0},
                                             {D::developerData, 0},
                                             {D::other, 0},
                                             {D::otherUserFiles, 0},
                                             {D::otherVolumes, 0},
                                             {D::systemManaged, 0},
                                         }));
}

// A comparison of two maps holding these trees, with these used bytes.
StorageStoryComparison withTrees(StorageFolderSize older, StorageFolderSize newer, std::int64_t olderUsed = 500 * kGB,
                                 std::int64_t newerUsed = 500 * kGB) {
    StorageStoryComparison comparison{map("a", {.used = olderUsed}), map("b", {.seconds = 60, .used = newerUsed}),
                                      false};
    // test::map sets no folders, so the trees are added once the checkpoints exist.
    comparison.older.folders = std::move(older);
    comparison.newer.folders = std::move(newer);
    return comparison;
}

TEST(StorageStoryComparison, FolderChangesSitAtTheDeepestFolderThatExplainsThem) {
    const auto tree = [](std::int64_t rootFiles, std::int64_t a, std::int64_t b) {
        // Parents include their children's bytes: /a holds 2 GB plus a, and the root 10 GB plus
        // rootFiles plus a. Growth passed as b must therefore be part of a as well, or /a would
        // not contain it.
        return folder("/", 10 * kGB + rootFiles + a,
                      {folder("/a", 2 * kGB + a, {folder("/a/b", kGB + b), folder("/a/c", kGB)}), folder("/d", 8 * kGB)});
    };
    // Files directly in the root explain nothing about folders.
    EXPECT_TRUE(withTrees(tree(0, 0, 0), tree(3 * kGB, 0, 0)).folderChanges().empty());
    // The same growth in a folder is listed at that folder.
    EXPECT_EQ(withTrees(tree(0, 0, 0), tree(0, 3 * kGB, 0)).folderChanges(),
              (std::vector<StorageFolderChange>{change("/a", 3 * kGB)}));

    // /a grew 700 MB, 600 MB of it in /a/b: the rest is below 500 MB, but
    // not below a caller's 100 MB.
    const auto older = tree(0, 0, 0);
    const auto newer = tree(0, 700'000'000, 600'000'000);
    // The root's 700 MB are fully explained by /a, so nothing remains to list there.
    EXPECT_EQ(withTrees(older, newer).folderChanges(),
              (std::vector<StorageFolderChange>{change("/a/b", 600'000'000)}));
    // The remaining 100 MB of /a equal the minimum and are listed, so the limit is inclusive.
    EXPECT_EQ(StorageFolderChange::between(older, newer, 100'000'000),
              (std::vector<StorageFolderChange>{change("/a/b", 600'000'000), elsewhere("/a", 100'000'000)}));
    // Only the magnitude of the minimum counts.
    EXPECT_EQ(StorageFolderChange::between(older, newer, -100'000'000),
              StorageFolderChange::between(older, newer, 100'000'000));

    // The root's unexplained rest is listed as the root's "#elsewhere".
    EXPECT_EQ(StorageFolderChange::between(tree(0, 0, 0), tree(kGB, 3 * kGB, 0), 500'000'000),
              (std::vector<StorageFolderChange>{change("/a", 3 * kGB), elsewhere("/", kGB)}));
}

TEST(StorageStoryComparison, VanishedAndAppearedFoldersAreListedOnce) {
    // /gone/x accounts for only 100 MB of the loss, too little to list, so the full 2 GB stay at
    // /gone.
    const auto older = folder("/", 10 * kGB,
                              {folder("/gone", 2 * kGB, {folder("/gone/x", 100'000'000)}), folder("/kept", 8 * kGB)});
    const auto newer = folder("/", 9 * kGB, {folder("/kept", 8 * kGB), folder("/new", kGB)});
    EXPECT_EQ(withTrees(older, newer).folderChanges(),
              (std::vector<StorageFolderChange>{change("/gone", -2 * kGB), change("/new", kGB)}));

    // Siblings that share an id: only the first one counts, once.
    const auto twiceOlder = folder("/", 10 * kGB, {folder("/a", kGB), folder("/a", 5 * kGB), folder("/b", kGB)});
    // The first entries give /a +2, /b +2 and /c +1 GB, with /c counted from 0.
    const auto twiceNewer = folder("/", 10 * kGB,
                                   {folder("/a", 3 * kGB), folder("/a", 9 * kGB), folder("/b", 3 * kGB),
                                    folder("/b", 7 * kGB), folder("/c", kGB), folder("/c", 2 * kGB)});
    // The root did not change, yet its listed children grew by 5 GB in total, so its remainder is
    // -5 GB. That is the largest magnitude and comes first.
    EXPECT_EQ(StorageFolderChange::between(twiceOlder, twiceNewer, 500'000'000),
              (std::vector<StorageFolderChange>{elsewhere("/", -5 * kGB), change("/a", 2 * kGB), change("/b", 2 * kGB),
                                                change("/c", kGB)}));
}

TEST(StorageStoryComparison, FolderChangesTieByPathInByteOrder) {
    // The siblings stand in a different order in the two trees, so they must be matched by id, not
    // by position.
    const auto older = folder("/", 0, {folder("/z", 0), folder("/\xC3\xA9", 0), folder("/A", 0)});
    const auto newer = folder("/", 3 * kGB, {folder("/\xC3\xA9", kGB), folder("/z", kGB), folder("/A", kGB)});
    // Bytes compare as unsigned: 0x41, then 0x7A, then 0xC3. Compared as signed chars, the last
    // path would move to the front.
    EXPECT_EQ(StorageFolderChange::between(older, newer, kGB),
              (std::vector<StorageFolderChange>{change("/A", kGB), change("/z", kGB), change("/\xC3\xA9", kGB)}));
}

TEST(StorageStoryComparison, DamagedTreesSaturateInsteadOfOverflowing) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // /small vanishes with 0 bytes, which is no change and must not be listed.
    const auto older = folder("/", 0, {folder("/a", kMax - 10), folder("/small", 0)});
    // From kMax - 10 to -20 is -kMax - 10, below what the type can hold, so /a stops at the lowest
    // value. The negative size is not raised to 0 here.
    const auto newer = folder("/", kMax, {folder("/a", -20), folder("/b", kMax), folder("/c", kMax)});
    // Added exactly, these changes come to kMax - 1, one byte short of the root's growth, and a
    // remainder of 1 byte is below the minimum.
    const std::vector<StorageFolderChange> expected{change("/a", kMin), change("/b", kMax), change("/c", kMax)};
    // Sorting needs the magnitude of /a's change, which plain negation of the lowest value cannot
    // give without overflow.
    EXPECT_EQ(StorageFolderChange::between(older, newer, 500'000'000), expected);
    // The smallest minimum has no positive twin: its magnitude is the largest.
    EXPECT_EQ(StorageFolderChange::between(older, newer, kMin), expected);
    // Used space falls by kMax while the root grows by kMax. The result would be -2 * kMax, so it
    // stops at the lowest value.
    EXPECT_EQ(withTrees(older, newer, kMax, 0).unmappedChange(), kMin);
}

TEST(StorageStoryComparison, ADeepChangeIsFoundAtTheBottomOfTheTree) {
    constexpr int kDepth = 5'000;
    // Built from the bottom up, with the same extra bytes at each level, so a parent's growth is
    // fully explained by its only child and just the last folder is listed.
    const auto chain = [&](std::int64_t extra) {
        StorageFolderSize node = folder("/d" + std::to_string(kDepth), kGB + extra);
        for (int level = kDepth - 1; level >= 0; --level) {
            StorageFolderSize parent = folder("/d" + std::to_string(level), kGB + extra);
            // Moving hands the subtree over; copying it at each of the 5,000 levels would make the
            // work grow with the square of the depth.
            parent.children.push_back(std::move(node));
            node = std::move(parent);
        }
        return node;
    };
    EXPECT_EQ(StorageFolderChange::between(chain(0), chain(kGB), 500'000'000),
              (std::vector<StorageFolderChange>{change("/d" + std::to_string(kDepth), kGB)}));
}

TEST(StorageStoryComparison, UnmappedChangeIsUsedSpaceTheTreesDoNotExplain) {
    const auto older = folder("/", 400 * kGB, {folder("/a", 100 * kGB)});
    const auto newer = folder("/", 401 * kGB, {folder("/a", 101 * kGB)});
    // Used space grew by 3 GB and the root by 1 GB, which leaves 2 GB. The growth of /a is already
    // in the root's total and must not be subtracted again.
    EXPECT_EQ(withTrees(older, newer, 450 * kGB, 453 * kGB).unmappedChange(), 2 * kGB);
    // Used space fell by 3 GB while the root still grew by 1 GB: -3 - 1 = -4.
    EXPECT_EQ(withTrees(older, newer, 453 * kGB, 450 * kGB).unmappedChange(), -4 * kGB);

    auto oneTree = withTrees(older, newer, 450 * kGB, 453 * kGB);
    // A missing tree means unknown, not empty. Read as 0 bytes, it would make the other tree look
    // like new growth.
    oneTree.older.folders.reset();
    EXPECT_EQ(oneTree.unmappedChange(), 0);
    EXPECT_TRUE(oneTree.folderChanges().empty());
}

}  // namespace
}  // namespace dravik

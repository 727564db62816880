// Moving an exFAT volume's start on images made by sgdisk and mkfs.exfat:
// the result judged by fsck.exfat and dump.exfat and read back file by
// file; every stop and every refusal leaves the old volume readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ExFATImages.h"
#include "RecordingSectorDevice.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GPT.h"
#include "exfatgrow/GrowError.h"
#include "exfatgrow/MoveStartPlan.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

using test::kPartitionStart;
using test::listing;
using test::pattern;
using test::readBytes;
using test::resealBoot;
using test::sectorsOf;
using test::writeBytes;

// Exercises MoveStartPlan on disk images: a plan is built from a store, writeVolume writes the new
// volume, and commit switches the partition table over to it. The fixture makes images filled with
// chained, contiguous, empty and bad-marked clusters, and listings taken before and after must
// agree. Further tests look at the FAT, boot region and folder bytes a plan computes. The last
// ones replay recorded writes, damage the new tables or the old boot region, and provoke refusals,
// checking which volume the table names or that nothing was written.
constexpr std::uint64_t kBase = kPartitionStart * 512;
constexpr std::uint64_t kPartitionSectors = test::kPartitionBytes / 512;

// Turns a refusal into a string to compare. An empty result means that nothing was thrown;
// exceptions of other types pass through and fail the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}



// The plan tests count on this content: 306 files (beach.jpg, 300 in Many, five in the root) and,
// with the root, four folders. A change here must be carried into those counts and into the
// metadata order that the FAT test expects.
void fill(test::ExFATFiller& filler) {
    const std::string photos = filler.addFolder("", u"Photos", 2);
    const std::string y2024 = filler.addFolder(photos, u"2024", 1, false);
    filler.addFile(y2024, u"beach.jpg", pattern(3 * filler.clusterBytes() + 5, 1));
    const std::string many = filler.addFolder("", u"Many", 8);
    // The letter is i % 26 and the second character i / 26 above '0', so no two names are alike: 0
    // gives "na0", 26 gives "na1", 299 gives "nn;". Only every fiftieth file has content, the
    // others own no cluster.
    for (int i = 0; i < 300; ++i)
        filler.addFile(many, u"n" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'0' + i / 26),
                       i % 50 == 0 ? pattern(100, static_cast<std::uint8_t>(i)) : Bytes{});
    // The two files take alternate clusters from one list, so neither is contiguous and both need
    // their FAT chains. even.bin is one byte short of three clusters, which covers a partly used
    // last cluster.
    const auto free = filler.freeClusters(6);
    filler.addFile("", u"odd.bin", pattern(3 * filler.clusterBytes(), 2), {free[0], free[2], free[4]});
    filler.addFile("", u"even.bin", pattern(3 * filler.clusterBytes() - 1, 3), {free[1], free[3], free[5]});
    filler.addFile("", u"contiguous.bin", pattern(3 << 20, 4), {}, false);
    filler.addFile("", u"empty.txt", {});
    filler.addFile("", u"Ünïcödé ファイル", pattern(10, 5));
    filler.markBad(filler.freeClusters(1, 300)[0]);
    filler.flush();
}


// Reads the table from the store on each call, so the answer follows what a commit has just
// written.
std::uint64_t partitionStart(BlockStore& store) { return GPT::read(store).partitions().at(0).startLBA; }

struct MoveStartPlanImage : ::testing::Test {
    test::TempTree tree;

    // The filler is gone when this returns, so a test opens its BlockStore on an image nobody else
    // is still filling.
    std::string filledDisk(const std::string& sgdisk, const std::string& mkfs, const std::string& name,
                           const std::vector<std::string>& arguments) {
        const std::string disk = test::makeExfatDisk(sgdisk, mkfs, tree, name, arguments);
        test::ExFATFiller filler(disk, kPartitionStart);
        fill(filler);
        return disk;
    }
};

TEST_F(MoveStartPlanImage, GrowingKeepsEveryFileAndPassesFsck) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    for (const char* clusterSize : {"4K", "32K", "128K"}) {
        SCOPED_TRACE(clusterSize);
        const std::string disk = filledDisk(sgdisk, mkfsExfat, std::string("grow-") + clusterSize + ".img",
                                            {"-c", clusterSize});
        BlockStore store(disk, true, 512);
        const auto before = listing(store, kPartitionStart);
        // No start is given, so the plan picks one itself: sector 2048, which is 1 MiB at 512
        // bytes per sector.
        const MoveStartPlan plan(store, 0, std::nullopt);
        EXPECT_EQ(plan.newStartLBA(), 2048u);
        // Clusters are added in front of the old ones, so numbers go up: old cluster c is c +
        // delta in the new volume.
        EXPECT_GT(plan.delta(), 0);
        EXPECT_EQ(plan.fileCount(), 306u);
        EXPECT_EQ(plan.folderCount(), 4u);
        EXPECT_EQ(plan.oldBytes(), test::kPartitionBytes);
        // The end of the partition stays where it was, so the gain is exactly the sectors between
        // the new and the old start.
        EXPECT_EQ(plan.newBytes(), test::kPartitionBytes + (kPartitionStart - 2048) * 512);
        plan.writeVolume(store);
        // Taken before commit but compared with the disk after it, so they must hold for the
        // finished state too.
        const std::vector<SectorDigest> digests = plan.rollbackDigests();
        plan.commit(store);

        ASSERT_EQ(partitionStart(store), 2048u);
        // Compared by path and content rather than by cluster, because the numbers have changed.
        EXPECT_EQ(listing(store, 2048), before);
        // The digests describe the disk as written.
        for (const SectorDigest& digest : digests) {
            const Bytes bytes = store.read(digest.lba, static_cast<std::int64_t>(digest.count));
            EXPECT_EQ(SectorDigest::of(digest.lba, bytes, 512), digest);
        }
        const std::uint64_t newSectors = kPartitionSectors + kPartitionStart - 2048;
        const std::string part = tree.path("grown-part.img");
        test::cutPartition(disk, 2048, newSectors, part);
        const test::CommandResult fsck = test::runCommand({fsckExfat, "-n", part});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        EXPECT_NE(fsck.output.find("clean"), std::string::npos) << fsck.output;
        const test::CommandResult dump = test::runCommand({dumpExfat, part});
        EXPECT_NE(dump.output.find(std::to_string(plan.clusterCount())), std::string::npos) << dump.output;
        EXPECT_NE(dump.output.find(std::to_string(plan.volumeLength())), std::string::npos) << dump.output;
        std::filesystem::create_directories(DRAVIK_TEST_ARTIFACT_DIR);
        // Each pass overwrites the copy of the one before, so the 128K volume is what remains in
        // the artifact folder.
        std::filesystem::copy_file(part, std::string(DRAVIK_TEST_ARTIFACT_DIR) + "/grown-part.img",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(MoveStartPlanImage, ShrinkingAVolumeWhoseFrontIsFreeKeepsEveryFile) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    // A new start before the old heap would put the new tables on the old
    // FAT, which the write guard refuses; from the heap on it works.
    for (const std::uint64_t extra : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{8 * 1000 + 5}}) {
        SCOPED_TRACE(extra);
        const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "shrink.img", {"-c", "4K"});
        // Byte 88 of the boot sector holds the cluster heap offset, counted in sectors from the
        // start of the volume. It is read from the image because mkfs.exfat chooses it.
        const std::uint64_t move = u32(readBytes(disk, kBase + 88, 4), 0) + extra;
        {
            test::ExFATFiller filler(disk, kPartitionStart);
            // Must come before fill: a plan is refused while files are still stored in the part
            // that the shrink gives up.
            filler.freeTheFront(4096);
            fill(filler);
        }
        BlockStore store(disk, true, 512);
        const auto before = listing(store, kPartitionStart);
        const MoveStartPlan plan(store, 0, kPartitionStart + move);
        // The clusters lost at the front pull the numbers of the remaining ones down.
        EXPECT_LT(plan.delta(), 0);
        EXPECT_EQ(plan.newBytes(), test::kPartitionBytes - move * 512);
        plan.writeVolume(store);
        plan.commit(store);
        ASSERT_EQ(partitionStart(store), plan.newStartLBA());
        EXPECT_EQ(listing(store, plan.newStartLBA()), before);
        const std::string part = tree.path("shrunk-part.img");
        test::cutPartition(disk, plan.newStartLBA(), plan.volumeLength(), part);
        const test::CommandResult fsck = test::runCommand({fsckExfat, "-n", part});
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
}

TEST_F(MoveStartPlanImage, TheTableDecidesWhatCanMove) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    // Less than 1 MiB in front of an unaligned partition: asked to grow, it
    // must not shrink instead.
    const std::string unaligned = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "unaligned.img", {"-c", "4K"}, 2047);
    {
        BlockStore store(unaligned, false, 512);
        EXPECT_EQ(errorOf([&] { MoveStartPlan(store, 0, std::nullopt); }), "The partition can’t shrink that far");
        // A start given in the free space takes the grow path (too small here for the FAT).
        EXPECT_EQ(errorOf([&] { MoveStartPlan(store, 0, 40); }),
                  "The free space before the partition is too small to grow into");
    }
    // A second partition whose entry overlaps the first by one sector is
    // refused before the volume is read.
    const std::string overlapping = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "overlap.img", {"-c", "4K"});
    const test::CommandResult added = test::runCommand({sgdisk, "-n2:2048:+1M", overlapping});
    ASSERT_EQ(added.exitCode, 0) << added.output;
    for (const std::uint64_t lba : {std::uint64_t{1}, sectorsOf(overlapping) - 1}) {
        // Each GPT header names its own entry array at byte 72. The primary header is in sector 1
        // and the backup in the last sector, and both copies get the same edit.
        const std::uint64_t entriesLBA = u64(readBytes(overlapping, lba * 512, 512), 72);
        // Entries are 128 bytes long, so the second one starts 128 bytes into the array.
        Bytes entry = readBytes(overlapping, entriesLBA * 512 + 128, 128);
        // The last LBA of a GPT entry is inclusive, so ending on kPartitionStart shares exactly
        // one sector.
        put64(entry, kPartitionStart, 40);  // ends on the first partition's first sector
        writeBytes(overlapping, entriesLBA * 512 + 128, entry);
        // The edit breaks the table's checksums. Without new ones the plan could meet a damaged
        // table instead of the overlap.
        test::resealHeader(overlapping, lba, true);
    }
    // Spoils the file system name in the boot sector. With two faults present, getting the table's
    // message shows that the table is judged first.
    writeBytes(overlapping, kBase + 3, Bytes{'X'});  // the volume would be refused too, later
    BlockStore store(overlapping, false, 512);
    EXPECT_EQ(errorOf([&] { MoveStartPlan(store, 0, std::nullopt); }), "The partition table has overlapping partitions");
}

TEST_F(MoveStartPlanImage, TheBootSectorKeepsAZeroPartitionOffsetAndPercentInUseFF) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    for (const bool nonZero : {false, true}) {
        const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "offset.img", {"-c", "4K"});
        Bytes boot = readBytes(disk, kBase, 512);
        put64(boot, nonZero ? kPartitionStart : 0, 64);
        // 0xFF means that the percentage isn't known and must stay so. The 3 is wrong for this
        // nearly empty volume, so a 0 in the result shows it was computed afresh.
        boot[112] = nonZero ? 3 : 0xFF;
        writeBytes(disk, kBase, boot);
        // The partition offset at byte 64 is covered by the boot checksum, so the region needs a
        // new one before a plan will read it.
        resealBoot(disk);
        BlockStore store(disk, true, 512);
        const MoveStartPlan plan(store, 0, std::nullopt);
        const Bytes& region = plan.newBootRegion();
        // A zero offset means the field is to be ignored and is carried over; any other value has
        // to follow the partition to 2048.
        EXPECT_EQ(u64(region, 64), nonZero ? 2048u : 0u);
        EXPECT_EQ(region[112], nonZero ? 0 : 0xFF);  // a few tables in 60,000 clusters round to 0 %
        // The checksum fills the last of the region's twelve sectors, number 11.
        EXPECT_EQ(u32(region, 11 * 512), bootChecksum(region, 512));
        // Leaves out the first sector, which gets new numbers, and the last, which holds the
        // checksum. All between must be copied byte for byte.
        EXPECT_EQ(Bytes(region.begin() + 512, region.end() - 512),
                  Bytes(plan.old().bootRegion().begin() + 512, plan.old().bootRegion().end() - 512));
    }
}

TEST_F(MoveStartPlanImage, NewFatCarriesChainsBadMarksAndFreshFolderChains) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = filledDisk(sgdisk, mkfsExfat, "fat.img", {"-c", "4K"});
    BlockStore store(disk, false, 512);
    const MoveStartPlan plan(store, 0, std::nullopt);
    const ExFATVolume& old = plan.old();
    const auto delta = plan.delta();
    // The bad mark sits on a cluster that is free in the bitmap and still comes along.
    std::vector<std::uint32_t> badMarks;
    // Cluster numbers start at 2, so the last valid one is clusterCount + 1.
    for (std::uint32_t c = 2; c < old.clusterCount() + 2; ++c)
        if (old.fat()[c] == 0xFFFFFFF7) badMarks.push_back(c);
    ASSERT_EQ(badMarks.size(), 1u);
    EXPECT_FALSE(old.isAllocated(badMarks[0]));
    EXPECT_EQ(plan.fatEntry(static_cast<std::uint32_t>(badMarks[0] + delta)), 0xFFFFFFF7u);
    // A folder with a FAT chain gets consecutive clusters ending in the end mark; one without gets none.
    const auto& metadata = plan.metadata();
    // The bitmap comes first, then the folders level by level: root, Photos, Many, 2024. The
    // indexes below depend on this order.
    ASSERT_EQ(metadata.size(), 5u);
    const std::uint32_t photos = metadata[2].firstCluster;
    // Photos was made with two clusters: one link to the next number, then the end mark.
    EXPECT_EQ(plan.fatEntry(photos), photos + 1);
    EXPECT_EQ(plan.fatEntry(photos + 1), 0xFFFFFFFFu);
    const std::uint32_t y2024 = metadata[4].firstCluster;
    // A zero here doesn't mean the cluster is free. The folder has no chain, so its use shows only
    // in metadataClusters.
    EXPECT_EQ(plan.fatEntry(y2024), 0u);
    EXPECT_TRUE(plan.metadataClusters().contains(y2024));
    // Relocated clusters are free in the new volume; added ones at the front are free.
    for (std::uint32_t c : plan.relocated()) EXPECT_EQ(plan.fatEntry(static_cast<std::uint32_t>(c + delta)), 0u);
    // One past the last valid cluster: the lookup answers 0 instead of failing.
    EXPECT_EQ(plan.fatEntry(plan.clusterCount() + 2), 0u);
    EXPECT_EQ(plan.fatEntry(0), old.fat()[0]);
}

TEST(MoveStartPlanRewrite, ClusterNumbersMoveAndChecksumsFollow) {
    // A root with a bitmap entry, a zero-length file with a stale cluster,
    // a file whose cluster is 0, a subfolder and a file.
    Bytes bytes(8 * 32 * 2, 0);
    bytes[0] = 0x81;
    put32(bytes, 5, 20);
    // Builds a file entry (0x85), its stream entry (0xC0) 32 bytes on, and one name entry (0xC1).
    // First cluster and length sit at 20 and 24 in the stream entry, so a set's first cluster is
    // at its start + 52.
    auto fileSet = [&](std::size_t at, std::uint16_t attributes, std::uint32_t first, std::uint64_t length) {
        bytes[at] = 0x85;
        bytes[at + 1] = 2;
        put16(bytes, attributes, at + 4);
        bytes[at + 32] = 0xC0;
        bytes[at + 35] = 1;
        put32(bytes, first, at + 32 + 20);
        put64(bytes, length, at + 32 + 24);
        bytes[at + 64] = 0xC1;
        put16(bytes, 'x', at + 66);
        // Last, because the checksum covers all three entries; a field set later would make it
        // wrong.
        put16(bytes, entrySetChecksum(bytes, at, 3), at + 2);
    };
    fileSet(32, 0x20, 9, 0);
    fileSet(128, 0x20, 0, 100);
    fileSet(224, 0x10, 20, 4096);
    fileSet(320, 0x20, 30, 4096);
    Directory root;
    root.bytes = bytes;
    // The map gives new places by the byte offset of the stream entry, with -1 for the bitmap. The
    // subfolder's set starts at 224, so its key is 224 + 32 = 256.
    const Bytes out = MoveStartPlan::rewrite(root, 10, {{-1, 77}, {256, 500}}, 123, 1000);
    EXPECT_EQ(u32(out, 20), 77u);
    EXPECT_EQ(u64(out, 24), 123u);
    // A file of length zero owns no cluster, so its stale 9 is cleared and not moved to 19.
    EXPECT_EQ(u32(out, 32 + 52), 0u);
    // Cluster 0 means none and must not become 10 by adding the delta.
    EXPECT_EQ(u32(out, 128 + 52), 0u);
    // The map wins over the delta: 500, not 20 + 10.
    EXPECT_EQ(u32(out, 224 + 52), 500u);
    EXPECT_EQ(u32(out, 320 + 52), 40u);
    EXPECT_NO_THROW(entrySets(out, ""));  // every checksum sealed again
    // The last file would land on 30 - 29 = 1, below the first valid cluster 2. The folder and the
    // bitmap are mapped to valid places, so they can't be the cause.
    EXPECT_EQ(errorOf([&] { MoveStartPlan::rewrite(root, -29, {{-1, 2}, {256, 2}}, 1, 1000); }),
              "/ has an entry that points outside the resized volume. Run First Aid on the Partitioning page first");
}

// A read-only view of an image in memory.
class ImageView final : public SectorDevice {
public:
    explicit ImageView(const Bytes& image) : m_image(image) {}
    Bytes read(std::uint64_t sector, std::int64_t count) override {
        return Bytes(m_image.begin() + sector * 512, m_image.begin() + (sector + count) * 512);
    }
    void write(std::span<const std::uint8_t>, std::uint64_t) override { throw GrowError("read only"); }
    void synchronize() override {}

private:
    // A reference, not a copy: the image must outlive the view.
    const Bytes& m_image;
};

// The volume the table names, read from `image`: its start and listing.
std::pair<std::uint64_t, std::map<std::string, std::string>> whatReads(const Bytes& image) {
    // A new store for each look, so nothing read from an earlier state of the image can answer for
    // the present one.
    BlockStore store(std::make_shared<ImageView>(image), 512, image.size() / 512, "view.img");
    const std::uint64_t start = partitionStart(store);
    return {start, listing(store, start)};
}

TEST_F(MoveStartPlanImage, AStopAnywhereLeavesTheOldOrTheVerifiedNewVolume) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = filledDisk(sgdisk, mkfsExfat, "stop.img", {"-c", "32K"});
    const Bytes original = test::readWholeFile(disk);
    auto [device, store] = test::RecordingSectorDevice::store(original, 512);
    const auto before = listing(*store, kPartitionStart);
    const MoveStartPlan plan(*store, 0, std::nullopt);
    plan.writeVolume(*store);
    // Marks where the volume's writes end and the four of the switch begin.
    const std::size_t volumeWrites = device->writes().size();
    plan.commit(*store);
    const auto writes = device->writes();
    ASSERT_EQ(writes.size(), volumeWrites + 4);
    const std::size_t primaryHeader = volumeWrites + 1;
    EXPECT_EQ(writes[primaryHeader].sector, 1u);

    Bytes image = original;
    // One pass more than there are writes: pass i checks the disk as it is after the first i, from
    // the untouched image to the finished one.
    for (std::size_t i = 0; i <= writes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "after " << i << " writes");
        const auto [start, files] = whatReads(image);
        // The primary header decides. With 10 volume writes it has index 11, so after 11 writes
        // the old start still holds and after 12 the new one does.
        EXPECT_EQ(start, i <= primaryHeader ? kPartitionStart : plan.newStartLBA());
        EXPECT_EQ(files, before);
        if (i == writes.size()) break;
        // The writes of the switch torn sector by sector.
        if (i >= volumeWrites)
            for (std::size_t at = 0; at + 512 < writes[i].bytes.size(); at += 512) {
                std::copy_n(writes[i].bytes.begin() + at, 512, image.begin() + (writes[i].sector * 512 + at));
                const auto [tornStart, tornFiles] = whatReads(image);
                EXPECT_EQ(tornStart, i < primaryHeader ? kPartitionStart : plan.newStartLBA());
                EXPECT_EQ(tornFiles, before);
            }
        std::copy(writes[i].bytes.begin(), writes[i].bytes.end(), image.begin() + writes[i].sector * 512);
    }
}

TEST_F(MoveStartPlanImage, DamagedNewTablesFailTheCheckAndLeaveTheTable) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string pristine = filledDisk(sgdisk, mkfsExfat, "verify.img", {"-c", "4K"});
    struct Row {
        const char* name;
        std::function<void(BlockStore&, const MoveStartPlan&)> damage;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"a bitmap bit",
         [](BlockStore& s, const MoveStartPlan& p) {
             // Cluster numbers start at 2 and a 4K cluster has 8 sectors, so cluster 5 begins 24
             // sectors into the heap.
             const std::uint64_t sector = p.newStartLBA() + p.clusterHeapOffset() +
                                          std::uint64_t{p.metadata()[0].firstCluster - 2} * 8;
             Bytes b = s.read(sector, 1);
             // The lowest bit of the first byte stands for cluster 2.
             b[0] ^= 0x01;
             s.write(b, sector);
         },
         "The new tables failed a check (bitmap)"},
        {"a FAT link sent to a free cluster",
         [](BlockStore& s, const MoveStartPlan& p) {
             // odd.bin's first link detours through a free cluster that
             // rejoins the chain: the length still matches, the clusters do not.
             std::uint32_t first = 0;
             for (const FileRecord& f : p.old().files)
                 if (f.path == "/odd.bin") first = static_cast<std::uint32_t>(f.firstCluster + p.delta());
             const std::uint32_t detour = p.clusterCount() - 5;
             auto setEntry = [&](std::uint32_t index, std::uint32_t value) {
                 // FAT entries are four bytes wide. The new FAT begins at the old volume's FAT
                 // offset, counted from the new start.
                 const std::uint64_t at = (p.newStartLBA() + p.old().boot().fatOffset()) * 512 + std::uint64_t{index} * 4;
                 Bytes sector = s.read(at / 512, 1);
                 put32(sector, value, at % 512);
                 s.write(sector, at / 512);
             };
             // odd.bin has three clusters. The detour is linked to the third one first, then takes
             // the place of the second, so the chain still counts three.
             setEntry(detour, p.fatEntry(p.fatEntry(first)));
             setEntry(first, detour);
         },
         "The new tables failed a check (/odd.bin)"},
        {"a folder byte",
         [](BlockStore& s, const MoveStartPlan& p) {
             const std::uint64_t sector = p.newStartLBA() + p.clusterHeapOffset() +
                                          std::uint64_t{p.metadata()[1].firstCluster - 2} * 8;
             Bytes b = s.read(sector, 1);
             for (std::size_t at = 0; at < 512; at += 32)
                 if (b[at] == 0x85) {
                     b[at + 70] ^= 0x01;  // a name unit: the set checksum no longer matches
                     break;
                 }
             s.write(b, sector);
         },
         "An entry in / is damaged. Run First Aid on the Partitioning page first"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string disk = tree.path("v.img");
        // A fresh copy for every row, as the damage stays in the file.
        test::copyImage(pristine, disk);
        BlockStore store(disk, true, 512);
        const MoveStartPlan plan(store, 0, std::nullopt);
        EXPECT_NO_THROW(plan.writeVolume(store));
        row.damage(store, plan);
        const std::string error = errorOf([&] { plan.verify(store); });
        // Compares only the beginning, so a message may go on after the expected text.
        EXPECT_EQ(error.substr(0, row.error.size()), row.error);
        // No commit runs here: neither writeVolume nor the failed check may touch the table.
        EXPECT_EQ(partitionStart(store), kPartitionStart);
    }
}

TEST_F(MoveStartPlanImage, CommitRefusesOnceTheOldBootRegionChanged) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "commit.img", {"-c", "4K"});
    BlockStore store(disk, true, 512);
    const MoveStartPlan plan(store, 0, std::nullopt);
    plan.writeVolume(store);
    // The first 34 sectors hold the protective MBR, the primary header and 32 sectors of entries.
    const Bytes table = readBytes(disk, 0, 34 * 512);
    // Sector 9 lies within the old twelve-sector boot region. It is changed after writeVolume, so
    // only a check made by commit itself can notice.
    Bytes sector = store.read(kPartitionStart + 9, 1);
    sector[300] ^= 0x10;
    store.write(sector, kPartitionStart + 9);
    EXPECT_EQ(errorOf([&] { plan.commit(store); }), "The old volume changed while resizing. Nothing was switched over");
    EXPECT_EQ(readBytes(disk, 0, 34 * 512), table);
}

TEST_F(MoveStartPlanImage, RefusalsBeforeAndDuringWritingLeaveTheDiskAsItWas) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string pristine = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "refuse.img", {"-c", "4K"});
    const Bytes original = test::readWholeFile(pristine);
    struct Row {
        const char* name;
        std::function<void(Bytes&)> edit;
        // Counted from 0, while the message counts from 1: index 3 is reported as partition 4.
        int partition;
        std::optional<std::uint64_t> start;
        std::string error;
        // Set for the row whose plan can be built and is refused only by writeVolume; in the
        // others the constructor must throw.
        bool duringWrite = false;
    };
    auto dirty = [](Bytes& image) {
        // Byte 106 holds the volume flags, and bit 1 marks the volume as dirty.
        image[kBase + 106] |= 0x02;  // not covered by the checksum
    };
    // The last row moves the start by one sector, so the new FAT would begin one sector into the
    // old one. The expected number is that sector: new start plus the FAT offset from byte 80.
    const std::vector<Row> rows = {
        {"no such partition", {}, 3, std::nullopt, "Partition 4 isn't in the partition table"},
        {"dirty volume", dirty, 0, std::nullopt,
         "The volume wasn't cleanly ejected. Run First Aid on it from the Partitioning page, then try again"},
        {"start equal to the old", {}, 0, kPartitionStart, "The partition can’t shrink that far"},
        {"start before the free space", {}, 0, 20, "There's no free space right before this partition"},
        {"gap too small", {}, 0, kPartitionStart - 30, "The free space before the partition is too small to grow into"},
        {"files where the volume would shrink", {}, 0, kPartitionStart + 100000,
         "Files are still stored where the volume would shrink. Move them first"},
        {"shrink whose new FAT lands on the old one", {}, 0, kPartitionStart + 1,
         "Refused a write onto space the old volume uses (sector " +
             std::to_string(kPartitionStart + 1 + u32(original, kBase + 80)) + ")",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes image = original;
        if (row.edit) row.edit(image);
        auto [device, store] = test::RecordingSectorDevice::store(image, 512);
        const std::string error = errorOf([&] {
            const MoveStartPlan plan(*store, row.partition, row.start);
            // A failure leaves just the lambda, before writeVolume. The error then stays empty and
            // the comparison below fails as well.
            ASSERT_TRUE(row.duringWrite) << "built";
            plan.writeVolume(*store);
        });
        EXPECT_EQ(error, row.error);
        // Holds for the refusal during writing too: it has to come before the first write reaches
        // the device.
        EXPECT_TRUE(device->writes().empty());
    }
}

}  // namespace
}  // namespace dravik

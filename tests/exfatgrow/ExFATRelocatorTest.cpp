// Emptying the front of exFAT volumes made by mkfs.exfat and filled through
// their tables: every file reads the same after the move and after any
// prefix of its writes, fsck.exfat finds the result clean, and a range that
// cannot be emptied fails with the volume left marked dirty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "ExFATImages.h"
#include "GrowErrorText.h"
#include "exfatgrow/BlockStore.h"
#include "exfatgrow/ExFATRelocator.h"
#include "exfatgrow/ExFATVolume.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

using test::kPartitionStart;
using test::listing;
using test::pattern;
using test::readBytes;

constexpr std::uint32_t kFrontEnd = 2047;  // clusters 2…2047 are emptied: 8 MiB of 4 KiB clusters
constexpr std::uint32_t kHigh = 6000;      // clusters from here lie outside the range

// A store over an image file that logs every write it passes on.
class LoggingFile final : public SectorDevice {
public:
    struct Write {
        std::uint64_t sector;
        Bytes bytes;
    };
    LoggingFile(const std::string& path, int sectorSize)
        : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)), m_sectorSize(sectorSize) {}
    ~LoggingFile() override { ::close(m_fd); }

    Bytes read(std::uint64_t sector, std::int64_t count) override {
        Bytes bytes(static_cast<std::size_t>(count) * m_sectorSize);
        EXPECT_EQ(::pread(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * m_sectorSize)),
                  static_cast<ssize_t>(bytes.size()));
        return bytes;
    }
    void write(std::span<const std::uint8_t> bytes, std::uint64_t sector) override {
        ASSERT_EQ(::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * m_sectorSize)),
                  static_cast<ssize_t>(bytes.size()));
        m_writes.push_back({sector, Bytes(bytes.begin(), bytes.end())});
    }
    void synchronize() override {}

    const std::vector<Write>& writes() const { return m_writes; }

    static std::pair<std::shared_ptr<LoggingFile>, std::unique_ptr<BlockStore>> store(const std::string& path) {
        auto device = std::make_shared<LoggingFile>(path, 512);
        auto store = std::make_unique<BlockStore>(device, 512, test::sectorsOf(path), path);
        return {device, std::move(store)};
    }

private:
    int m_fd;
    int m_sectorSize;
    std::vector<Write> m_writes;
};

struct Placed {
    std::uint32_t middleFirst = 0;  // first cluster of a chained file whose middle cluster is in front
};

// Files and folders with clusters in the front in every way the relocator
// must handle; `many` tiny files on top make the file moves span batches.
Placed fill(test::ExFATFiller& filler, int many) {
    const std::uint64_t cluster = filler.clusterBytes();
    Placed placed;
    const std::string docs = filler.addFolder("", u"Docs", 2);
    const std::string deep = filler.addFolder(docs, u"Deep", 1, false);
    filler.addFile(deep, u"a.txt", pattern(100, 1));
    const auto high = filler.freeClusters(6, kHigh);
    const auto low = filler.freeClusters(2, 1500);
    filler.addFile(docs, u"middle.bin", pattern(3 * cluster, 2), {high[0], low[0], high[1]});
    placed.middleFirst = high[0];
    filler.addFile(docs, u"first.bin", pattern(2 * cluster - 7, 3), {low[1], high[2]});
    filler.addFile("", u"partial.bin", pattern(4 * cluster, 4), {kFrontEnd - 1, kFrontEnd, kFrontEnd + 1, kFrontEnd + 2},
                   false);
    filler.addFile("", u"inside.bin", pattern(5 * cluster - 1, 5), {}, false);
    filler.addFile("", u"outside.bin", pattern(cluster, 6), {high[3]});
    // Five three-entry sets put the sixth at byte 480: its file entry ends
    // the first sector and its stream extension starts the next.
    const std::string straddle = filler.addFolder("", u"Straddle", 1);
    for (int i = 0; i < 6; ++i)
        filler.addFile(straddle, u"s" + std::u16string(1, char16_t(u'0' + i)), pattern(cluster, static_cast<std::uint8_t>(10 + i)));
    filler.addFile("", u"empty.txt", {});
    if (many > 0) {
        const std::string crowd = filler.addFolder("", u"Crowd", static_cast<std::size_t>((many * 96 + cluster - 1) / cluster));
        for (int i = 0; i < many; ++i)
            filler.addFile(crowd,
                           u"f" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'a' + i / 26 % 26) +
                               char16_t(u'a' + i / 676),
                           pattern(1 + i % 300, static_cast<std::uint8_t>(i)));
    }
    filler.flush();
    return placed;
}

struct ExFATRelocatorImage : ::testing::Test {
    test::TempTree tree;

    std::string fsckOutput(const std::string& fsck, const std::string& disk, int& status) {
        const std::string part = tree.path("part.img");
        test::cutPartition(disk, kPartitionStart, test::kPartitionBytes / 512, part);
        const test::CommandResult result = test::runCommand({fsck, "-n", part});
        status = result.exitCode;
        return result.output;
    }
};

TEST_F(ExFATRelocatorImage, EmptiesTheFrontAndEveryFileReadsTheSame) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "front.img", {"-c", "4K"});
    Placed placed;
    std::uint32_t bad = 0;
    {
        test::ExFATFiller filler(disk, kPartitionStart);
        placed = fill(filler, 700);
        // The free cluster looked at first is marked bad: no copy may land on it.
        bad = filler.clusterCount() + 1;
        filler.markBad(bad);
        filler.flush();
    }
    BlockStore store(disk, true, 512);
    const auto before = listing(store, kPartitionStart);
    const ExFATRelocator::ClusterRange front{2, kFrontEnd};
    std::uint64_t total = 0;
    std::vector<std::uint64_t> reported;
    {
        ExFATRelocator relocator(store, kPartitionStart);
        total = relocator.bytesStored(front);
        ASSERT_GT(total, 700u * 4096);
        relocator.empty(front, [&](std::uint64_t done) { reported.push_back(done); });
    }
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), total);

    EXPECT_EQ(listing(store, kPartitionStart), before);
    // Opening again also shows the dirty mark cleared.
    EXPECT_EQ(ExFATRelocator(store, kPartitionStart).bytesStored(front), 0u);

    const ExFATVolume volume(store, kPartitionStart);
    std::map<std::string, FileRecord> records;
    for (const FileRecord& record : volume.files) records[record.path] = record;
    const FileRecord& middle = records.at("/Docs/middle.bin");
    EXPECT_EQ(middle.firstCluster, placed.middleFirst) << "a middle cluster moves through the FAT alone";
    EXPECT_GT(records.at("/Docs/first.bin").firstCluster, kFrontEnd);
    EXPECT_TRUE(records.at("/partial.bin").usesFatChain) << "a contiguous file split by the move is chained";
    EXPECT_FALSE(records.at("/inside.bin").usesFatChain) << "a contiguous file moved whole stays contiguous";
    EXPECT_GT(records.at("/inside.bin").firstCluster, kFrontEnd);
    EXPECT_GT(volume.boot().rootCluster(), kFrontEnd);
    EXPECT_GT(volume.bitmapClusters.front(), kFrontEnd);
    EXPECT_GT(volume.upcaseClusters.front(), kFrontEnd);
    for (const Directory& folder : volume.directories)
        for (std::uint32_t c : folder.clusters) EXPECT_GT(c, kFrontEnd) << folder.path;
    EXPECT_FALSE(volume.isAllocated(bad));
    EXPECT_EQ(volume.fatEntry(bad), 0xFFFFFFF7u);
    // The backup boot region points at the same root, and checks out.
    const Bytes backup = store.read(kPartitionStart + 12, 12);
    EXPECT_EQ(u32(backup, 96), volume.boot().rootCluster());
    EXPECT_EQ(u32(backup, 11 * 512), bootChecksum(backup, 512));

    int status = -1;
    const std::string fsck = fsckOutput(fsckExfat, disk, status);
    EXPECT_EQ(status, 0) << fsck;
    EXPECT_NE(fsck.find("clean"), std::string::npos) << fsck;
}

TEST_F(ExFATRelocatorImage, EveryPrefixOfTheWritesLeavesEveryFileReadable) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "prefix.img", {"-c", "4K"});
    {
        test::ExFATFiller filler(disk, kPartitionStart);
        fill(filler, 0);
    }
    const std::string copy = tree.path("replayed.img");
    test::copyImage(disk, copy);
    std::vector<LoggingFile::Write> writes;
    std::map<std::string, std::string> before;
    {
        auto [device, store] = LoggingFile::store(disk);
        before = listing(*store, kPartitionStart);
        ExFATRelocator(*store, kPartitionStart).empty({2, kFrontEnd}, {});
        writes = device->writes();
    }
    ASSERT_GT(writes.size(), 10u);
    auto [device, store] = LoggingFile::store(copy);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        device->write(writes[i].bytes, writes[i].sector);
        ASSERT_EQ(listing(*store, kPartitionStart), before) << "after write " << i + 1 << " of " << writes.size();
    }
}

TEST_F(ExFATRelocatorImage, ARangeThatCannotBeEmptiedFailsOrWritesNothing) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    const std::string disk = test::makeExfatDisk(sgdisk, mkfsExfat, tree, "edge.img", {"-c", "4K"});
    {
        test::ExFATFiller filler(disk, kPartitionStart);
        fill(filler, 0);
    }
    const std::uint32_t clusterCount = u32(readBytes(disk, kPartitionStart * 512 + 92, 4), 0);

    {  // Nothing allocated in the range: not one write, not even the dirty mark.
        auto [device, store] = LoggingFile::store(disk);
        ExFATRelocator(*store, kPartitionStart).empty({clusterCount - 100, clusterCount + 1}, {});
        EXPECT_TRUE(device->writes().empty());
    }
    {  // No room outside the range: the error, and the volume stays marked dirty.
        BlockStore store(disk, true, 512);
        const auto before = listing(store, kPartitionStart);
        EXPECT_EQ(test::growErrorOf([&] { ExFATRelocator(store, kPartitionStart).empty({2, clusterCount - 10}, {}); }),
                  "There isn’t enough free space to move the files out of the way");
        EXPECT_TRUE(u16(store.read(kPartitionStart, 1), 106) & 0x2);
        EXPECT_EQ(listing(store, kPartitionStart), before);
        EXPECT_EQ(test::growErrorOf([&] { ExFATRelocator(store, kPartitionStart); }),
                  "The volume wasn't cleanly ejected. Run First Aid on it from the Partitioning page, then try again");
    }
}

}  // namespace
}  // namespace dravik

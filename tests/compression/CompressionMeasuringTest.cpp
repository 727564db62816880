/*
 * Checks the sampling arithmetic on plain numbers first, then measures small folder trees on disk
 * and compares the byte totals per outcome. A test writes files into the temporary tree and passes
 * the folder's name to the fixture, which runs the estimator over that one folder and hands back
 * its item. The counting store notes reads by path, so a test can tell a file that was sampled
 * from one that was only listed. A codec with fixed output makes totals exact, and fault objects
 * change what the file system reports while they are in scope. The environment holds plain
 * pointers to store and codec, so both must outlive a measurement.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "CompressionTesting.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "compression/CompressionFolderMeasurer.h"
#include "platform/FileFlags.h"

namespace dravik {
namespace {

using Estimate = CompressionFolderMeasurer::FileEstimate;
using R = CompressionSkipReason;

TEST(CompressionSampling, ChunksAndExtrapolation) {
    using CompressionEstimator::compressedAllocation;
    using CompressionEstimator::sampledChunks;
    using Chunks = std::vector<std::int64_t>;
    EXPECT_EQ(sampledChunks(0), Chunks{});
    EXPECT_EQ(sampledChunks(1), Chunks{0});
    EXPECT_EQ(sampledChunks(65537), (Chunks{0, 1}));
    EXPECT_EQ(sampledChunks(524288), (Chunks{0, 1, 2, 3, 4, 5, 6, 7}));
    // The ninth chunk is a single byte and stays out of the sample, because floor(7 × 9 / 8) is
    // still 7.
    EXPECT_EQ(sampledChunks(524289), (Chunks{0, 1, 2, 3, 4, 5, 6, 7}));  // of 9
    EXPECT_EQ(sampledChunks(std::int64_t{1} << 30),
              (Chunks{0, 2048, 4096, 6144, 8192, 10240, 12288, 14336}));
    EXPECT_EQ(sampledChunks(20 * 65536 + 1), (Chunks{0, 2, 5, 7, 10, 13, 15, 18}));  // floor(k × 21 / 8)

    EXPECT_EQ(compressedAllocation(100000, 100000, 10000), 12288);  // 2 × 4 + 4 + 10,000 = 10,012
    EXPECT_EQ(compressedAllocation(100000, 100000, 4084), 4096);    // exactly one unit
    // One more encoded byte makes 12 + 4,085 = 4,097, which spills into a second 4,096-byte unit.
    EXPECT_EQ(compressedAllocation(100000, 100000, 4085), 8192);
    // 524,289 bytes from 8 sampled chunks: ceil(524,289 × 0.5) = 262,145 plus 9 × 4 + 4.
    EXPECT_EQ(compressedAllocation(524289, 524288, 262144), 266240);
    EXPECT_EQ(compressedAllocation(0, 10, 10), 0);
    // With nothing sampled there is no ratio to scale by, so the result is 0 and no division takes
    // place.
    EXPECT_EQ(compressedAllocation(10, 0, 0), 0);
    EXPECT_EQ(compressedAllocation(std::numeric_limits<std::int64_t>::max(), 1, 2),
              std::numeric_limits<std::int64_t>::max());  // saturated, never wrapped
}

// Encodes every chunk to a fixed size: for the worked examples.
class FixedSizeCodec final : public CompressionCodec {
public:
    explicit FixedSizeCodec(std::size_t perChunk) : m_perChunk(perChunk) {}
    std::size_t encodeScratchSize(CompressionAlgorithm) const override { return 1; }
    std::size_t encode(std::uint8_t*, std::size_t capacity, const std::uint8_t*, std::size_t, void*,
                       CompressionAlgorithm) const override {
        // The result depends on the capacity alone. The input is ignored and nothing is written to
        // the output buffer, so only the returned size means anything.
        return m_perChunk <= capacity ? m_perChunk : 0;
    }
    std::size_t decode(std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                       CompressionAlgorithm) const override {
        return 0;
    }

private:
    std::size_t m_perChunk;
};

// Repeats one sentence and cuts the last repetition, so the length is exactly `size` even when
// that is no multiple of the sentence.
std::string compressibleText(std::size_t size) {
    std::string s;
    while (s.size() < size) s += "measuring reads samples of every file it may compress. ";
    s.resize(size);
    return s;
}

// The fixed seed gives the same bytes on every run, which keeps the exact size expected of this
// noise repeatable.
std::string randomBytes(std::size_t size) {
    std::mt19937 random(7);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
}

class CompressionMeasuring : public ::testing::Test {
protected:
    // Only a pointer is kept. `store` is declared before `environment` and is therefore destroyed
    // after it.
    CompressionMeasuring() { environment.store = &store; }

    // Measures one folder of the tree and returns its item. The size check does not end the test,
    // so an empty result falls back to a blank item instead of reading past the end. Reads add up
    // in `store` across several calls within one test.
    CompressionEstimateItem measureFolder(const std::string& name, const std::vector<std::string>& exclusions = {}) {
        CompressionFolder folder{tree.path(name), name, CompressionLocationKind::toolchains};
        const auto items = CompressionEstimator::measure({folder}, exclusions, cancellation, {}, environment);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? CompressionEstimateItem{} : items[0];
    }

    test::TempTree tree;
    test::CountingFileStore store;
    CompressionEnvironment environment;
    DiskScanCancellation cancellation;
    const SafePathPolicy::PreparedExclusions noExclusions{{}};
};

// 100,000 bytes in two chunks encoding to 10,000 bytes in all: estimated
// at 12,288 bytes, so 102,400 allocated save 90,112.
TEST_F(CompressionMeasuring, TheWorkedExample) {
    const std::string path = tree.writeFile("w/file", compressibleText(100000));
    FixedSizeCodec codec(5000);
    // The codec is a local, so every measurement that uses it has to happen before this test body
    // ends.
    environment.codec = &codec;
    const auto item = measureFolder("w");
    EXPECT_TRUE(item.finished);
    // Measured bytes are allocated blocks, not file length: 100,000 bytes take 25 blocks of 4,096.
    EXPECT_EQ(item.measuredBytes, 102400);
    EXPECT_EQ(item.compressibleBytes, 102400);
    EXPECT_EQ(item.savedBytes, 90112);
    EXPECT_EQ(item.incompressibleBytes, 0);
    EXPECT_EQ(store.reads().at(path), 2);
}

// The least worthwhile saving is 4,096 bytes: the file's allocation is
// presented 4,095 or 4,096 bytes above its estimated 16,384.
TEST_F(CompressionMeasuring, ASavingBelow4096BytesIsIncompressible) {
    FixedSizeCodec codec(8000);  // 2 × 8,000 + 12 → 16,384
    environment.codec = &codec;
    // The estimate is 16,384 in both rounds. An allocation of 20,479 would save 4,095 and falls
    // short, while 20,480 saves 4,096 and just qualifies.
    for (const std::int64_t allocated : {16384 + 4095, 16384 + 4096}) {
        const std::string dir = "s" + std::to_string(allocated);
        const std::string path = tree.writeFile(dir + "/file", compressibleText(100000));
        test::FaultFs faults;
        // Only the reported allocation changes. Length and content stay as written, so the chunks
        // and the estimate are the same in both rounds.
        faults.changeStatus(path, [&](FileStatus& s) { s.allocatedSize = allocated; });
        const auto item = measureFolder(dir);
        EXPECT_EQ(item.measuredBytes, allocated);
        if (allocated - 16384 < 4096) {
            // Below the limit the whole allocation counts as incompressible, and the 4,095 bytes
            // are not reported as a saving.
            EXPECT_EQ(item.incompressibleBytes, allocated);
            EXPECT_EQ(item.savedBytes, 0);
        } else {
            EXPECT_EQ(item.compressibleBytes, allocated);
            EXPECT_EQ(item.savedBytes, 4096);
        }
    }
}

// Files are sampled whole up to 524,288 bytes, at eight chunks above it,
// whatever their size: a 1 GiB sparse file costs eight reads.
TEST_F(CompressionMeasuring, ReadsAtMostEightChunksOfAFile) {
    const std::string whole = tree.writeFile("r/whole", compressibleText(524288));
    const std::string over = tree.writeFile("r/over", compressibleText(524289));
    const std::string sparse = tree.makeSparseFile("r/sparse", std::int64_t{1} << 30);
    {
        // Mode "r+" keeps the file's length; "w" would cut the 1 GiB file to nothing before
        // writing.
        std::FILE* f = std::fopen(sparse.c_str(), "r+");
        ASSERT_TRUE(f);
        const std::string head = compressibleText(65536);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    const auto item = measureFolder("r");
    const auto reads = store.reads();
    EXPECT_EQ(reads.at(whole), 8);
    EXPECT_EQ(reads.at(over), 8);
    // The samples lie 2,048 chunks, or 128 MiB, apart. The first holds the text written above and
    // the other seven fall into holes, yet each still costs a read.
    EXPECT_EQ(reads.at(sparse), 8);
    EXPECT_GT(item.savedBytes, 0);

    // Real encodes: text shrinks, random bytes do not and land above their
    // allocation (each chunk counts one byte more than its length).
    CompressionFolderMeasurer measurer(noExclusions, cancellation, environment);
    const std::string noise = tree.writeFile("n/noise", randomBytes(204800));
    const auto random = measurer.estimate(noise, 0);
    ASSERT_FALSE(random.skipped);
    EXPECT_EQ(random.allocated, 204800);
    EXPECT_EQ(random.compressed, 208896);  // 204,804 + 4 × 4 + 4 rounded up
    // The estimate of 208,896 is larger than the 204,800 allocated, so there is no saving and the
    // full allocation is incompressible.
    EXPECT_EQ(measureFolder("n").incompressibleBytes, 204800);
}

// What is counted where, and what is never opened.
TEST_F(CompressionMeasuring, CountsEachFileOnceByItsRule) {
    const std::string text = compressibleText(70000);
    const std::string good = tree.writeFile("m/good", text);
    const std::string tiny = tree.writeFile("m/tiny", "small");
    tree.writeFile("m/linked", text);
    // Both names now lead to one inode with a link count of two, which is what makes them shared.
    tree.hardLink("m/linked", "m/link");
    tree.writeFile("m/.dravik-compress-1234", text);
    tree.writeFile("big/target", compressibleText(300000));
    tree.symlink(tree.path("big/target"), "m/symlink");
    tree.writeFile("m/excluded/inside", text);
    tree.writeFile("m/sub/nested", text);
    tree.writeFile("m/other-device/on-it", text);
    const std::string unreadable = tree.writeFile("m/unreadable", text);
    const std::string locked = tree.writeFile("m/locked", text);
    tree.writeFile("m/\xff\xfe-raw", text);
    test::InodeFlagsGuard flags;
    // Setting the immutable flag takes a privilege and a file system that supports it. Without
    // them the test stops here, since the totals below depend on a locked file.
    ASSERT_TRUE(flags.set(locked, FS_IMMUTABLE_FL));

    test::FaultFs faults;
    // A different device number makes the subfolder look like another mounted file system, which
    // the walk must not enter.
    faults.overrideDevice(tree.path("m/other-device"), 99);
    faults.fail(test::FaultFs::Operation::read, unreadable, EIO);
    const auto item = measureFolder("m", {tree.path("m/excluded")});
    const std::int64_t textBytes = 73728;  // 70,000 bytes in 4 KiB blocks
    EXPECT_TRUE(item.finished);
    // good, tiny, linked, link, unreadable, locked, the raw name, sub/nested.
    EXPECT_EQ(item.measuredBytes, 7 * textBytes + 4096);
    // The two hard links are counted once per name, hence 2 × 73,728. The working file, the
    // symbolic link, the excluded folder and the other device appear in no total.
    EXPECT_EQ(item.skippedBytes, (CompressionSkippedBytes{{R::small, 4096},
                                                          {R::shared, 2 * textBytes},
                                                          {R::locked, textBytes},
                                                          {R::unreadable, textBytes}}));
    // The good file, the one with the raw name and the nested one.
    EXPECT_EQ(item.compressibleBytes, 3 * textBytes);
    const auto reads = store.reads();
    EXPECT_TRUE(reads.contains(good));
    EXPECT_TRUE(reads.contains(tree.path("m/\xff\xfe-raw")));  // opened by its bytes
    for (const char* never : {"m/tiny", "m/linked", "m/locked", "big/target", "m/excluded/inside",
                              "m/other-device/on-it", "m/.dravik-compress-1234"})
        EXPECT_FALSE(reads.contains(tree.path(never))) << never;
}

// A folder the person may not write: its files are not theirs to rewrite.
TEST_F(CompressionMeasuring, FilesInAnUnwritableFolderAreNotYours) {
    tree.writeFile("u/file", compressibleText(70000));
    test::FaultFs faults;
    // The fault sits on the folder, not on the file: the file itself could be read, but the
    // folder's answer alone decides.
    faults.fail(test::FaultFs::Operation::other, tree.path("u"), EACCES);
    const auto item = measureFolder("u");
    EXPECT_EQ(item.skippedBytes, (CompressionSkippedBytes{{R::notYours, 73728}}));
    EXPECT_TRUE(store.reads().empty());
}

// A subfolder that vanishes before it is read contributes nothing; the
// folder still finishes.
TEST_F(CompressionMeasuring, ASubfolderVanishingMidWalk) {
    tree.writeFile("v/kept", compressibleText(70000));
    tree.writeFile("v/gone/file", compressibleText(70000));
    environment.workers = 1;  // the hook below runs with the fault seam lifted
    test::FaultFs faults;
    // The removal runs just before the folder is opened, after its parent's listing has already
    // named it.
    faults.before(test::FaultFs::Operation::open, tree.path("v/gone"), [&] { test::removeTree(tree.path("v/gone")); });
    const auto item = measureFolder("v");
    EXPECT_TRUE(item.finished);
    EXPECT_EQ(item.measuredBytes, 73728);
}

// An entry the listing reports compressed is counted as such, unopened.
TEST_F(CompressionMeasuring, ListedCompressedFilesAreNotOpened) {
    CompressionFolderMeasurer measurer(noExclusions, cancellation, environment);
    NativeDirectoryEntry entry;
    entry.objectType = DirectoryObjectType::regular;
    entry.flags = FileFlag::userCompressed;
    entry.allocatedSize = 8192;
    CompressionEstimateItem tally;
    // The path does not exist, so the count can only come from the entry's flag and allocated
    // size.
    measurer.measureFile(entry, tree.path("nowhere"), true, tally);
    EXPECT_EQ(tally.alreadyCompressedBytes, 8192);
    // The same path given to the estimate does fail, which shows that the tally above never went
    // through it.
    EXPECT_EQ(measurer.estimate(tree.path("nowhere"), 0), Estimate::skip(R::unreadable));
    EXPECT_TRUE(store.reads().empty());
}

}  // namespace
}  // namespace dravik

// A whole conversion on a real disk: a 4 GiB loop disk whose one partition
// is typed Apple_HFS and holds ext4 (the stand-in for Mac OS Extended,
// which Linux can't make) with about 1 GB of mixed files, checked and then
// converted to exFAT in one pass by the driver. Everything but the Mac
// format is real: the Linux disk tool and its partitioning tools, the shrink
// by resize2fs and sgdisk, exfat-fuse, the raw disk under the resizer and
// fsck.exfat. Runs as root only; only the test's own loop device is
// admitted, and volumes are mounted in the test's own folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "MissingTool.h"
#include "LoopConversion.h"
#include "LoopDisk.h"
#include "MixedTree.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/ConversionDriver.h"
#include "platform/MountTable.h"

namespace dravik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDiskBytes = 4ull << 30;
constexpr std::uint64_t kFirstSector = 2048;
// Up to the backup GUID table: 33 sectors at the end.
constexpr std::uint64_t kSectors = kDiskBytes / 512 - 33 - kFirstSector;
constexpr const char* kName = "Photos 2024";

class ConversionImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
        for (const char* tool : {"mkfs.ext4", "e2fsck", "resize2fs", "dumpe2fs", "fsck.exfat", "mount.exfat-fuse"})
            if (test::findOnPath(tool).empty() && !fs::exists(std::string("/usr/sbin/") + tool))
                DRAVIK_SKIP_MISSING_TOOL() << tool << " is not installed";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "the kernel offers no FUSE (/dev/fuse)";
        m_disk = std::make_unique<test::LoopDisk>(
            m_tree.path("disk.img"), kDiskBytes,
            std::vector<test::LoopDisk::Partition>{{kFirstSector, kSectors, "AF00", "ext4", kName}});
        m_conversion = std::make_unique<test::LoopConversion>(*m_disk, m_tree.path("media"));
    }

    void TearDown() override {
        // Whatever a failed run left mounted goes before the disk does.
        if (const auto mounts = MountTable::current())
            for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
                if (mount->mountPoint.rfind(m_tree.root() + "/", 0) == 0) {
                    EXPECT_NO_THROW(test::runOrThrowOnceFree({"umount", mount->mountPoint}));
                }
    }

    test::TempTree m_tree;
    std::unique_ptr<test::LoopDisk> m_disk;
    std::unique_ptr<test::LoopConversion> m_conversion;
};

TEST_F(ConversionImage, ConvertsAMacPartitionToExFATInOnePassKeepingEveryFile) {
    const FormatConversion::Operations& operations = m_conversion->operations;
    const std::string partition = m_disk->partition(1);
    const test::MixedTree written = test::writeMixedTree(operations.mount(partition));

    // The check, as the model runs it before a conversion starts.
    const auto [before, source, check, job] = m_conversion->plan(partition, m_tree.makeDir("actions"));
    ASSERT_EQ(source.format, PartitionFormat::hfs);
    ASSERT_EQ(source.formatDetail, "Mac OS Extended (Journaled)");
    EXPECT_EQ(check.totalBytes, written.totalBytes);
    ASSERT_EQ(check.problems, std::vector<std::string>{});
    ASSERT_FALSE(check.inRounds) << "1 GB on 4 GiB converts in one pass";

    // Each save: the step it closes and what fsck.exfat found on the target then.
    struct Saved {
        std::optional<ConversionStep> step;
        bool removing = false;
        test::CommandResult fsck;
    };
    std::vector<Saved> saves;
    const std::string snapshots = m_tree.makeDir("Partitioning");
    DiskAuthorizer authorizer(nullptr);
    const ConversionJob done = FormatConversion::run(
        operations, job, authorizer, snapshots, ConversionCancellation::make(),
        [&](const ConversionJob& saved) {
            Saved each{saved.finished, saved.removingOld == true, {}};
            if (saved.targetUUID)
                each.fsck =
                    test::runCommand({"fsck.exfat", "-n", "/dev/" + operations.locate(saved.targetUUID).partition});
            saves.push_back(std::move(each));
        },
        {});

    EXPECT_EQ(done.finished, ConversionStep::finish);
    ASSERT_TRUE(done.targetUUID);
    // One save per step, and the mark before the old partition goes.
    std::vector<std::optional<ConversionStep>> steps;
    for (const Saved& saved : saves) steps.push_back(saved.step);
    EXPECT_EQ(steps, (std::vector<std::optional<ConversionStep>>{
                         ConversionStep::makeRoom, ConversionStep::copy, ConversionStep::verify, ConversionStep::verify,
                         ConversionStep::removeOld, ConversionStep::grow, ConversionStep::finish}));
    for (const Saved& saved : saves) {
        SCOPED_TRACE("after " + (saved.step ? done.title(*saved.step) : std::string("nothing")) +
                     (saved.removing ? ", removal begun" : ""));
        EXPECT_EQ(saved.fsck.exitCode, 0) << saved.fsck.output;
        EXPECT_NE(saved.fsck.output.find("clean"), std::string::npos) << saved.fsck.output;
    }
    EXPECT_FALSE(fs::exists(MovedFiles::forJob(job.id, snapshots).url()));

    // One exFAT partition over both old ones, under the old name.
    const auto after = m_conversion->reader.disks();
    ASSERT_EQ(after.size(), 1u);
    std::vector<DiskSegment> partitions;
    for (const DiskSegment& segment : after.front().segments)
        if (segment.kind == DiskSegment::Kind::partition) partitions.push_back(segment);
    ASSERT_EQ(partitions.size(), 1u);
    const DiskSegment& converted = partitions.front();
    EXPECT_EQ(converted.partitionUUID, done.targetUUID);
    EXPECT_EQ(converted.format, PartitionFormat::exfat);
    EXPECT_EQ(converted.name, kName);
    EXPECT_EQ(converted.offset, source.offset);
    EXPECT_EQ(converted.offset + converted.size, source.offset + source.size);

    // Every file, byte for byte.
    const std::string mounted = operations.mount(converted.id);
    const auto hashes = test::fileHashesBelow(mounted);
    EXPECT_EQ(hashes, written.hashes) << test::hashDifferences(hashes, written.hashes);
    EXPECT_TRUE(fs::is_directory(mounted + "/Empty Folder"));
}

}  // namespace
}  // namespace dravik

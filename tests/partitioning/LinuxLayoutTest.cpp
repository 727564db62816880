// Disk layouts of a real loop device, read through the disk utility's Linux
// stand-in: a GUID disk image with an EFI partition, a gap and an exFAT
// volume. Runs as root only; only the test's own loop device is admitted.
#include <gtest/gtest.h>

#include <regex>

#include "LoopDisk.h"
#include "TempTree.h"
#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik {
namespace {

constexpr std::int64_t kSector = 512;
constexpr std::int64_t kMiB = 1 << 20;

// The partition's unique GUID as sgdisk reports it: a reading that does
// not go through the code under test.
std::string uniqueGUID(const std::string& image, int number) {
    const std::string report = test::runOrThrow({"sgdisk", "-i" + std::to_string(number), image});
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("Partition unique GUID: ([0-9A-F-]+)"))) return {};
    return match[1];
}

class LinuxLayout : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
        m_disk = std::make_unique<test::LoopDisk>(
            m_tree.path("photos.img"), 128 * kMiB,
            std::vector<test::LoopDisk::Partition>{{2048, 65536, "EF00", "vfat", "EFI"},
                                                   // 20 MiB of nothing between them
                                                   {108544, 65536, "0700", "exfat", "Photos"}});
        const std::string own = m_disk->name();
        m_tool = std::make_unique<LinuxDiskTool>(ProcessRunner::system(), LinuxDiskRoots{},
                                                 [own](const std::string& disk) { return disk == own; });
    }

    test::TempTree m_tree;
    std::unique_ptr<test::LoopDisk> m_disk;
    std::unique_ptr<LinuxDiskTool> m_tool;
};

TEST_F(LinuxLayout, ReadsTheLoopDiskWithItsGap) {
    const DiskutilLayoutReader reader{DiskUtility(*m_tool)};
    const std::vector<DiskLayout> disks = reader.disks();
    ASSERT_EQ(disks.size(), 1u);
    const DiskLayout& disk = disks.front();

    DiskLayout expected;
    expected.id = m_disk->name();
    expected.name = "Disk image";
    expected.size = 128 * kMiB;
    expected.protocolName = "Disk Image";
    expected.isDiskImage = true;
    expected.isGPT = true;
    expected.health = DriveHealth::unreported();

    auto partition = [&](int number, std::int64_t sector, PartitionFormat format, std::string name,
                         std::string detail) {
        DiskSegment segment;
        segment.id = m_disk->partition(number);
        segment.offset = sector * kSector;
        segment.size = 32 * kMiB;
        segment.format = format;
        segment.name = std::move(name);
        segment.partitionUUID = uniqueGUID(m_disk->image(), number);
        segment.formatDetail = std::move(detail);
        return segment;
    };
    const DiskSegment efi = partition(1, 2048, PartitionFormat::efi, "EFI", "MS-DOS FAT32");
    const DiskSegment photos = partition(2, 108544, PartitionFormat::exfat, "Photos", "ExFAT");
    const std::int64_t photosEnd = photos.offset + photos.size;
    expected.segments = {efi, DiskSegment::freeSpace(67584 * kSector, 20 * kMiB), photos,
                         // the tail, less the 34 blocks a GUID table keeps at the end
                         DiskSegment::freeSpace(photosEnd, 128 * kMiB - photosEnd - 34 * kSector)};
    EXPECT_EQ(disk, expected);
    ASSERT_FALSE(photos.partitionUUID->empty());
}

TEST_F(LinuxLayout, KnowsNoStartupDiskAmongItsLoops) {
    const DiskutilLayoutReader reader{DiskUtility(*m_tool)};
    EXPECT_EQ(reader.location("/"), std::nullopt);
    for (const DiskLayout& disk : reader.disks()) EXPECT_FALSE(disk.containsStartup) << disk.id;
}

TEST_F(LinuxLayout, ReadsADeviceThatVanishedAsUnknown) {
    DiskUtility utility(*m_tool);
    const std::string partition = m_disk->partition(2);
    EXPECT_EQ(utility.info(partition).count("DiskUUID"), 1u);
    test::runOrThrowOnceFree({"partx", "-d", "--nr", "2", m_disk->device()});
    const DiskToolResult gone = m_tool->run(DiskUtility::kExecutable, {"info", "-plist", partition}, std::nullopt);
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.output, "Could not find disk: " + partition + "\n");
}

}  // namespace
}  // namespace dravik

// Disk layouts of a real loop device, read through the disk utility's Linux
// stand-in: a GUID disk image with an EFI partition, a gap and an exFAT
// volume. Runs as root only; only the test's own loop device is admitted.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <regex>

#include "LoopDisk.h"
#include "MissingTool.h"
#include "TempTree.h"
#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "platform/Processes.h"
#include "platform/VolumeSpace.h"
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

// A number a tool's report gives after `label`.
std::int64_t reported(const std::string& report, const std::string& label) {
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(label + "[:\\s]*([0-9]+)"))) {
        ADD_FAILURE() << "no " << label << " in " << report;
        return 0;
    }
    return std::stoll(match[1]);
}

// Bytes in use on an exFAT volume, as dump.exfat counts its clusters.
std::int64_t exfatInUse(const std::string& node) {
    const std::string report = test::runOrThrow({"dump.exfat", node});
    return (reported(report, "Total Clusters") - reported(report, "Free Clusters")) * reported(report, "Cluster size");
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
    expected.name = "photos.img";  // the name of the file behind it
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
    DiskSegment photos = partition(2, 108544, PartitionFormat::exfat, "Photos", "ExFAT");
    // Unmounted: what its allocation bitmap marks, as dump.exfat counts it.
    photos.used = exfatInUse("/dev/" + m_disk->partition(2));
    const std::int64_t photosEnd = photos.offset + photos.size;
    expected.segments = {efi, DiskSegment::freeSpace(67584 * kSector, 20 * kMiB), photos,
                         // the tail, less the 34 blocks a GUID table keeps at the end
                         DiskSegment::freeSpace(photosEnd, 128 * kMiB - photosEnd - 34 * kSector)};
    EXPECT_EQ(disk, expected);
    ASSERT_FALSE(photos.partitionUUID->empty());
}

// A disk image whose file is renamed or deleted while attached goes by
// what the kernel says of it now; one attached read-only is listed to be
// looked at, and its tool refuses to change it before anything is done.
TEST_F(LinuxLayout, NamesTheImageByItsFileAndListsItReadOnly) {
    const DiskutilLayoutReader reader{DiskUtility(*m_tool)};
    const std::string renamed = m_tree.path("trips.img");
    ASSERT_EQ(::rename(m_disk->image().c_str(), renamed.c_str()), 0);
    EXPECT_EQ(reader.disks().at(0).name, "trips.img");
    ASSERT_EQ(::rename(renamed.c_str(), m_disk->image().c_str()), 0);

    m_disk->reattachReadOnly();
    const std::string own = m_disk->name();
    m_tool = std::make_unique<LinuxDiskTool>(ProcessRunner::system(), LinuxDiskRoots{},
                                             [own](const std::string& disk) { return disk == own; });
    const DiskutilLayoutReader again{DiskUtility(*m_tool)};
    const std::vector<DiskLayout> disks = again.disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_TRUE(disks[0].isReadOnly);
    EXPECT_EQ(disks[0].name, "photos.img");
    EXPECT_TRUE(disks[0].segment(m_disk->partition(2))->isReadOnly);
    for (const std::vector<std::string>& verb :
         {std::vector<std::string>{"eraseVolume", "ExFAT", "Other", m_disk->partition(2)},
          std::vector<std::string>{"addPartition", m_disk->partition(2), "ExFAT", "X", "0"}}) {
        const DiskToolResult refused = m_tool->run(DiskUtility::kExecutable, verb, std::nullopt);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.output, own + " is read-only, so nothing was changed.\n") << verb.front();
    }
    EXPECT_EQ(test::runOrThrow({"blkid", "-p", "-o", "value", "-s", "LABEL", "/dev/" + m_disk->partition(2)}),
              "Photos\n");

    // Deleted while attached: the kernel says so after the file's name.
    ASSERT_EQ(::unlink(m_disk->image().c_str()), 0);
    EXPECT_EQ(again.disks().at(0).name, "photos.img (deleted)");
}

// What is in use on each volume: mounted, what the kernel counts as df
// does; unmounted, the file system's own records, read on the device and
// checked against each file system's own tool.
TEST(LinuxLayoutUse, CountsWhatEachVolumeHoldsAsDfAndItsOwnRecordsDo) {
    if (auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    for (const char* tool : {"mkfs.ext4", "dumpe2fs", "dump.exfat", "fsck.fat", "mount.exfat-fuse"})
        if (!findExecutable(tool, std::string(::getenv("PATH")) + ":/usr/sbin:/sbin"))
            DRAVIK_SKIP_MISSING_TOOL() << tool << " is not installed";
    test::TempTree tree;
    test::LoopDisk disk(tree.path("use.img"), 256 * kMiB,
                        {{2048, 131072, "8300", "ext4", "Linux"},
                         {133120, 131072, "0700", "exfat", "Photos"},
                         {264192, 131072, "0700", "", ""}});
    const auto node = [&](int number) { return "/dev/" + disk.partition(number); };
    test::runOrThrow({"mkfs.vfat", "-F", "32", "-n", "OLD", node(3)});
    const std::string own = disk.name();
    LinuxDiskTool tool(ProcessRunner::system(), LinuxDiskRoots{}, [own](const std::string& d) { return d == own; });
    const DiskutilLayoutReader reader{DiskUtility(tool)};
    const auto used = [&](int number) { return reader.disks().at(0).segment(disk.partition(number))->used; };
    const auto fill = [&](const std::string& folder, std::int64_t bytes) {
        std::FILE* file = std::fopen((folder + "/fill").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string chunk(1 << 20, 'x');
        for (std::int64_t i = 0; i < bytes / (1 << 20); ++i) std::fwrite(chunk.data(), 1, chunk.size(), file);
        std::fclose(file);
        ::sync();
    };

    // ext4, mounted: df's figure exactly; unmounted: its superblock's.
    const std::string ext = tree.makeDir("ext");
    test::runOrThrow({"mount", node(1), ext});
    fill(ext, 5 << 20);
    const std::optional<VolumeSpace> space = readVolumeSpace(ext);
    ASSERT_TRUE(space);
    const std::optional<std::int64_t> mounted = used(1);
    test::unmountAndRelease(ext, node(1));
    EXPECT_EQ(mounted, space->totalBytes() - space->freeBytes());
    const std::string superblock = test::runOrThrow({"dumpe2fs", "-h", node(1)});
    // dumpe2fs names the overhead only where mke2fs recorded it.
    const std::int64_t blocks = reported(superblock, "Block count"), free = reported(superblock, "Free blocks"),
                       overhead = superblock.find("Overhead clusters") == std::string::npos
                                      ? 0
                                      : reported(superblock, "Overhead clusters");
    EXPECT_EQ(used(1), (blocks - free - overhead) * reported(superblock, "Block size"));
    ASSERT_TRUE(used(1) && mounted);
    EXPECT_NEAR(static_cast<double>(*used(1)), static_cast<double>(*mounted), 256 * 1024.0) << "as df said";

    // exFAT: the clusters its bitmap marks.
    const std::string photos = tree.makeDir("photos");
    test::runOrThrow({"mount.exfat-fuse", node(2), photos});
    fill(photos, 3 << 20);
    test::unmountAndRelease(photos, node(2));
    EXPECT_EQ(used(2), exfatInUse(node(2)));
    EXPECT_GE(used(2).value_or(0), 3 << 20);

    // FAT32: the free count of its FSInfo sector, as fsck.fat reads the FAT.
    const std::string check = test::runOrThrow({"fsck.fat", "-n", "-v", node(3)});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(check, match, std::regex("([0-9]+)/[0-9]+ clusters"))) << check;
    std::smatch cluster;
    ASSERT_TRUE(std::regex_search(check, cluster, std::regex("([0-9]+) bytes per cluster"))) << check;
    EXPECT_EQ(used(3), std::stoll(match[1]) * std::stoll(cluster[1]));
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

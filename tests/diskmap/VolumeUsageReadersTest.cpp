/*
 * Checks the readers that account for space outside the ordinary folder scan, and the probe that
 * judges how much of a volume can be read. A temporary tree plays the startup volume, while fakes
 * supply mount states, volume sizes, directory listings and device numbers. The volume reader
 * turns sibling volumes into one group node, the metadata reader adds up index folders at the
 * volume's root, and the probe derives an access level from which folders exist and can be opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "FakeDirectorySource.h"
#include "FakeVolumeInfo.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "diskmap/APFSVolumeUsageReader.h"
#include "diskmap/DiskMapAccessProbe.h"
#include "diskmap/VolumeMetadataUsageReader.h"

namespace dravik {
namespace {

DiskScanSystem systemRootedAt(const test::TempTree& tree, const DirectorySource& directories,
                              const VolumeInfo& volumes) {
    DiskScanSystem system;
    // The system holds plain pointers to both arguments, so the caller has to keep the directory
    // source and the volume fake alive for as long as the system is used.
    system.directories = &directories;
    system.volumes = &volumes;
    system.host = ScanHost{501, tree.path("Users/me"), tree.root()};
    system.layout = VolumeLayout::forMacOS();
    return system;
}

std::int64_t allocated(const std::string& path) {
    struct stat st {};
    // st_blocks counts units of 512 bytes, so this is the space taken on disk, not the file's
    // length. A failed lstat gives -1, which can't be mistaken for an empty file.
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

TEST(APFSVolumeUsageReaderTest, GroupsMountedSiblingsThatHoldData) {
    test::TempTree tree;
    for (const char* name : {"Data", "Preboot", "VM", "Update", "Empty", ".hidden"})
        tree.makeDir(std::string("System/Volumes/") + name);
    test::FakeVolumeInfo volumes;
    const std::string folder = tree.path("System/Volumes");
    volumes.set(folder + "/Data", {true, 900});
    volumes.set(folder + "/Preboot", {true, 100});
    volumes.set(folder + "/VM", {true, 300});
    volumes.set(folder + "/Update", {false, 700});  // not a mount point
    volumes.set(folder + "/Empty", {true, 0});
    volumes.set(folder + "/.hidden", {true, 50});
    DiskScanSystem system = systemRootedAt(tree, DirectorySource::system(), volumes);

    auto nodes = APFSVolumeUsageReader(system).siblingVolumeNodes();
    ASSERT_EQ(nodes.size(), 1u);
    const DiskMapNode& group = nodes[0];
    EXPECT_EQ(group.id, "disk://hidden/other-volumes");
    EXPECT_EQ(group.name, "Other APFS volumes");
    EXPECT_EQ(group.path, group.id);
    // Only VM and Preboot count: 300 + 100 = 400. Data is left out despite its 900 bytes, Update
    // is not mounted, Empty has no bytes, and .hidden is skipped although it is mounted and holds
    // 50.
    EXPECT_EQ(group.size, 400);
    ASSERT_EQ(group.children.size(), 2u);
    // Children come largest first, so VM with 300 precedes Preboot with 100. They keep their real
    // folder paths, while the group, which has no folder of its own, uses its ID as the path.
    EXPECT_EQ(group.children[0].id, "disk://hidden/volume/VM");
    EXPECT_EQ(group.children[0].path, folder + "/VM");
    EXPECT_EQ(group.children[0].size, 300);
    EXPECT_EQ(group.children[1].name, "Preboot");

    // Nothing measurable: no group at all, not an empty one.
    test::FakeVolumeInfo none;
    system.volumes = &none;
    EXPECT_TRUE(APFSVolumeUsageReader(system).siblingVolumeNodes().empty());
    // A layout without such volumes (this system's own) has none.
    system.layout = VolumeLayout::forLinux("/home/me");
    system.volumes = &volumes;
    EXPECT_TRUE(APFSVolumeUsageReader(system).siblingVolumeNodes().empty());
}

TEST(APFSVolumeUsageReaderTest, EqualSizesKeepTheListingOrder) {
    test::TempTree tree;
    test::FakeDirectorySource listing;
    const std::string folder = tree.path("System/Volumes");
    test::FakeDirectorySource::Folder volumesFolder;
    // A fake listing fixes the order, which a real directory does not promise. The names are out
    // of alphabetical order on purpose: a tie broken by name would put Alpha first.
    volumesFolder.listing = std::vector<std::string>{"Zed", "Alpha", "Mid"};
    listing.add(folder, volumesFolder);
    test::FakeVolumeInfo volumes;
    for (const char* name : {"Zed", "Alpha", "Mid"}) volumes.set(folder + "/" + name, {true, 10});
    DiskScanSystem system = systemRootedAt(tree, listing, volumes);
    auto nodes = APFSVolumeUsageReader(system).siblingVolumeNodes();
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0].children.size(), 3u);
    EXPECT_EQ(nodes[0].children[0].name, "Zed");
    EXPECT_EQ(nodes[0].children[1].name, "Alpha");
    EXPECT_EQ(nodes[0].children[2].name, "Mid");
}

TEST(VolumeMetadataUsageReaderTest, CountsLinkedFilesOnceAndOtherDevicesNever) {
    test::TempTree tree;
    tree.makeAllocatedFile(".Spotlight-V100/store/a", 16384);
    // Two names now lead to the same 16384-byte file. It lies in different folders of the index,
    // so the reader has to remember files across folders to count it once.
    tree.hardLink(".Spotlight-V100/store/a", ".Spotlight-V100/b");
    tree.makeAllocatedFile(".Spotlight-V100/c", 8192);
    tree.makeAllocatedFile(".Spotlight-V100/elsewhere/d", 65536);
    tree.writeFile(".DocumentRevisions-V100/empty", "");
    test::FakeVolumeInfo volumes;
    DiskScanSystem system = systemRootedAt(tree, DirectorySource::system(), volumes);
    struct stat root {};
    ASSERT_EQ(::stat(tree.root().c_str(), &root), 0);

    test::FaultFs faults;
    // File d stays in the temporary tree but reports another device than the one passed to
    // nodes(), as a file on a different mounted volume would. Its 65536 bytes must not be added.
    faults.overrideDevice(tree.path(".Spotlight-V100/elsewhere/d"), 4242);
    const auto nodes = VolumeMetadataUsageReader(system).nodes(tree.root(), root.st_dev);
    ASSERT_EQ(nodes.size(), 1u);  // the version history holds nothing
    EXPECT_EQ(nodes[0].id, "disk://hidden/spotlight");
    EXPECT_EQ(nodes[0].name, "Spotlight index");
    EXPECT_EQ(nodes[0].path, "disk://hidden/spotlight");
    // The expected sum is measured rather than written as 16384 + 8192, because the file system
    // decides how many blocks it really allocates.
    EXPECT_EQ(nodes[0].size, allocated(tree.path(".Spotlight-V100/store/a")) + allocated(tree.path(".Spotlight-V100/c")));
}

TEST(VolumeMetadataUsageReaderTest, StopsAfterTheEntryLimit) {
    test::FakeDirectorySource source;
    test::FakeDirectorySource::Folder big;
    std::vector<test::FakeDirectorySource::Entry> batch;
    for (int i = 0; i < 10000; ++i) batch.push_back(test::FakeDirectorySource::file("f" + std::to_string(i), 1, 1000 + i));
    big.batches = {batch};
    // The same batch of 10,000 files is served again and again, which exceeds the limit without
    // building a huge listing. With a size of 1 each, the total doubles as a count of entries, so
    // the walk stops with the first entry beyond kEntryLimit.
    big.repeat = 30;
    source.add("/v/.Spotlight-V100", big);
    NativeBulkDirectoryReader reader(source);
    EXPECT_EQ(VolumeMetadataUsageReader::allocatedSize("/v/.Spotlight-V100", reader, test::FakeDirectorySource::kDevice),
              VolumeMetadataUsageReader::kEntryLimit + 1);
    // A folder that doesn't exist measures 0 instead of raising an error.
    EXPECT_EQ(VolumeMetadataUsageReader::allocatedSize("/v/missing", reader, std::nullopt), 0);
}

TEST(DiskMapAccessProbeTest, StartupVolumeOutcomes) {
    test::TempTree tree;
    test::FakeVolumeInfo volumes;
    DiskScanSystem system = systemRootedAt(tree, DirectorySource::system(), volumes);
    DiskMapAccessProbe probe(system);
    tree.makeDir("Users/me/Library/Preferences");
    // A Preferences folder alone gives the probe nothing to judge by, so the answer is unknown
    // rather than full or limited.
    EXPECT_EQ(probe.current(tree.root()), DiskMapAccessLevel::unknown);

    tree.writeFile("Users/me/Library/Safari/History.db", "x");
    // The trailing slash must not make the root look like a different volume. Safari's folder
    // exists and opens, which is enough for full access.
    EXPECT_EQ(probe.current(tree.root() + "/"), DiskMapAccessLevel::full);

    tree.writeFile("Users/me/Library/Mail/V10/x", "x");
    tree.makeDir("Users/me/Library/Messages");
    // Installed after the first two probes, so the log below holds the third one alone.
    test::FaultFs faults;
    // Mail exists but can't be opened, and that settles the answer: the readable Safari folder
    // does not outweigh it, and the log shows that neither Safari nor Messages was tried
    // afterwards.
    faults.fail(test::FaultFs::Operation::open, tree.path("Users/me/Library/Mail"), EPERM);
    EXPECT_EQ(probe.current(tree.root()), DiskMapAccessLevel::limited);
    for (const auto& line : faults.log()) {
        if (line.rfind("stat ", 0) == 0) continue;  // existence tests come first
        EXPECT_EQ(line.find("Library/Messages"), std::string::npos) << line;
        EXPECT_EQ(line.find("Library/Safari"), std::string::npos) << line;
    }
}

TEST(DiskMapAccessProbeTest, OtherVolumesAreFullOrLimited) {
    test::TempTree tree;
    test::TempTree volume;
    volume.writeFile("file", "x");
    test::FakeVolumeInfo volumes;
    DiskScanSystem system = systemRootedAt(tree, DirectorySource::system(), volumes);
    DiskMapAccessProbe probe(system);
    EXPECT_EQ(probe.current(volume.root()), DiskMapAccessLevel::full);
    test::FaultFs faults;
    faults.fail(test::FaultFs::Operation::open, volume.root(), EACCES);
    // Away from the startup volume there are no telltale folders to look for, so whether the
    // volume's root opens decides between full and limited.
    EXPECT_EQ(probe.current(volume.root()), DiskMapAccessLevel::limited);
}

}  // namespace
}  // namespace dravik

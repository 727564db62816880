// How much room an engine's disk images really take on disk.
#include <gtest/gtest.h>

#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;

// Checks against real files in a temporary tree that a container engine's disk images are counted
// by allocated blocks, not by length. Each test lays out files, names them in a `ContainerEngine`,
// then compares the per-file list and the total with what the file system itself reports.
// `service()` builds a new service on every call, so the list and the total come from separate
// instances.
class DiskImagesTest : public ::testing::Test {
protected:
    Service service() {
        return Service(std::make_shared<test::ScriptedContainerRunner>(), tree.root(), {}, {}, registries, clock);
    }
    // The path must exist, since the stat result is dereferenced unchecked.
    std::int64_t allocated(const std::string& path) const { return statNoFollow(path)->allocatedSize; }

    test::TempTree tree;
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

TEST_F(DiskImagesTest, EachRegularFileCountsOnceWithItsAllocatedBlocks) {
    constexpr std::int64_t kMiB = 1 << 20;
    const std::string big = tree.makeAllocatedFile("vm/big.img", 4 * kMiB);
    tree.hardLink("vm/big.img", "vm/big-link.img");
    const std::string sparse = tree.makeSparseFile("vm/sparse.raw", 1024 * kMiB);
    tree.makeAllocatedFile("outside/real.img", 2 * kMiB);
    tree.symlink(tree.path("outside/real.img"), "vm/link.img");
    tree.makeDir("vm/folder.img");
    const std::string absolute = tree.makeAllocatedFile("elsewhere/data.img", 1 * kMiB);

    // Home-relative and absolute locations, some missing or not regular files.
    const ContainerEngine engine{"Test", ".test/docker.sock",
                                 {"vm/big.img", "vm/big-link.img", "vm/sparse.raw", "vm/link.img", "vm/folder.img",
                                  "vm/missing.img", absolute}};
    const auto locations = service().allocatedLocations(engine, {});
    // Seven entries leave three: the second hard link repeats a file already counted, and the
    // symlink, folder and missing path are not regular files. Stopping here on a mismatch keeps
    // the indexing below in range.
    ASSERT_EQ(locations.size(), 3u);
    // Largest allocation comes first, so the 1 MiB file precedes the sparse one although it is
    // listed last.
    EXPECT_EQ(locations[0], (ContainerDiskLocation{big, allocated(big)}));
    EXPECT_EQ(locations[1], (ContainerDiskLocation{absolute, allocated(absolute)}));
    EXPECT_EQ(locations[2].path, sparse);
    EXPECT_LT(locations[2].allocatedBytes, kMiB);  // far below its 1 GiB length
    EXPECT_EQ(service().allocatedBytes(engine, {}), allocated(big) + allocated(absolute) + allocated(sparse));
}

TEST_F(DiskImagesTest, EqualSizesGoInFinderOrderAndNoFileGivesNothing) {
    // The sparse files occupy no blocks, so all three tie at 0 and only the name decides the
    // order.
    const std::string nine = tree.makeSparseFile("disk 9", 100);
    const std::string ten = tree.makeSparseFile("Disk 10", 100);
    const std::string one = tree.makeSparseFile("disk 1", 100);
    const ContainerEngine engine{"Test", "/run/test.sock", {"Disk 10", "disk 9", "disk 1"}};
    const auto locations = service().allocatedLocations(engine, {});
    ASSERT_EQ(locations.size(), 3u);
    // Digits compare as numbers and case is ignored: 1, 9, 10. Byte order would put "Disk 10"
    // first.
    EXPECT_EQ(locations[0].path, one);
    EXPECT_EQ(locations[1].path, nine);
    EXPECT_EQ(locations[2].path, ten);
    EXPECT_EQ(service().allocatedBytes(engine, {}), 0);

    // No file found gives nullopt, distinct from the 0 above for files that exist but occupy no
    // blocks.
    EXPECT_EQ(service().allocatedBytes(ContainerEngine{"Test", "/run/test.sock", {"nothing.img"}}, {}), std::nullopt);
    EXPECT_EQ(service().allocatedBytes(ContainerEngine{"Context", "/run/test.sock", {}}, {}), std::nullopt);
}

}  // namespace
}  // namespace dravik

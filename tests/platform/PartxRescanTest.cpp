// Telling the kernel about a changed table with partx, on a real loop
// disk: what the kernel shows afterwards is exactly the table. Runs as root
// only.
#include <gtest/gtest.h>

#include "LoopDisk.h"
#include "TempTree.h"
#include "platform/PartitionRescanner.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

TEST(PartxRescan, ShowsAPartitionNumberedPastAGapWhereTheTableMovedIt) {
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    test::TempTree tree;
    test::LoopDisk disk(tree.path("disk.img"), 64 << 20, {{2048, 40960, "0700", "", ""}, {43008, 40960, "0700", "", ""}});
    const std::string node = disk.device();
    // The first partition gone and the second moved back into its place,
    // as a grow over a removed partition leaves the table.
    test::runOrThrow({"sgdisk", "-d", "1", "-d", "2", "-n", "2:2048:83967", node});

    PartxPartitionRescanner rescanner(ProcessRunner::system());
    const PartitionRescan rescan = rescanner.rescan(disk.name());

    EXPECT_EQ(rescan.result.status, 0) << rescan.result.output;
    const std::vector<PartitionExtent> table{{2, 2048, 81920}};
    EXPECT_EQ(rescan.expected, table);
    EXPECT_EQ(kernelPartitions("/sys", disk.name()), table);
}

}  // namespace
}  // namespace dravik

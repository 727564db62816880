// The image-backed disk utility answers from the image's current table and
// checks the partition with the real fsck.
#include <gtest/gtest.h>

#include "ExFATImages.h"
#include "ImageDiskTool.h"
#include "ManualClock.h"
#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/GrowError.h"

namespace dravik::test {
namespace {

// Drives DiskUtility through an ImageDiskTool that stands on an exFAT image. Lookups come first:
// properties of img0p1, the same partition found again by its byte offset, and a GrowError for
// img0p2, which the image lacks. The volume check then runs twice, first unscripted and then with
// a scripted answer, and the mount is judged by the recorded call.
TEST(ImageDiskToolTest, AnswersFromTheImageAndChecksThePartition) {
    DRAVIK_REQUIRE_EXFAT_TOOLS();
    TempTree tree;
    const std::string disk = makeExfatDisk(sgdisk, mkfsExfat, tree, "disk.img");
    ImageDiskTool tool(disk);
    ManualClock clock;
    DiskUtility utility(tool, clock);

    const auto info = utility.info("img0p1");
    EXPECT_EQ(*info.at("FilesystemType").string(), "exfat");
    EXPECT_EQ(*info.at("ParentWholeDisk").string(), "img0");
    EXPECT_EQ(info.at("PartitionMapPartitionOffset").integer(), static_cast<std::int64_t>(kPartitionStart * 512));
    EXPECT_EQ(utility.partition("img0", kPartitionStart * 512, 1), "img0p1");
    EXPECT_THROW(utility.info("img0p2"), GrowError);

    const DiskToolResult verified = utility.runTool(DiskUtility::kExecutable, {"verifyVolume", "img0p1"});
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("clean"), std::string::npos) << verified.output;

    // Has to follow the unscripted check: the next verifyVolume reports status 4 although the
    // image hasn't changed since it passed.
    tool.answer("verifyVolume", {4, "scripted failure\n"});
    EXPECT_EQ(utility.runTool(DiskUtility::kExecutable, {"verifyVolume", "img0p1"}).status, 4);
    utility.run({"mount", "img0p1"});
    EXPECT_EQ(tool.calls("mount"), (std::vector<std::vector<std::string>>{{"mount", "img0p1"}}));
}

}  // namespace
}  // namespace dravik::test

#include <gtest/gtest.h>

#include "TempTree.h"
#include "devtools/HeldFileScan.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

TEST(HeldFileScan, TheVolumesOwnDeviceOrNothingWhenItCannotBeExamined) {
    test::TempTree tree;
    const std::string mount = tree.makeDir("vol");
    const auto status = statFollow(mount);
    ASSERT_TRUE(status);
    for (bool isStartup : {false, true}) {
        // No split data volume here, so the startup volume adds nothing more.
        EXPECT_EQ(HeldFileScan::devices(mount, isStartup), (std::set<std::uint64_t>{status->device})) << isStartup;
    }
    EXPECT_TRUE(HeldFileScan::devices(tree.path("missing"), false).empty());
}

}  // namespace
}  // namespace dravik

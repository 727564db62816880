/*
 * Checks that the type name of the file system holding a path is found, using a tmpfs mounted
 * inside a separate mount namespace, and that a missing or unreadable path gives no name.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/VolumeInfo.h"

namespace dravik {
namespace {

TEST(FileSystemType, NamesTheFileSystemThatHoldsAPath) {
    test::TempTree tree;
    const std::string point = tree.makeDir("mnt");
    // The verdict comes back as a return code: 0 for tmpfs, 3 for another name or none, and the
    // refusal code when mounting isn't permitted, which becomes a skip.
    int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        tree.writeFile("mnt/file", "x");
        auto name = VolumeInfo::system().fileSystemTypeName(point + "/file");
        return name == std::optional<std::string>("tmpfs") ? 0 : 3;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

TEST(FileSystemType, NothingWhenThePathCannotBeRead) {
    test::TempTree tree;
    EXPECT_TRUE(VolumeInfo::system().fileSystemTypeName(tree.root()));
    EXPECT_FALSE(VolumeInfo::system().fileSystemTypeName(tree.path("missing")));
    test::FaultFs faults;
    faults.fail(fault::Operation::stat, tree.root(), EACCES);
    EXPECT_FALSE(VolumeInfo::system().fileSystemTypeName(tree.root()));
}

}  // namespace
}  // namespace dravik

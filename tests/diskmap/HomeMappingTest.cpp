#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FaultFs.h"
#include "MountNamespace.h"
#include "TempTree.h"
#include "core/FixtureHome.h"
#include "diskmap/ExploreLargestItemsPresentation.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/VolumeInfo.h"

namespace dravik {
namespace {

constexpr std::int64_t kKiB = 1024;

// The startup volume re-rooted at `root`, scanned by `uid` whose home is
// `home` (a physical path under `root`).
NativeDiskUsageScanner homeMappingScanner(const std::string& root, const std::string& home) {
    DiskScanSystem system;
    system.directories = &DirectorySource::system();
    system.volumes = &VolumeInfo::system();
    system.host = ScanHost{0, home, root};
    system.layout = VolumeLayout::forLinux(system.host.logicalPath(home).value_or(""));
    return NativeDiskUsageScanner(system);
}

NativeDiskUsageScanner::ScanResult mapWholeVolume(const NativeDiskUsageScanner& scanner, const std::string& root) {
    const auto plan = scanner.makePlan(root, 4);
    DiskScanCancellation cancellation;
    return scanner.scan(plan, "Disk", {}, plan.branches, cancellation, nullptr);
}

std::vector<std::string> largestNames(const DiskMapNode& root, std::int64_t minimum) {
    std::vector<std::string> names;
    for (const DiskMapNode* node : largestItems(root, minimum, "")) names.push_back(node->name);
    return names;
}

// The 1.2 GB file in Documents and the 600 MB download (scaled down) are
// individual items of the map, whether the home is cut into branches of its
// own (under /home) or lies inside another branch (/root, deeper folders).
TEST(HomeMapping, FilesInThePersonalFoldersAreItemsWhereverTheHomeLives) {
    for (const std::string home : {"home/me", "root", "data/people/me"}) {
        SCOPED_TRACE(home);
        test::TempTree tree;
        tree.makeDir("usr/lib");
        const std::string report = tree.makeAllocatedFile(home + "/Documents/report.bin", 1200 * kKiB);
        const std::string download = tree.makeAllocatedFile(home + "/Downloads/setup.bin", 600 * kKiB);
        tree.makeAllocatedFile(home + "/Documents/Old/notes.bin", 64 * kKiB);
        tree.makeAllocatedFile(home + "/Music/song.bin", 128 * kKiB);
        tree.makeAllocatedFile("usr/lib/system.bin", 900 * kKiB);

        const auto result = mapWholeVolume(homeMappingScanner(tree.root(), tree.path(home)), tree.root());
        ASSERT_TRUE(result.isComplete);
        EXPECT_EQ(largestNames(result.root, 500 * kKiB), (std::vector<std::string>{"report.bin", "lib", "setup.bin"}));
        const DiskMapNode* file = result.root.node(report);
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->children.empty());
        EXPECT_GE(file->size, 1200 * kKiB);
        EXPECT_TRUE(result.root.node(download));
        EXPECT_TRUE(result.root.node(tree.path(home + "/Documents/Old/notes.bin")));
        EXPECT_TRUE(result.root.node(tree.path(home + "/Music/song.bin")));
        // Outside the home the map stays folder by folder.
        EXPECT_FALSE(result.root.node(tree.path("usr/lib/system.bin")));
    }
}

TEST(HomeMapping, TheFixtureHomeDirectlyUnderTheRootIsMappedToItsFiles) {
    test::FixtureHome fixture;
    const std::string report = fixture.file("Documents/report.bin", 1200 * kKiB, 1);
    const auto result = mapWholeVolume(homeMappingScanner(fixture.tree().root(), fixture.home()), fixture.tree().root());
    const DiskMapNode* file = result.root.node(report);
    ASSERT_TRUE(file);
    EXPECT_EQ(largestNames(result.root, 1000 * kKiB), std::vector<std::string>{"report.bin"});
}

// A home reached through a link is mapped once, where it lies.
TEST(HomeMapping, AHomeThatIsALinkIsMappedOnceWhereItLies) {
    test::TempTree tree;
    const std::string report = tree.makeAllocatedFile("data/me/Documents/report.bin", 1200 * kKiB);
    tree.symlink(tree.path("data/me"), "home/me");
    const auto result = mapWholeVolume(homeMappingScanner(tree.root(), tree.path("home/me")), tree.root());
    ASSERT_TRUE(result.root.node(report));
    EXPECT_FALSE(result.root.node(tree.path("home/me/Documents/report.bin")));
    EXPECT_LT(result.root.size, 2 * 1200 * kKiB);
}

// A home on a file system of its own (a /home partition) is mapped to its
// files as the volume that holds it; the map of the root stops at the mount.
TEST(HomeMapping, AHomeOnAnotherMountIsMappedToItsFilesOnItsOwnVolume) {
    test::TempTree tree;
    tree.makeDir("home");
    tree.makeDir("usr/lib");
    const int code = test::runOnOwnTmpfs(tree.path("home"), [&] {
        const std::string report = tree.makeAllocatedFile("home/me/Documents/report.bin", 1200 * kKiB);
        const std::string notes = tree.makeAllocatedFile("home/me/Documents/Old/notes.bin", 64 * kKiB);
        const auto scanner = homeMappingScanner(tree.root(), tree.path("home/me"));
        const auto home = mapWholeVolume(scanner, tree.path("home"));
        if (!home.isComplete) return 1;
        if (largestNames(home.root, 1000 * kKiB) != std::vector<std::string>{"report.bin"}) return 2;
        if (!home.root.node(report) || !home.root.node(notes)) return 3;
        const auto root = mapWholeVolume(scanner, tree.root());
        if (root.root.node(report) || root.root.node(tree.path("home"))) return 4;  // not crossed into
        return 0;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

// A folder that can no longer be read when the scan comes is a read
// failure; it never turns into an item of its own.
TEST(HomeMapping, AFolderUnreadableAfterPlanningIsAFailureNotAnItem) {
    for (const std::string home : {"home/me", "root"}) {
        SCOPED_TRACE(home);
        test::TempTree tree;
        const std::string report = tree.makeAllocatedFile(home + "/Documents/report.bin", 1200 * kKiB);
        tree.makeAllocatedFile(home + "/Documents/Locked/inside.bin", 64 * kKiB);
        const auto scanner = homeMappingScanner(tree.root(), tree.path(home));
        const auto plan = scanner.makePlan(tree.root(), 4);
        test::FaultFs faults;
        faults.fail(test::FaultFs::Operation::open, tree.path(home + "/Documents/Locked"), EACCES);
        DiskScanCancellation cancellation;
        const auto result = scanner.scan(plan, "Disk", {}, plan.branches, cancellation, nullptr);
        EXPECT_FALSE(result.isComplete);
        EXPECT_EQ(result.readFailureCount, 1);
        EXPECT_TRUE(result.root.node(report));
        EXPECT_FALSE(result.root.node(tree.path(home + "/Documents/Locked")));
    }
}

}  // namespace
}  // namespace dravik

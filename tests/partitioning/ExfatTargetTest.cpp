// Copying onto a real exFAT volume (exfat-fuse on a loop disk): what the
// format refuses becomes lost details and lost tags, never a failure nor a
// mismatch, and the volume stays consistent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "MissingTool.h"
#include "LoopDisk.h"
#include "MountNamespace.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"

namespace dravik {
namespace {

using test::TempTree;

// Copies a small tree twice onto a mounted exFAT volume, compares the two sides and then checks
// the volume with fsck. Mounting, copying and unmounting happen in a callback run in a mount
// namespace; its return code reports mount trouble, and the counts come back through a results
// file that the test reads afterwards. The checks at the top skip the test where root, loop disks,
// the exFAT programs or FUSE are missing.
TEST(ExfatTarget, RefusedOwnersAndAttributesAreCountedNotFailed) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop disks and mounts need root";
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "fsck.exfat"})
        if (test::findOnPath(tool).empty()) DRAVIK_SKIP_MISSING_TOOL() << tool << " is not installed";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "the kernel offers no FUSE (/dev/fuse)";

    TempTree tree;
    // exfat-fuse refuses links, so the tree holds none.
    tree.writeFile("source/plain.txt", "plain");
    tree.writeFile("source/Photos/2021/a.jpg", std::string(3 << 20, 'a'));
    const std::string owned = tree.writeFile("source/Photos/owned.txt", "owned");
    // The test runs as root, so files normally belong to 0:0; other numbers give this file an
    // owner that the volume can't store.
    ASSERT_EQ(::lchown(owned.c_str(), 1234, 5678), 0);
    const std::string tagged = tree.writeFile("source/tagged.txt", "tagged");
    ASSERT_EQ(::lsetxattr(tagged.c_str(), "user.tag", "red", 3, 0), 0);
    tree.setModified("source/plain.txt", 1'600'000'000.5);
    const std::string source = tree.path("source");
    const std::string mountPoint = tree.makeDir("mnt");
    const std::string results = tree.path("results");

    test::LoopDisk disk(tree.path("exfat.img"), 64 << 20, {{2048, 120'000, "0700", "exfat", "Converting"}});
    const std::string node = "/dev/" + disk.partition(1);
    const int code = test::runInMountNamespace([&] {
        try {
            test::runOrThrow({"mount.exfat-fuse", node, mountPoint});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            // 2 stands for a failed mount and 4 for a failed unmount. A failed copy still returns
            // 0 and shows up as "failed …" in the results, so the final comparison prints its
            // reason.
            return 2;
        }
        std::ofstream out(results);
        try {
            TreeCopier first(source, mountPoint, 0, {}, ConversionCancellation::make(), {});
            first.copyVolume();
            // A second copier over the same two trees must find nothing to do. If a refused owner
            // or attribute made a file look different, it would be copied on every run.
            TreeCopier second(source, mountPoint, 0, {}, ConversionCancellation::make(), {});
            second.copyVolume();
            ConversionCancellation cancellation;
            const CopyComparison compared = FormatConversion::compare(source, mountPoint, 0, cancellation, {});
            out << "lostDetails " << first.lostDetails << "\ncopiedAgain " << second.copied << "\nlostTags "
                << compared.lostTags << "\n";
        } catch (const std::exception& error) {
            out << "failed " << error.what() << "\n";
        }
        out.close();
        try {
            // Has to happen before fsck reads the partition: unmounting ends the file system's use
            // of it and brings pending writes to the disk.
            test::runOrThrow({"umount", mountPoint});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 4;
        }
        return 0;
    });
    ASSERT_EQ(code, 0);
    std::ifstream in(results);
    const std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The owner of owned.txt and the attribute of tagged.txt: two details; the tag is lost too.
    EXPECT_EQ(found, "lostDetails 2\ncopiedAgain 0\nlostTags 1\n");
    // With -n fsck repairs nothing, so exit code 0 means that the copy itself left the volume
    // consistent.
    const test::CommandResult checked = test::runCommand({"fsck.exfat", "-n", node});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

}  // namespace
}  // namespace dravik

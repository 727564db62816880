/*
 * Checks how mount table text becomes entries and how those entries are classed as local or
 * browsable. Most cases feed fixed mountinfo text to the parser, so they need no real mounts;
 * extra user options are merged into the parsed entries afterwards, by a second text. The last
 * case reads the live table, then mounts a tmpfs in a private namespace and looks for it there,
 * which ties the decoding to what the kernel really writes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MountNamespace.h"
#include "TempTree.h"
#include "platform/MountTable.h"

namespace dravik {
namespace {

TEST(MountTable, ParsesLinesWithEscapesOptionalFieldsAndBindRoots) {
    // The doubled backslashes put the kernel's octal escapes into the text as they stand. Between
    // the mount options and the lone "-" come none, one or two optional fields, so type and source
    // can only be found by looking for that separator.
    const std::string text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        "90 27 8:17 / /media/ann/My\\040Disk\\012two rw,nosuid master:3 propagate_from:2 - exfat /dev/sdb1 rw\n"
        "91 27 8:2 /srv/share /mnt/bind\\011tab\\134back rw - ext4 /dev/sda2 rw\n"
        "92 27 0:50 / /media/ann/nas rw - nfs4 server:/export rw,vers=4.2\n"
        "garbage line without separator\n"
        "93 27 x:y / /broken rw - ext4 /dev/sdz rw\n"
        "94 27 0:51 / /media/ann/odd\\999 rw - tmpfs tmpfs rw";
    auto entries = MountTable::parseMountInfo(text);
    // Seven lines give five entries: the one without a separator and the one with device "x:y" are
    // dropped without spooling the rest. Indexes 3 and 4 are therefore the lines numbered 92 and
    // 94, and the last parses without a closing newline.
    ASSERT_EQ(entries.size(), 5u);

    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].fileSystemType, "ext4");
    EXPECT_EQ(entries[0].source, "/dev/vda");
    EXPECT_EQ(entries[0].device, (254ULL << 8) | 0);  // makedev(254, 0) on glibc
    EXPECT_EQ(entries[1].mountPoint, "/media/ann/My Disk\ntwo");
    EXPECT_EQ(entries[1].fileSystemType, "exfat");
    EXPECT_EQ(entries[1].parentID, 27u);
    EXPECT_EQ(entries[2].mountPoint, "/mnt/bind\ttab\\back");
    EXPECT_EQ(entries[2].root, "/srv/share");
    EXPECT_EQ(entries[3].source, "server:/export");
    EXPECT_EQ(entries[4].mountPoint, "/media/ann/odd\\999");  // not one of the four escapes

    EXPECT_TRUE(entries[1].isLocal());
    EXPECT_TRUE(entries[1].isBrowsable());
    EXPECT_FALSE(entries[2].isBrowsable());  // a bind mount of a subtree
    EXPECT_FALSE(entries[3].isLocal());
}

TEST(MountTable, NetworkTypesAreNotLocal) {
    // The full type decides, not its "fuse." prefix: fuse.sshfs is a network type and fuse.exfat
    // is not.
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "9p", "ceph", "glusterfs", "fuse.sshfs", "davfs", "afs"})
        EXPECT_TRUE(MountTable::isNetworkFileSystemType(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "exfat", "vfat", "tmpfs", "fuse.exfat", "ntfs3"})
        EXPECT_FALSE(MountTable::isNetworkFileSystemType(type)) << type;
}

TEST(MountTable, HiddenOptionFromEitherTableHidesTheMount) {
    auto entries = MountTable::parseMountInfo(
        "90 27 8:17 / /media/a rw - ext4 /dev/sdb1 rw\n"
        "91 27 8:18 / /media/b rw - ext4 /dev/sdb2 rw,x-gvfs-hide\n"
        "92 27 8:19 / /media/c\\040d rw - ext4 /dev/sdb3 rw\n");
    // The merge changes the entries in place. Its target is escaped like the table's, so
    // "/media/c\040d" has to find the entry for "/media/c d". The second entry is not named here
    // and stays hidden by its own options.
    MountTable::mergeUserOptions(entries,
                                 "SRC=/dev/sdb3 TARGET=/media/c\\040d ROOT=/ OPTS=x-gvfs-hide,x-udisks-auth\n"
                                 "SRC=/dev/sdb1 TARGET=/media/a ROOT=/ OPTS=uhelper=udisks2\n");
    EXPECT_TRUE(entries[0].isBrowsable());
    EXPECT_FALSE(entries[1].isBrowsable());
    EXPECT_FALSE(entries[2].isBrowsable());
}

TEST(MountTable, CurrentTableHoldsTheRootAndAMountWithSpacesAndNewLines) {
    auto table = MountTable::current();
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE(std::any_of(table->begin(), table->end(), [](const MountEntry& e) { return e.mountPoint == "/"; }));

    test::TempTree tree;
    // The name holds a space, a newline, a tab and a backslash, the four characters the table
    // escapes; the search below compares the decoded path with it.
    const std::string point = tree.makeDir("a disk\nwith\todd\\name");
    // The outcome comes back as a number: 3 means the table could not be read, 4 that the mount
    // was not in it, 5 that its type or classing was wrong.
    int code = test::runInMountNamespace([&] {
        if (!test::mountTmpfs(point)) return test::kNamespaceRefused;
        auto inside = MountTable::current();
        if (!inside) return 3;
        auto it = std::find_if(inside->begin(), inside->end(), [&](const MountEntry& e) { return e.mountPoint == point; });
        if (it == inside->end()) return 4;
        return it->fileSystemType == "tmpfs" && it->isLocal() && it->isBrowsable() ? 0 : 5;
    });
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are not available here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace dravik

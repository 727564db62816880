/*
 * Exercises an open folder handle: listing its names with type hints, and reading the status of
 * children or opening them by name. The tests check that links are reported as links and refused
 * as folders, that long listings arrive complete, and that injected faults come back as error
 * codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/DirectoryHandle.h"

namespace dravik {
namespace {

// Collects into a map, so tests don't depend on the order in which the file system returns names.
// Names read before an error are still returned, with the code in error if the caller asked for
// it.
std::map<std::string, FileType> list(const DirectoryHandle& dir, std::vector<char>& buffer, int* error = nullptr) {
    std::map<std::string, FileType> out;
    int e = dir.readEntries(buffer, [&](const DirectoryHandle::Entry& entry) {
        out.emplace(std::string(entry.name), entry.typeHint);
        return true;
    });
    if (error) *error = e;
    return out;
}

TEST(DirectoryHandle, ListsEveryNameAsBytesAndNeverFollowsLinks) {
    test::TempTree tree;
    const std::string latin1 = "caf\xE9";  // not UTF-8, and still a name
    tree.writeFile("d/" + latin1, "x");
    tree.makeDir("d/sub");
    tree.writeFile("elsewhere/secret", "s");
    tree.symlink(tree.path("elsewhere"), "d/link");
    tree.makeFifo("d/pipe");

    auto dir = DirectoryHandle::open(tree.path("d"));
    ASSERT_TRUE(dir);
    std::vector<char> buffer;
    auto entries = list(*dir, buffer);
    // The buffer was passed in empty, so readEntries itself brought it to 256 KiB; later calls can
    // reuse it.
    EXPECT_EQ(buffer.size(), 256u * 1024);
    ASSERT_EQ(entries.size(), 4u);  // no "." or ".."
    EXPECT_EQ(entries.count(latin1), 1u);
    EXPECT_EQ(dir->childPath(latin1), tree.path("d/" + latin1));

    auto link = dir->statAt("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, FileType::symbolicLink);
    EXPECT_NE(link->inode, statNoFollow(tree.path("elsewhere"))->inode);
    EXPECT_EQ(dir->statAt(latin1)->size, 1);
    EXPECT_EQ(dir->statAt("pipe")->type, FileType::fifo);

    int error = 0;
    EXPECT_FALSE(DirectoryHandle::openAt(*dir, "link", &error));
    // Opening a link as a folder without following it can fail with either code, so both are
    // accepted.
    EXPECT_TRUE(error == ENOTDIR || error == ELOOP) << error;
    EXPECT_FALSE(DirectoryHandle::open(tree.path("d/link"), &error));
    EXPECT_FALSE(dir->statAt("missing", &error));
    EXPECT_EQ(error, ENOENT);
    auto sub = DirectoryHandle::openAt(*dir, "sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->path(), tree.path("d/sub"));
    EXPECT_EQ(sub->status()->inode, statNoFollow(tree.path("d/sub"))->inode);
}

TEST(DirectoryHandle, LongListingsSpanSeveralReadsAndCanStopEarly) {
    test::TempTree tree;
    const std::string padding(150, 'n');
    // Names of 151 to 154 bytes make records of 176 bytes each, 528,000 bytes for 3000 files, so a
    // 262,144-byte buffer needs at least three reads.
    for (int i = 0; i < 3000; ++i) tree.writeFile("d/" + padding + std::to_string(i), "");  // > 256 KiB of records
    auto dir = DirectoryHandle::open(tree.path("d"));
    std::vector<char> buffer;
    EXPECT_EQ(list(*dir, buffer).size(), 3000u);
    EXPECT_EQ(list(*dir, buffer).size(), 3000u);  // a second listing starts over

    int seen = 0;
    // The callback returns false at the tenth entry. Stopping this way is not an error, so the
    // result is still 0.
    EXPECT_EQ(dir->readEntries(buffer, [&](const DirectoryHandle::Entry&) { return ++seen < 10; }), 0);
    EXPECT_EQ(seen, 10);
}

TEST(DirectoryHandle, InjectedFaultsReachEveryCall) {
    test::TempTree tree;
    tree.writeFile("d/f", "x");
    // Opened before the faults are set, since the open fault on the same path would refuse it. The
    // list and status faults still reach this handle, so they apply to folders already open.
    auto dir = DirectoryHandle::open(tree.path("d"));
    test::FaultFs faults;
    faults.fail(fault::Operation::list, tree.path("d"), EIO);
    faults.fail(fault::Operation::stat, tree.path("d/f"), EACCES);
    faults.fail(fault::Operation::open, tree.path("d"), EMFILE);
    faults.overrideDevice(tree.path("d"), 4242);
    std::vector<char> buffer;
    int error = 0;
    EXPECT_TRUE(list(*dir, buffer, &error).empty());
    EXPECT_EQ(error, EIO);
    EXPECT_FALSE(dir->statAt("f", &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_FALSE(DirectoryHandle::open(tree.path("d"), &error));
    EXPECT_EQ(error, EMFILE);
    EXPECT_EQ(dir->status()->device, 4242u);
}

}  // namespace
}  // namespace dravik

// Copying one entry between open folders: data with holes, the metadata
// asked for, never a link followed, never a name replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "InodeFlags.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "platform/CompressedFileStore.h"
#include "platform/CopyEngine.h"
#include "platform/FileFlags.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;

// Throws on failure because gtest's fatal ASSERT macros need a function returning void, and this
// one returns a handle. The handle is moved out of the optional, so the caller owns it. A
// temporary passed straight to copyEntry stays open until that whole statement has ended.
DirectoryHandle openFolder(const std::string& path) {
    auto handle = DirectoryHandle::open(path);
    if (!handle) throw std::runtime_error("cannot open " + path);
    return std::move(*handle);
}

std::string attribute(const std::string& path, const std::string& name) {
    char value[256];
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

// Keeps two outcomes apart: "<unreadable>" when opening or reading fails, and otherwise whatever
// the store put in the optional, which may be no value at all.
std::optional<std::string> accessControl(const std::string& path) {
    auto file = CompressedFileStore::system().openForReading(path, nullptr);
    std::optional<std::string> text;
    if (!file || file->accessControl(text) != 0) return std::string("<unreadable>");
    return text;
}

// The first element is the access time and the second the modification time. They differ on
// purpose: 1'600'000'000 gives an access time of 1'599'999'900 s and 7 ns, so a copy that swapped
// the two or dropped the nanoseconds would show. A failed ASSERT here leaves just this helper, not
// the calling test.
void setTimes(const std::string& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds - 100, 7}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& name : entryNames(openFolder(folder)))
        if (name.starts_with(kCopyLeftoverPrefix)) found.push_back(name);
    return found;
}

TEST(CopyEngine, CopiesAFileWithAllItsPartsAndKeepsHoles) {
    TempTree tree;
    tree.makeDir("to");
    const std::string from = tree.writeFile("from/a.bin", "head");
    {
        // 4 bytes, a 64 MiB hole, 4 bytes.
        const int fd = ::open(from.c_str(), O_WRONLY);
        // Writing at offset 67,108,864 without touching the bytes before it is what makes the
        // hole; the file's size becomes 67,108,868 while few blocks are allocated.
        ASSERT_EQ(::pwrite(fd, "tail", 4, 64 << 20), 4);
        ::close(fd);
    }
    ASSERT_EQ(::lsetxattr(from.c_str(), "user.tag", "red", 3, 0), 0);
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
    auto file = CompressedFileStore::system().openForReading(from, nullptr);
    // The named user entry can't be expressed by mode bits, so the list itself has to be copied.
    // With such a list the group bits of the mode show the mask, and r-- keeps the mode at the
    // 0640 expected of the copy below.
    ASSERT_EQ(file->setAccessControl("user::rw-\nuser:4321:r--\ngroup::r--\nmask::r--\nother::---\n"), 0);
    file.reset();
    // Giving a file to another owner needs privilege, so the owner and group checks further down
    // stand under the same condition.
    if (::geteuid() == 0) { ASSERT_EQ(::lchown(from.c_str(), 1234, 5678), 0); }
    // Has to come after the pwrite above, which sets the modification time to now.
    setTimes(from, 1'600'000'000, 123'456'789);

    ASSERT_EQ(copyEntry(openFolder(tree.path("from")), "a.bin", openFolder(tree.path("to")), "a.bin", CopyParts::all()),
              0);
    const std::string to = tree.path("to/a.bin");
    const auto source = statNoFollow(from);
    const auto copy = statNoFollow(to);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size, source->size);
    // The data itself needs a few blocks at most, while a filled hole would allocate at least 64
    // MiB, so 1 MiB separates the two whatever the block size.
    EXPECT_LT(copy->allocatedSize, 1 << 20) << "the hole was filled";
    EXPECT_EQ(readRegularFile(to, 100 << 20), readRegularFile(from, 100 << 20));
    EXPECT_EQ(attribute(to, "user.tag"), "red");
    EXPECT_EQ(copy->mode, 0640u);
    EXPECT_EQ(accessControl(to), accessControl(from));
    EXPECT_EQ(copy->modifiedTime, (UnixTimestamp{1'600'000'000, 123'456'789}));
    EXPECT_EQ(copy->accessedTime, (UnixTimestamp{1'600'000'000 - 100, 7}));
    if (::geteuid() == 0) {
        EXPECT_EQ(copy->owner, 1234u);
        EXPECT_EQ(copy->group, 5678u);
    }
    EXPECT_TRUE(leftovers(tree.path("to")).empty());
}

TEST(CopyEngine, CopiesLinksAsLinksAndFolderMetadataOntoAFolder) {
    TempTree tree;
    // The destination folder exists beforehand, because copying metadata() is expected to change a
    // folder in place and not to create it.
    tree.makeDir("to/dir");
    // The target is a real folder, so following the link would succeed and reach "/"; the text and
    // time checks below show that the link itself was copied.
    tree.symlink("/", "from/link");
    tree.makeDir("from/dir");
    ASSERT_EQ(::chmod(tree.path("from/dir").c_str(), 0700), 0);
    ASSERT_EQ(::lsetxattr(tree.path("from/dir").c_str(), "user.k", "v", 1, 0), 0);
    setTimes(tree.path("from/link"), 1'500'000'000, 5);
    setTimes(tree.path("from/dir"), 1'400'000'000, 9);
    const auto from = openFolder(tree.path("from"));
    const auto to = openFolder(tree.path("to"));

    ASSERT_EQ(copyEntry(from, "link", to, "link", CopyParts::all()), 0);
    EXPECT_EQ(readLinkText(to, "link"), "/");
    EXPECT_EQ(statNoFollow(tree.path("to/link"))->modifiedTime, (UnixTimestamp{1'500'000'000, 5}));

    // An existing destination is accepted here with 0, unlike in the next test, where all() and
    // dataAndAttributes() meet an existing name and give EEXIST.
    ASSERT_EQ(copyEntry(from, "dir", to, "dir", CopyParts::metadata()), 0);
    const auto dir = statNoFollow(tree.path("to/dir"));
    EXPECT_EQ(dir->mode, 0700u);
    EXPECT_EQ(dir->modifiedTime, (UnixTimestamp{1'400'000'000, 9}));
    EXPECT_EQ(attribute(tree.path("to/dir"), "user.k"), "v");
}

TEST(CopyEngine, NeverReplacesNorFollowsWhatIsAtTheDestination) {
    TempTree tree;
    tree.writeFile("from/a", "new");
    tree.writeFile("from/b", "new");
    tree.writeFile("to/a", "old");
    tree.writeFile("outside/b", "outside");
    // If the copy opened this name for writing and followed it, "outside/b" would be changed
    // although it lies in neither folder.
    tree.symlink(tree.path("outside/b"), "to/b");
    tree.makeFifo("from/pipe");
    const auto from = openFolder(tree.path("from"));
    const auto to = openFolder(tree.path("to"));

    EXPECT_EQ(copyEntry(from, "a", to, "a", CopyParts::all()), EEXIST);
    EXPECT_EQ(copyEntry(from, "b", to, "b", CopyParts::dataAndAttributes()), EEXIST);
    // A pipe is refused by type with ENOTSUP, before anything appears under its name in the
    // destination.
    EXPECT_EQ(copyEntry(from, "pipe", to, "pipe", CopyParts::all()), ENOTSUP);
    EXPECT_EQ(readRegularFile(tree.path("to/a"), 100), "old");
    EXPECT_EQ(readRegularFile(tree.path("outside/b"), 100), "outside");
    EXPECT_FALSE(pathExistsNoFollow(tree.path("to/pipe")));
    EXPECT_TRUE(leftovers(tree.path("to")).empty());
}

TEST(CopyEngine, AFailedWriteLeavesNothingBehind) {
    TempTree tree;
    tree.writeFile("from/a", "data");
    tree.makeDir("to");
    FaultFs faults;
    // The fault is keyed to the final path "to/a", and the copy has to hand back the injected
    // ENOSPC unchanged.
    faults.fail(fault::Operation::write, tree.path("to/a"), ENOSPC);
    EXPECT_EQ(copyEntry(openFolder(tree.path("from")), "a", openFolder(tree.path("to")), "a", CopyParts::all()),
              ENOSPC);
    // Stricter than leftovers(): neither the final name nor a temporary one may remain, so the
    // folder must be empty.
    EXPECT_TRUE(entryNames(openFolder(tree.path("to"))).empty());
}

TEST(CopyEngine, SetsFlagsLastAndOnlyTheMappedOnes) {
    if (::geteuid() != 0) GTEST_SKIP() << "immutable flags need root";
    TempTree tree;
    tree.writeFile("from/locked", "x");
    tree.makeDir("to");
    setTimes(tree.path("from/locked"), 1'300'000'000, 1);
    ASSERT_TRUE(test::setImmutable(tree.path("from/locked"), true));
    // The result is kept in a variable and asserted after the source has been unlocked. An early
    // return from a failed assertion would otherwise leave an immutable file, which can't be
    // deleted with the temporary tree.
    const int copied =
        copyEntry(openFolder(tree.path("from")), "locked", openFolder(tree.path("to")), "locked", CopyParts::all());
    ASSERT_TRUE(test::setImmutable(tree.path("from/locked"), false));
    ASSERT_EQ(copied, 0);
    const auto copy = statNoFollow(tree.path("to/locked"));
    EXPECT_TRUE(copy->flags & FileFlag::userImmutable);
    // Linux refuses to set times on an immutable file, so the right time together with the flag
    // shows that the flag was set after the times.
    EXPECT_EQ(copy->modifiedTime, (UnixTimestamp{1'300'000'000, 1}));
    // Unlocks the copy as well, since an immutable file can't be removed, and the next line
    // confirms that the flag is gone.
    EXPECT_EQ(clearLockFlagsAt(openFolder(tree.path("to")), "locked"), 0);
    EXPECT_FALSE(statNoFollow(tree.path("to/locked"))->flags & FileFlag::userImmutable);
}

}  // namespace
}  // namespace dravik

// The writing half of the system's compressed-file store on a real file
// system: what a rewrite's working copy and metadata copy go through, and
// the compressed form refused rather than pretended.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/CompressedFileStore.h"
#include "platform/FileFlags.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

const CompressedFileStore& store() { return CompressedFileStore::system(); }

// Non-fatal on purpose: gtest's ASSERT macros need a function that returns void. A failure is
// recorded here with the path and errno text and null is returned, so each caller asserts the
// pointer before using it.
std::unique_ptr<CompressedFileStore::File> created(const std::string& path) {
    int error = 0;
    auto file = store().createExclusive(path, &error);
    EXPECT_TRUE(file) << path << ": " << errnoText(error);
    return file;
}

TEST(LinuxFileStore, CreatesExclusivelyWithoutFollowingLinks) {
    test::TempTree tree;
    const std::string path = tree.path("copy");
    auto file = created(path);
    ASSERT_TRUE(file);
    const auto status = store().statNoFollow(path, nullptr);
    ASSERT_TRUE(status);
    // The comparison is exact, so the mode holds no file type bits; a raw st_mode of this regular
    // file would be 0100600.
    EXPECT_EQ(status->mode, 0600u);

    // Whatever is there already, a dangling link included, is never opened.
    const std::string link = tree.symlink("elsewhere", "link");
    for (const std::string& taken : {path, link}) {
        int error = 0;
        EXPECT_FALSE(store().createExclusive(taken, &error));
        EXPECT_EQ(error, EEXIST) << taken;
    }
    // Creating through the dangling link would have made its target, so the target must still be
    // missing.
    EXPECT_FALSE(pathExistsNoFollow(tree.path("elsewhere")));
}

TEST(LinuxFileStore, WritesAndReadsBackAtPositions) {
    test::TempTree tree;
    auto file = created(tree.path("copy"));
    ASSERT_TRUE(file);
    // The tail goes first, at offset 6, and the head fills bytes 0 to 5 afterwards. The text comes
    // out right only if each write honours its position argument instead of appending.
    ASSERT_EQ(file->write("world", 5, 6), 0);
    ASSERT_EQ(file->write("hello ", 6, 0), 0);
    char buffer[16] = {};
    int error = 0;
    // Asking for 16 bytes of an 11-byte file is a short read: the count comes back as 11, not as
    // an error.
    EXPECT_EQ(file->read(buffer, sizeof buffer, 0, &error), 11);
    EXPECT_EQ(std::string(buffer, 11), "hello world");
    EXPECT_EQ(file->barrier(), 0);
}

TEST(LinuxFileStore, RefusesTheCompressedFormRatherThanPretending) {
    test::TempTree tree;
    auto file = created(tree.path("copy"));
    ASSERT_TRUE(file);
    // Only the one answer is ruled out, because what else is reported may depend on the file
    // system under the temporary folder.
    EXPECT_NE(store().compressionSupport(tree.root()), CompressionSupport::decmpfs);
    EXPECT_EQ(file->writeResourceFork("fork", 0), ENOTSUP);
    EXPECT_EQ(file->writeCompressionHeader(std::string(16, 'x')), ENOTSUP);
    EXPECT_EQ(file->setFlags(FileFlag::userCompressed), ENOTSUP);
    EXPECT_EQ(file->setAttribute("com.apple.decmpfs", "x"), 0) << "an ordinary attribute of that name";
    int error = 0;
    // The refused fork write above must not have left an attribute behind under the fork's name.
    EXPECT_FALSE(file->attributeSize("com.apple.ResourceFork", &error));
}

// The hold a rewrite takes around its swap: refused while a writer has the
// file open, and a writer that comes meanwhile waits and is seen.
TEST(LinuxFileStore, HoldsAFileAgainstWriters) {
    test::TempTree tree;
    const std::string path = tree.writeFile("file", "contents");
    int error = 0;
    auto file = store().openForReading(path, &error);
    ASSERT_TRUE(file) << errnoText(error);

    // The hold is refused while this descriptor is open for writing, so it has to be closed before
    // the second attempt can return 0.
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(file->holdAgainstWriters(), EAGAIN) << "held open for writing";
    ::close(writer);

    ASSERT_EQ(file->holdAgainstWriters(), 0);
    EXPECT_FALSE(file->writerWaiting());
    std::atomic<bool> opened = false;
    // The open blocks for as long as the hold lasts, so it needs a thread of its own: on this one,
    // releaseWriters() would never be reached.
    std::thread late([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        opened = fd >= 0;
        if (fd >= 0) ::close(fd);
    });
    // writerWaiting() is polled, and the deadline turns a writer that is never noticed into a
    // failed expectation after ten seconds instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!file->writerWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This and the next check must stay EXPECT: an ASSERT would return with the thread still
    // joinable, and its destructor would then end the process.
    EXPECT_TRUE(file->writerWaiting());
    EXPECT_FALSE(opened) << "the writer waits while the file is held";
    file->releaseWriters();
    late.join();
    // Read only after the join, when the writer's open has surely returned.
    EXPECT_TRUE(opened);
}

// Setting the trusted.* attribute below takes CAP_SYS_ADMIN, so without that privilege the test
// stops at that assertion.
TEST(LinuxFileStore, AttributesOnADescriptorAndByPath) {
    test::TempTree tree;
    const std::string path = tree.path("copy");
    auto file = created(path);
    ASSERT_TRUE(file);
    // The length is given because the value holds a zero byte: built from the literal alone, the
    // string would end after "a" instead of holding all four bytes.
    const std::string binary("a\0b\xff", 4);
    ASSERT_EQ(file->setAttribute("com.dravik.working-copy", "0123456789abcdef"), 0);
    ASSERT_EQ(file->setAttribute("other", binary), 0);
    // Names of other namespaces are not the store's to list or copy.
    ASSERT_EQ(::setxattr(path.c_str(), "trusted.hidden", "x", 1, 0), 0);

    int error = 0;
    auto names = file->attributeNames(&error);
    ASSERT_TRUE(names);
    // The order in which a file system lists attributes is not fixed, so the names are sorted
    // before they are compared.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"com.dravik.working-copy", "other"}));
    EXPECT_EQ(file->attribute("other", &error), binary);
    // Asked past the store, the kernel knows the attribute under a "user." prefix, which the store
    // adds on writing and strips on listing. A size of 0 makes getxattr return only the value's
    // length, 16 here.
    EXPECT_EQ(::getxattr(path.c_str(), "user.com.dravik.working-copy", nullptr, 0), 16);

    // By path, with a bound: at most the bytes asked for.
    EXPECT_EQ(store().attributeNoFollow(path, "com.dravik.working-copy", 64, &error), "0123456789abcdef");
    // A value longer than the bound is refused, not cut: 16 bytes against a bound of 8 give no
    // value and ERANGE.
    EXPECT_FALSE(store().attributeNoFollow(path, "com.dravik.working-copy", 8, &error));
    EXPECT_EQ(error, ERANGE);

    EXPECT_EQ(file->removeAttribute("other"), 0);
    EXPECT_FALSE(file->attribute("other", &error));
    EXPECT_EQ(error, ENODATA);

    // A link is read and written as itself; user attributes on links are
    // refused by Linux, and the target is never reached.
    const std::string link = tree.symlink("copy", "link");
    EXPECT_FALSE(store().attributeNoFollow(link, "com.dravik.working-copy", 64, &error));
    EXPECT_NE(store().setAttributeNoFollow(link, "marker", "x"), 0);
    EXPECT_FALSE(store().attributeNoFollow(path, "marker", 64, &error));
}

TEST(LinuxFileStore, AccessControlListBeyondTheModeOnly) {
    test::TempTree tree;
    auto file = created(tree.path("copy"));
    ASSERT_TRUE(file);
    // An empty optional together with a return of 0 means that the file has no list beyond its
    // mode, which keeps that case apart from a failed read.
    std::optional<std::string> text;
    ASSERT_EQ(file->accessControl(text), 0);
    EXPECT_FALSE(text) << "the three mode entries are no list of their own";

    // An entry for a named user makes this more than the mode can express, and such a list must
    // carry a mask entry.
    ASSERT_EQ(file->setAccessControl("user::rw-\nuser:65534:r--\ngroup::---\nmask::r--\nother::---\n"), 0);
    ASSERT_EQ(file->accessControl(text), 0);
    ASSERT_TRUE(text);
    // The id was written as 65534 and comes back as a name, so this check relies on the system's
    // user database calling that id nobody.
    EXPECT_NE(text->find("user:nobody:r--"), std::string::npos) << *text;

    auto other = created(tree.path("other"));
    ASSERT_TRUE(other);
    // The text read from one file is written to another and read again, as a copy would do it, so
    // the reading form has to be valid input too.
    ASSERT_EQ(other->setAccessControl(*text), 0);
    std::optional<std::string> copied;
    ASSERT_EQ(other->accessControl(copied), 0);
    EXPECT_EQ(copied, text);
    EXPECT_EQ(other->setAccessControl("not an acl"), EINVAL);
}

TEST(LinuxFileStore, OwnershipModeFlagsAndTimes) {
    test::TempTree tree;
    const std::string path = tree.path("copy");
    auto file = created(path);
    ASSERT_TRUE(file);
    // The group is set before the mode because a change of owner or group can clear the
    // set-user-ID bit; the other way round, 04640 could end as 0640.
    EXPECT_EQ(file->setGroup(65534), 0);
    EXPECT_EQ(file->setMode(04640), 0);
    // Access time comes first, then modification time, each as seconds and nanoseconds. The odd
    // nanoseconds show that nothing is rounded.
    EXPECT_EQ(file->setTimes({1000, 5}, {2000, 123456789}), 0);
    EXPECT_EQ(file->setCreationDate({3000, 0}), 0) << "skipped on Linux";
    // Not every file system keeps these flags, so a refusal is accepted and the flag checks
    // further down are skipped.
    const bool flagsKept = file->setFlags(FileFlag::userNoDump) == 0;
    auto status = store().statNoFollow(path, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->group, 65534u);
    EXPECT_EQ(status->mode, 04640u);
    EXPECT_EQ(status->accessedTime, (UnixTimestamp{1000, 5}));
    EXPECT_EQ(status->modifiedTime, (UnixTimestamp{2000, 123456789}));
    if (flagsKept) {
        EXPECT_EQ(status->flags, FileFlag::userNoDump);
        // The value replaces the whole set of flags, so 0 clears the one set before.
        EXPECT_EQ(file->setFlags(0), 0);
        EXPECT_EQ(store().statNoFollow(path, nullptr)->flags, 0u);
    }
}

TEST(LinuxFileStore, SwapsRenamesAndRemoves) {
    test::TempTree tree;
    const std::string a = tree.writeFile("a", "first");
    const std::string b = tree.writeFile("b", "second");
    ASSERT_EQ(store().swap(a, b), 0);
    EXPECT_EQ(readRegularFile(a, 100), "second");
    EXPECT_EQ(readRegularFile(b, 100), "first");
    EXPECT_EQ(store().swap(a, tree.path("missing")), ENOENT);

    EXPECT_EQ(store().renameExclusive(a, b), EEXIST);
    // Still "first" from the swap: the refused rename did not replace its target.
    EXPECT_EQ(readRegularFile(b, 100), "first");
    EXPECT_EQ(store().renameExclusive(a, tree.path("c")), 0);
    EXPECT_EQ(store().unlink(tree.path("c")), 0);
    EXPECT_EQ(store().unlink(tree.path("c")), ENOENT);
    // A folder is not removed by unlink; the exact error is left open.
    EXPECT_NE(store().unlink(tree.makeDir("folder")), 0);
}

// The calls relative to an open folder stay in it when its path is taken
// over by a link, and refuse names that are not one entry.
TEST(LinuxFileStore, CallsRelativeToAFolderStayInIt) {
    test::TempTree tree;
    tree.writeFile("folder/a", "first");
    tree.writeFile("other/a", "decoy");
    int error = 0;
    const auto folder = store().openFolder(tree.path("folder"), &error);
    ASSERT_TRUE(folder) << errnoText(error);
    EXPECT_FALSE(store().openFolder(tree.symlink("folder", "link"), &error)) << "a link is never followed";
    // From here the path "folder" leads to "other", while the open handle still stands for the
    // directory now named "moved". A call that went by path would reach the decoy.
    ASSERT_EQ(::rename(tree.path("folder").c_str(), tree.path("moved").c_str()), 0);
    tree.symlink("other", "folder");

    auto copy = store().createExclusiveAt(*folder, "b", &error);
    ASSERT_TRUE(copy) << errnoText(error);
    ASSERT_EQ(copy->write("second", 6, 0), 0);
    EXPECT_FALSE(store().createExclusiveAt(*folder, "b", &error));
    EXPECT_EQ(error, EEXIST);
    ASSERT_EQ(store().swapAt(*folder, "a", "b"), 0);
    // The swap left "second" (6 bytes) under a and "first" (5 bytes) under b, so the size alone
    // tells whether it took place.
    EXPECT_EQ(store().statAt(*folder, "a", nullptr)->size, 6);
    auto opened = store().openForReadingAt(*folder, "a", &error);
    ASSERT_TRUE(opened);
    char buffer[8] = {};
    EXPECT_EQ(opened->read(buffer, sizeof buffer, 0, &error), 6);
    EXPECT_EQ(store().renameExclusiveAt(*folder, "b", "a"), EEXIST);
    EXPECT_EQ(store().renameExclusiveAt(*folder, "b", "c"), 0);
    EXPECT_EQ(store().unlinkAt(*folder, "c"), 0);
    EXPECT_EQ(readRegularFile(tree.path("moved/a"), 100), "second");
    EXPECT_FALSE(pathExistsNoFollow(tree.path("moved/c")));
    EXPECT_EQ(readRegularFile(tree.path("other/a"), 100), "decoy");
    // The link's target exists, so the failed open can only come from refusing the link, not from
    // a missing file.
    tree.symlink("../other/a", "moved/up");
    EXPECT_FALSE(store().openForReadingAt(*folder, "up", &error)) << "a link is never followed";

    // "../other/a" names a real file and "x/y" names nothing, yet both give EINVAL: the name
    // itself is refused, whatever it would lead to.
    for (const char* name : {"", ".", "..", "../other/a", "x/y"}) {
        EXPECT_FALSE(store().openForReadingAt(*folder, name, &error)) << name;
        EXPECT_EQ(error, EINVAL) << name;
        EXPECT_FALSE(store().statAt(*folder, name, &error)) << name;
        EXPECT_FALSE(store().createExclusiveAt(*folder, name, &error)) << name;
        EXPECT_EQ(store().swapAt(*folder, "a", name), EINVAL) << name;
        EXPECT_EQ(store().renameExclusiveAt(*folder, "a", name), EINVAL) << name;
        EXPECT_EQ(store().unlinkAt(*folder, name), EINVAL) << name;
    }
    EXPECT_EQ(readRegularFile(tree.path("other/a"), 100), "decoy");
}

// One barrier for several files answers for each; a fault on one of them
// is that file's alone.
TEST(LinuxFileStore, OneBarrierForSeveralFiles) {
    test::TempTree tree;
    auto first = created(tree.path("first"));
    auto second = created(tree.path("second"));
    auto third = created(tree.path("third"));
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(first->write("x", 1, 0), 0);
    // Results come back in the order the files were passed, 0 for success or an errno value.
    EXPECT_EQ(store().barrier({first.get(), second.get(), third.get()}), (std::vector<int>{0, 0, 0}));
    // Installed after the write above, so the fault meets only the barriers, which count as write
    // operations.
    test::FaultFs faults;
    faults.fail(fault::Operation::write, tree.path("second"), EIO);
    EXPECT_EQ(store().barrier({first.get(), second.get(), third.get()}), (std::vector<int>{0, EIO, 0}));
    // A fault set without a count does not wear off: the same file fails again in a second
    // barrier.
    EXPECT_EQ(store().barrier({second.get()}), std::vector<int>{EIO});
    EXPECT_TRUE(store().barrier({}).empty());
}

TEST(LinuxFileStore, FolderTimesWithoutFollowingAndFreeSpace) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    const std::string link = tree.symlink("folder", "link");
    ASSERT_EQ(store().setTimesNoFollow(link, {10, 0}, {20, 0}), 0);
    // The times went to the link itself; the folder it points to must not have taken them.
    EXPECT_NE(store().statNoFollow(folder, nullptr)->modifiedTime.seconds, 20);
    ASSERT_EQ(store().setTimesNoFollow(folder, {10, 1}, {20, 2}), 0);
    EXPECT_EQ(store().statNoFollow(folder, nullptr)->modifiedTime, (UnixTimestamp{20, 2}));

    const auto free = store().freeSpace(folder);
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    EXPECT_FALSE(store().freeSpace(tree.path("missing/deeper")));
}

TEST(LinuxFileStore, EveryWriteCallConsultsTheFaultSeam) {
    test::TempTree tree;
    const std::string path = tree.path("copy");
    test::FaultFs faults;
    // The last argument limits the fault to one use, so the creation after it goes through to the
    // file system.
    faults.fail(fault::Operation::create, path, EACCES, 1);
    int error = 0;
    EXPECT_FALSE(store().createExclusive(path, &error));
    EXPECT_EQ(error, EACCES);
    auto file = created(path);
    ASSERT_TRUE(file);
    // With no count given, this one fault answers all three calls below: data, attributes and mode
    // all count as write operations.
    faults.fail(fault::Operation::write, path, ENOSPC);
    EXPECT_EQ(file->write("x", 1, 0), ENOSPC);
    EXPECT_EQ(file->setAttribute("a", "b"), ENOSPC);
    EXPECT_EQ(file->setMode(0644), ENOSPC);
    faults.fail(fault::Operation::remove, path, EPERM);
    EXPECT_EQ(store().unlink(path), EPERM);
    // The fault is answered before anything is removed, so the file is still there.
    EXPECT_TRUE(pathExistsNoFollow(path));
}

}  // namespace
}  // namespace dravik

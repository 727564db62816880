/*
 * Checks the two stages that decide whether a file gets compressed. The first, decide, judges a
 * directory entry from the listing alone; the second, check, judges the file again once it is
 * open, from its status, the identity it had in the listing and its attributes. Tables of cases
 * fix the limits and which rule wins when several apply, and the last test carries real listed
 * entries through both stages. The tests on disk need the right to change a file's owner and to
 * set inode flags.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "CompressionTesting.h"
#include "TempTree.h"
#include "compression/CompressionRules.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/FileFlags.h"

namespace dravik {
namespace {

using Decision = CompressionRules::Decision;
using R = CompressionSkipReason;
constexpr std::int64_t k2GiB = 2147483648;

// The rules on a listed entry, first match wins.
TEST(CompressionRules, DecideOnAListedEntry) {
    struct Case {
        const char* name;
        std::uint32_t flags = 0;
        std::uint32_t links = 1;
        std::uint32_t clones = 0;
        std::int64_t allocated = 65536;
        bool writable = true;
        Decision expected = Decision::compress();
    };
    // The cases with two reasons fix the order of the rules. A compressed file of 10 bytes with
    // two links in an unwritable folder is still alreadyCompressed; dataless beats locked, locked
    // beats shared, shared beats small, small beats notYours, and notYours beats tooLarge. The
    // limits are 16384 bytes, from which a file counts, and 2 GiB, up to and including which it
    // does. An unknown allocation of -1 falls below the lower limit.
    const Case cases[] = {
        {"plain", 0, 1, 0, 65536, true, Decision::compress()},
        {"16,383 bytes", 0, 1, 0, 16383, true, Decision::skip(R::small)},
        {"16,384 bytes", 0, 1, 0, 16384, true, Decision::compress()},
        {"unknown allocation", 0, 1, 0, -1, true, Decision::skip(R::small)},
        {"exactly 2 GiB", 0, 1, 0, k2GiB, true, Decision::compress()},
        {"2 GiB and one byte", 0, 1, 0, k2GiB + 1, true, Decision::skip(R::tooLarge)},
        {"compressed", FileFlag::userCompressed, 2, 0, 10, false, Decision::alreadyCompressed()},
        {"dataless", FileFlag::systemDataless | FileFlag::userImmutable, 1, 0, 65536, true,
         Decision::skip(R::unreadable)},
        {"user immutable", FileFlag::userImmutable, 2, 0, 65536, true, Decision::skip(R::locked)},
        {"user append", FileFlag::userAppend, 1, 0, 65536, true, Decision::skip(R::locked)},
        {"system immutable", FileFlag::systemImmutable, 1, 0, 65536, true, Decision::skip(R::locked)},
        {"system append", FileFlag::systemAppend, 1, 0, 65536, true, Decision::skip(R::locked)},
        {"restricted", FileFlag::systemRestricted, 1, 0, 65536, true, Decision::skip(R::locked)},
        {"no unlink", FileFlag::systemNoUnlink, 1, 0, 65536, true, Decision::skip(R::locked)},
        {"no dump is harmless", FileFlag::userNoDump, 1, 0, 65536, true, Decision::compress()},
        {"two hard links", 0, 2, 0, 10, true, Decision::skip(R::shared)},
        {"a shared clone", 0, 1, 2, 65536, true, Decision::skip(R::shared)},
        {"unwritable folder", 0, 1, 0, 65536, false, Decision::skip(R::notYours)},
        {"small beats the folder", 0, 1, 0, 100, false, Decision::skip(R::small)},
        {"the folder beats too large", 0, 1, 0, k2GiB + 1, false, Decision::skip(R::notYours)},
    };
    for (const auto& c : cases) {
        NativeDirectoryEntry entry;
        entry.objectType = DirectoryObjectType::regular;
        entry.flags = c.flags;
        entry.linkCount = c.links;
        entry.cloneReferenceCount = c.clones;
        entry.allocatedSize = c.allocated;
        EXPECT_EQ(CompressionRules::decide(entry, c.writable), c.expected) << c.name;
    }
}

class CompressionRulesOnDisk : public ::testing::Test {
protected:
    // The status of the opened file, changed by `change`, checked.
    std::optional<R> checked(const std::string& path, std::uint64_t listedID,
                             const std::function<void(FileStatus&)>& change = {}) {
        int error = 0;
        auto file = store.openForReading(path, &error);
        EXPECT_TRUE(file) << path << ": " << error;
        // EXPECT_TRUE only records the failure and goes on, so this return keeps the null file
        // from being used below.
        if (!file) return R::unreadable;
        auto status = file->status(&error);
        EXPECT_TRUE(status);
        // An empty function tests false and leaves the status as read. The change touches only
        // this copy: the file handed to check is the real one, so its attributes still come from
        // disk.
        if (change) change(*status);
        return CompressionRules::check(*status, listedID, *file, store);
    }
    // The path must exist, since the status is dereferenced at once.
    std::uint64_t inode(const std::string& path) { return store.statNoFollow(path, nullptr)->inode; }

    test::TempTree tree;
    const CompressedFileStore& store = CompressedFileStore::system();
};

// The re-check of an opened file: logical size, owner, identity, flags and
// the resource-fork attribute.
TEST_F(CompressionRulesOnDisk, CheckOnAnOpenedFile) {
    // With 20000 bytes the files lie above the 16384 limit, so size does not hide the rule a case
    // is after.
    const std::string plain = tree.writeFile("plain", std::string(20000, 'x'));
    const std::string theirs = tree.writeFile("theirs", std::string(20000, 'x'));
    // Giving a file to another user takes privileges on Linux; without them the test stops here.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const std::string fork = tree.writeFile("fork", std::string(20000, 'x'));
    ASSERT_TRUE(test::setAttribute(fork, "user.com.apple.ResourceFork", "rsrc"));
    const std::string other = tree.writeFile("other-attribute", std::string(20000, 'x'));
    ASSERT_TRUE(test::setAttribute(other, "user.com.apple.FinderInfo", "info"));
    // The two large files are sparse: they have the full logical size, which is what check looks
    // at, without filling the disk.
    const std::string huge = tree.makeSparseFile("huge", k2GiB + 1);
    const std::string limit = tree.makeSparseFile("limit", k2GiB);

    using Change = std::function<void(FileStatus&)>;
    struct Case {
        const char* name;
        std::string path;
        Change change;
        std::optional<R> expected;
        bool unknownID = false;
    };
    // The altered statuses stand for what may change between listing and opening. A file found
    // compressed or dataless by now is unreadable here, while decide calls the compressed one
    // alreadyCompressed. As in the listing, locked comes before shared and notYours before
    // tooLarge.
    const Case cases[] = {
        {"plain", plain, {}, std::nullopt},
        {"unknown listed identity", plain, {}, std::nullopt, true},
        {"owned by 65534", theirs, {}, R::notYours},
        {"resource fork", fork, {}, R::resourceFork},
        {"another attribute", other, {}, std::nullopt},
        {"2 GiB and one byte", huge, {}, R::tooLarge},
        {"exactly 2 GiB", limit, {}, std::nullopt},
        {"16,383 bytes", plain, [](FileStatus& s) { s.size = 16383; }, R::small},
        {"16,384 bytes", plain, [](FileStatus& s) { s.size = 16384; }, std::nullopt},
        {"not regular", plain, [](FileStatus& s) { s.type = FileType::fifo; }, R::unreadable},
        {"another inode", plain, [](FileStatus& s) { s.inode += 1; }, R::unreadable},
        {"compressed since listing", plain, [](FileStatus& s) { s.flags = FileFlag::userCompressed; }, R::unreadable},
        {"dataless", plain, [](FileStatus& s) { s.flags = FileFlag::systemDataless; }, R::unreadable},
        {"append only", plain, [](FileStatus& s) { s.flags = FileFlag::userAppend; }, R::locked},
        {"a second link", plain, [](FileStatus& s) { s.linkCount = 2; }, R::shared},
        {"locked before shared", plain, [](FileStatus& s) { s.linkCount = 2, s.flags = FileFlag::systemNoUnlink; },
         R::locked},
        {"not yours before too large", theirs, [](FileStatus& s) { s.size = k2GiB + 1; }, R::notYours},
    };
    for (const auto& c : cases) {
        // An identity of 0 means that the listing had none, and check then accepts the file
        // without comparing inodes.
        const std::uint64_t id = c.unknownID ? 0 : inode(c.path);
        EXPECT_EQ(checked(c.path, id, c.change), c.expected) << c.name;
    }
}

// What the folder listing reports reaches `decide`: an immutable file, an
// append-only one and a hard-linked one are judged without opening them; a
// file replaced after its listing fails the re-check.
TEST_F(CompressionRulesOnDisk, ListedAttributesAndReplacedFiles) {
    const std::string immutable = tree.writeFile("d/immutable", std::string(20000, 'x'));
    const std::string append = tree.writeFile("d/append", std::string(20000, 'x'));
    tree.writeFile("d/linked", std::string(20000, 'x'));
    tree.hardLink("d/linked", "d/link");
    const std::string replaced = tree.writeFile("d/replaced", std::string(20000, 'x'));
    // Linux refuses to unlink a file while it is immutable or append-only. As a local, the guard
    // is destroyed before the fixture's tree.
    test::InodeFlagsGuard flags;
    ASSERT_TRUE(flags.set(immutable, FS_IMMUTABLE_FL));
    ASSERT_TRUE(flags.set(append, FS_APPEND_FL));

    NativeBulkDirectoryReader reader(store.directories());
    std::map<std::string, NativeDirectoryEntry> listed;
    ASSERT_TRUE(reader.enumerateEntries(tree.path("d"), [&](const NativeDirectoryEntry& e) {
        // The entry is copied, so it can still be looked up after the listing has ended. A name
        // that was not listed would yield a default entry.
        listed[e.name] = e;
        return true;
    }));
    EXPECT_EQ(listed["immutable"].flags, FileFlag::userImmutable);
    EXPECT_EQ(listed["append"].flags, FileFlag::userAppend);
    EXPECT_EQ(CompressionRules::decide(listed["immutable"], true), Decision::skip(R::locked));
    EXPECT_EQ(CompressionRules::decide(listed["append"], true), Decision::skip(R::locked));
    EXPECT_EQ(CompressionRules::decide(listed["link"], true), Decision::skip(R::shared));
    EXPECT_EQ(CompressionRules::decide(listed["replaced"], true), Decision::compress());
    // An immutable file can still be opened for reading, so check gets as far as the flags.
    EXPECT_EQ(checked(immutable, listed["immutable"].fileID), R::locked);

    // The new file is made while the old one still exists, so the two cannot share an inode
    // number. The rename then puts it under the listed path with the same size, and only the
    // identity gives it away.
    const std::string fresh = tree.writeFile("fresh", std::string(20000, 'y'));
    ASSERT_EQ(::rename(fresh.c_str(), replaced.c_str()), 0);
    EXPECT_EQ(checked(replaced, listed["replaced"].fileID), R::unreadable);
}

}  // namespace
}  // namespace dravik

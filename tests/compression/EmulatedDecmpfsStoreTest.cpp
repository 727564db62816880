// The test store that presents compressed files over real ones: what the
// rewrite's read-back and the leftover cleanup rely on must hold here as on
// a file system with transparent compression.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ChildProcess.h"
#include "EmulatedDecmpfsStore.h"
#include "TempTree.h"
#include "codec/Decmpfs.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/FileFlags.h"

namespace dravik {
namespace {

using test::EmulatedDecmpfsStore;
using Call = EmulatedDecmpfsStore::Call;

// Checks a store that passes ordinary files off as transparently compressed ones. With the flag
// set, a file reads as its original bytes and hides its header and fork; without it, the file
// reads as empty and both show. The fork really lies in the data of the file underneath, so the
// tests damage it there with overwriteReal and read it back through the store with readAll. Stores
// are rooted in temporary trees, and paths leading out of the root are refused. The last tests
// cover what other tests build on: planted errors, a made-up free space and a stop after a given
// call.
std::string sampleText(std::size_t size) {
    std::string out;
    for (int i = 0; out.size() < size; ++i) out += "entry " + std::to_string(i % 331) + " of the sample file\n";
    out.resize(size);
    return out;
}

// Everything `path` reads through the store, or the errno of the read that failed.
std::pair<std::string, int> readAll(const CompressedFileStore& store, const std::string& path) {
    int error = 0;
    auto file = store.openForReading(path, &error);
    if (!file) return {{}, error};
    std::string out;
    char buffer[40000];  // not a chunk multiple: reads cross chunk ends
    for (;;) {
        // Reads by position, starting where the bytes gathered so far end, so a short read does no
        // harm. With full reads the second one covers 40000 to 80000 and crosses the chunk end at
        // 65536.
        const long n = file->read(buffer, sizeof buffer, static_cast<std::int64_t>(out.size()), &error);
        // Bytes read before the error are returned with it, so callers must look at the error
        // before they trust the text.
        if (n < 0) return {out, error};
        if (n == 0) return {out, 0};
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Sorted because the order in which attributes are listed is not fixed.
std::vector<std::string> sortedNames(CompressedFileStore::File& file) {
    int error = 0;
    auto names = file.attributeNames(&error);
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line leaves by hand.
    EXPECT_TRUE(names);
    if (!names) return {};
    std::sort(names->begin(), names->end());
    return *names;
}

// The bytes of the real file under the emulation, changed in place.
void overwriteReal(const std::string& path, std::int64_t offset, std::string_view bytes) {
    // Opened without creating or truncating: the file must exist, and bytes outside the written
    // range stay as they are.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(EmulatedDecmpfsStore, AForkWrittenThroughItReadsBackTheFilesBytes) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string data = sampleText(300000);
    const std::string path = tree.path("file");
    ASSERT_EQ(store.writeCompressed(path, data), 0);

    const auto status = store.statNoFollow(path, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(status->flags & FileFlag::userCompressed);
    // The allocation is that of the fork, which is real and much smaller.
    EXPECT_LT(status->allocatedSize, static_cast<std::int64_t>(data.size()) / 4);
    const auto [bytes, error] = readAll(store, path);
    EXPECT_EQ(error, 0);
    // Compared as a bool so that a mismatch does not print 300000 bytes.
    EXPECT_TRUE(bytes == data);

    // Through the open file too, and past the end nothing.
    int e = 0;
    auto file = store.openForReading(path, &e);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status(&e)->size, static_cast<std::int64_t>(data.size()));
    char c;
    EXPECT_EQ(file->read(&c, 1, static_cast<std::int64_t>(data.size()), &e), 0);
    // Neither the header nor the fork shows on a compressed file; nor does
    // anything the emulation keeps.
    ASSERT_EQ(file->setAttribute("com.example.kept", "v"), 0);
    EXPECT_EQ(sortedNames(*file), std::vector<std::string>{"com.example.kept"});
    EXPECT_FALSE(file->attributeSize(decmpfs::kResourceForkAttribute, &e));
    EXPECT_FALSE(file->attribute("dravik-emulation.flags", &e));
}

TEST(EmulatedDecmpfsStore, WithoutTheFlagTheDataForkIsEmptyAndTheForkShows) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string path = tree.path("file");
    const std::string data = sampleText(70000);
    ASSERT_EQ(store.writeCompressed(path, data), 0);
    int error = 0;
    auto file = store.openForReading(path, &error);
    ASSERT_TRUE(file);
    // Clearing the flag changes only how the file is presented; header and fork stay where they
    // are.
    ASSERT_EQ(file->setFlags(0), 0);

    EXPECT_EQ(file->status(&error)->size, 0);
    EXPECT_EQ(readAll(store, path), (std::pair<std::string, int>{"", 0}));
    EXPECT_EQ(sortedNames(*file),
              (std::vector<std::string>{decmpfs::kResourceForkAttribute, decmpfs::kHeaderAttribute}));
    // Building a fork twice from the same data gives the same bytes, which is what lets them be
    // compared.
    EXPECT_EQ(file->attribute(decmpfs::kResourceForkAttribute, &error), decmpfs::buildFork(data));
    // The bare decmpfs header takes 4 bytes of magic, 4 of type and 8 of uncompressed size, with
    // no file data behind it.
    EXPECT_EQ(file->attributeSize(decmpfs::kHeaderAttribute, &error), 16u);
    EXPECT_EQ(file->write("x", 1, 0), EINVAL) << "the data holds the fork";
}

TEST(EmulatedDecmpfsStore, ListingsPresentTheFlagAndTheRealAllocation) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    // The folder does not exist yet: writing reports the missing parent instead of creating it.
    ASSERT_EQ(store.writeCompressed(tree.path("folder/packed"), sampleText(200000)), ENOENT);
    tree.makeDir("folder");
    ASSERT_EQ(store.writeCompressed(tree.path("folder/packed"), sampleText(200000)), 0);
    tree.writeFile("folder/plain", sampleText(200000));

    // The reader goes through the store's directories, as a plain listing would not show the
    // emulated flag.
    NativeBulkDirectoryReader reader(store.directories());
    std::map<std::string, NativeDirectoryEntry> seen;
    ASSERT_TRUE(reader.enumerateEntries(tree.path("folder"), [&](const NativeDirectoryEntry& entry) {
        seen[entry.name] = entry;
        return true;
    }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["packed"].flags & FileFlag::userCompressed, FileFlag::userCompressed);
    EXPECT_EQ(seen["plain"].flags & FileFlag::userCompressed, 0u);
    // A listing and a status of the same file must agree, or sizes taken from one could not be
    // compared with the other.
    EXPECT_EQ(seen["packed"].allocatedSize, store.statNoFollow(tree.path("folder/packed"), nullptr)->allocatedSize);
    EXPECT_LT(seen["packed"].allocatedSize, seen["plain"].allocatedSize);
}

TEST(EmulatedDecmpfsStore, MalformedForksReadAsErrorsNeverAsShortData) {
    // 3 * 65536 + 100 is 196708 bytes: three full chunks and a last one of 100.
    const std::string data = sampleText(3 * 65536 + 100);
    // Needed only for its length, from which the last case cuts 5 bytes.
    const std::string fork = decmpfs::buildFork(data);
    const struct {
        const char* what;
        // Changes the real file after the store has written it whole. Offset 8 lies in the table
        // and offset 20 in a chunk.
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        {"a table entry past the end", [&](const std::string& p) { overwriteReal(p, 8, std::string("\xff\xff\xff\x7f", 4)); }},
        {"a chunk turned to garbage", [&](const std::string& p) { overwriteReal(p, 20, std::string(64, '\x01')); }},
        {"a fork cut short", [&](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), fork.size() - 5), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that one kind of damage does not add to the next.
        test::TempTree tree;
        EmulatedDecmpfsStore store(tree.root());
        const std::string path = tree.path("file");
        ASSERT_EQ(store.writeCompressed(path, data), 0);
        c.damage(path);
        // Only the error counts, since good chunks ahead of the damage may already have been read.
        EXPECT_EQ(readAll(store, path).second, EIO);
    }

    // A header that promises more bytes than the chunks hold.
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string path = tree.path("file");
    ASSERT_EQ(store.writeCompressed(path, data), 0);
    int error = 0;
    auto file = store.openForReading(path, &error);
    // The header says 196709 bytes while the chunks hold 196708. The read must fail rather than
    // end one byte early, or a read-back could take short data for the whole file.
    const auto header = decmpfs::Header{.size = data.size() + 1}.encode();
    ASSERT_EQ(file->writeCompressionHeader({reinterpret_cast<const char*>(header.data()), header.size()}), 0);
    EXPECT_EQ(readAll(store, path).second, EIO);
}

TEST(EmulatedDecmpfsStore, RefusesPathsOutsideItsRoot) {
    test::TempTree outside;
    const std::string victim = outside.writeFile("victim", "keep me");
    test::TempTree tree;
    tree.symlink(outside.root(), "way-out");
    EmulatedDecmpfsStore store(tree.root());
    int error = 0;
    // Four ways out: a path elsewhere, a link inside the root, a step up with "..", and a sibling
    // folder whose name begins with the root's, which a plain comparison of prefixes would let in.
    for (const std::string& path : {victim, tree.path("way-out/victim"), tree.path("../x"), tree.root() + "-sibling/x"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(store.openForReading(path, &error));
        EXPECT_EQ(error, EXDEV);
        EXPECT_EQ(store.unlink(path), EXDEV);
    }
    // The source lies inside the root, so this shows that the destination is checked as well.
    EXPECT_EQ(store.renameExclusive(tree.writeFile("inside", "x"), tree.path("way-out/moved")), EXDEV);
    EXPECT_EQ(readRegularFile(victim, 100), "keep me");
    EXPECT_FALSE(pathExistsNoFollow(outside.path("moved")));
}

TEST(EmulatedDecmpfsStore, InjectedErrorsAndFreeSpace) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string path = tree.path("file");
    store.fail(Call::create, path, EPERM);
    // A fault is tied to a path and can be planted before the file exists.
    store.fail(Call::unlink, tree.path("other"), EBUSY);
    int error = 0;
    EXPECT_FALSE(store.createExclusive(path, &error));
    EXPECT_EQ(error, EPERM);
    // The file is created while the argument is evaluated, so the injected error is the only
    // reason for the unlink to fail.
    EXPECT_EQ(store.unlink(tree.writeFile("other", "x")), EBUSY);
    EXPECT_TRUE(pathExistsNoFollow(tree.path("other")));

    EXPECT_TRUE(store.freeSpace(tree.root()));
    // An empty answer stands for free space that cannot be told, which is different from 0.
    store.setFreeSpace([](const std::string&) { return std::optional<std::int64_t>(); });
    EXPECT_FALSE(store.freeSpace(tree.root()));
    store.setFreeSpace([](const std::string&) { return std::optional<std::int64_t>(42); });
    EXPECT_EQ(store.freeSpace(tree.root()), 42);
}

TEST(EmulatedDecmpfsStore, StoppingAfterACallEndsTheProcessThere) {
    test::TempTree tree;
    EmulatedDecmpfsStore store(tree.root());
    const std::string path = tree.path("file");
    // Create, fork, header: the flag is never set, so the file is left as
    // an unfinished one that reads as empty.
    const int code = test::runInChild([&] {
        store.stopAfter(3);
        store.writeCompressed(path, sampleText(100000));
        return 0;  // never reached
    });
    EXPECT_EQ(code, EmulatedDecmpfsStore::kStoppedExitCode);
    // The parent shares no memory with the child, so this status comes from what the child left on
    // disk.
    const auto status = store.statNoFollow(path, nullptr);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->flags & FileFlag::userCompressed, 0u);
    EXPECT_EQ(status->size, 0);
    EXPECT_GT(status->allocatedSize, 0) << "the fork was written";
}

}  // namespace
}  // namespace dravik

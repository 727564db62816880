/*
 * Checks that a file is replaced as a whole or not at all: the new bytes go into a temporary
 * beside the old file, which is then renamed over it, and the folder is synced to make the rename
 * last. Each test works in its own temporary tree and compares the folder's names afterwards,
 * where a forgotten temporary would show. FaultFs makes chosen operations fail and logs the
 * renames and syncs, so their order can be checked too. The reading tests cover the size limit,
 * refused file types and memory used again between reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"

namespace dravik {
namespace {

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    std::vector<char> buffer;
    auto dir = DirectoryHandle::open(folder);
    dir->readEntries(buffer, [&](const DirectoryHandle::Entry& e) {
        out.emplace_back(e.name);
        return true;
    });
    // A folder lists its entries in no fixed order, so they are sorted to compare with a written
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

std::uint32_t modeOf(const std::string& path) { return statNoFollow(path)->mode; }

// Gives the error number a call threw, or 0 if it threw nothing. Other exceptions pass through and
// fail the test.
int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

TEST(AtomicFile, WritesWholeFilesAtTheAskedModeWhateverTheUmask) {
    test::TempTree tree;
    const std::string path = tree.path("store.json");
    // The umask belongs to the whole process, so the old one is kept and put back before the
    // checks. With 0 nothing is masked, so the 0600 must come from the write itself; with 0077 a
    // plain create at 0644 would end up as 0600.
    mode_t old = ::umask(0);
    AtomicFile::write(path, "first");
    ::umask(0077);
    AtomicFile::write(tree.path("shared.json"), "x", 0644);
    ::umask(old);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(tree.path("shared.json")), 0644u);

    // The length is given because a string made from the literal alone would end at the nul: 6 + 1
    // + 8 = 15 bytes.
    AtomicFile::write(path, std::string("second\0with nul", 15));
    EXPECT_EQ(AtomicFile::read(path, 1024), std::string("second\0with nul", 15));
    EXPECT_EQ(names(tree.root()), (std::vector<std::string>{"shared.json", "store.json"}));  // no temporary left
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    test::TempTree tree;
    const std::string path = tree.path("store.json");
    AtomicFile::write(path, "old");
    {
        test::FaultFs faults;
        // Each fault fires once. The first write uses up the full disk, so the second gets past
        // its writing and fails at the rename.
        faults.fail(fault::Operation::write, path, ENOSPC, 1);
        faults.fail(fault::Operation::rename, path, EIO, 1);
        EXPECT_EQ(errorOf([&] { AtomicFile::write(path, "new"); }), ENOSPC);
        EXPECT_EQ(errorOf([&] { AtomicFile::write(path, "new"); }), EIO);  // after the temporary was complete
    }
    EXPECT_EQ(AtomicFile::read(path, 1024), "old");
    EXPECT_EQ(names(tree.root()), std::vector<std::string>{"store.json"});
    // A missing folder is an error; it isn't created on the way.
    EXPECT_EQ(errorOf([&] { AtomicFile::write(tree.path("missing/store.json"), "x"); }), ENOENT);
}

// The calls that make a replacement stable, in order: the two renames and
// the syncs of the folder (the files' own syncs name their temporaries).
std::vector<std::string> renamesAndFolderSyncs(const test::FaultFs& faults, const std::string& folder) {
    std::vector<std::string> out;
    // The sync must match the folder's path exactly, since a file's own sync begins with the same
    // text and goes on with its name.
    for (const auto& line : faults.log())
        if (line.rfind("rename ", 0) == 0 || line == "sync " + folder) out.push_back(line);
    return out;
}

// Outside a FolderSyncs scope each write syncs the folder right after its rename. Inside one the
// syncs are put off, and files in the same folder share a single one.
TEST(AtomicFile, WritesTogetherShareOneFolderSyncAfterTheirRenames) {
    test::TempTree tree;
    const std::string first = tree.path("first.json");
    const std::string second = tree.path("second.json");
    {
        test::FaultFs faults;
        AtomicFile::write(first, "1");
        AtomicFile::write(second, "2");
        EXPECT_EQ(renamesAndFolderSyncs(faults, tree.root()),
                  (std::vector<std::string>{"rename " + first, "sync " + tree.root(), "rename " + second,
                                            "sync " + tree.root()}));
    }
    {
        test::FaultFs faults;
        {
            AtomicFile::FolderSyncs syncs;
            AtomicFile::PreparedFile::streamed(first, [](const AtomicFile::Sink& sink) { sink("one"); }).place();
            {
                // Closing the inner scope must not sync anything: the log checked below still
                // holds only the two renames.
                AtomicFile::FolderSyncs inner;  // hands its folder to the outer scope
                AtomicFile::write(second, "two");
            }
            // Each file is whole under its new name before the folder is synced.
            EXPECT_EQ(AtomicFile::read(first, 64), "one");
            EXPECT_EQ(AtomicFile::read(second, 64), "two");
            EXPECT_EQ(renamesAndFolderSyncs(faults, tree.root()),
                      (std::vector<std::string>{"rename " + first, "rename " + second}));
            syncs.finish();
            // The scope is still open after finish(), so this write's folder needs a sync of its
            // own by the time the scope has closed.
            AtomicFile::write(first, "again");
        }
        EXPECT_EQ(renamesAndFolderSyncs(faults, tree.root()),
                  (std::vector<std::string>{"rename " + first, "rename " + second, "sync " + tree.root(),
                                            "rename " + first, "sync " + tree.root()}));
    }
    EXPECT_EQ(names(tree.root()), (std::vector<std::string>{"first.json", "second.json"}));
}

TEST(AtomicFile, APreparedFileReplacesTheOldOneOnlyWhenPlaced) {
    test::TempTree tree;
    const std::string path = tree.path("store.json");
    AtomicFile::write(path, "old");
    {
        // Never placed, so its temporary has to go when the object does, with the old file
        // untouched.
        auto dropped = AtomicFile::PreparedFile::streamed(path, [](const AtomicFile::Sink& sink) { sink("dropped"); });
        EXPECT_EQ(names(tree.root()).size(), 2u) << "the new file waits beside the old one";
        EXPECT_EQ(AtomicFile::read(path, 64), "old");
    }
    EXPECT_EQ(names(tree.root()), std::vector<std::string>{"store.json"});

    auto prepared = AtomicFile::PreparedFile::streamed(path, [](const AtomicFile::Sink& sink) { sink("new"); });
    // The temporary now belongs to the new object; the one moved from must not remove it or place
    // it.
    AtomicFile::PreparedFile moved = std::move(prepared);
    const auto placed = moved.place();
    // The version that place() returns is the same one a later look at the path finds, so a caller
    // can tell whether the file is still the one it wrote.
    EXPECT_EQ(AtomicFile::versionOf(path), placed);
    EXPECT_EQ(AtomicFile::read(path, 64), "new");
    EXPECT_EQ(errorOf([&] { moved.place(); }), EINVAL) << "placed once";
    EXPECT_EQ(names(tree.root()), std::vector<std::string>{"store.json"});
}

TEST(AtomicFile, AVersionNamesTheFileAWriteLeftUntilItIsReplacedOrChanged) {
    test::TempTree tree;
    const std::string path = tree.path("store.json");
    EXPECT_FALSE(AtomicFile::versionOf(path));
    const auto written =
        AtomicFile::PreparedFile::streamed(path, [](const AtomicFile::Sink& sink) { sink("first"); }).place();
    EXPECT_EQ(AtomicFile::versionOf(path), written);
    // "first" and "other" both have five bytes, so size alone couldn't tell these files apart.
    AtomicFile::write(path, "other");  // same size, another file
    EXPECT_NE(AtomicFile::versionOf(path), written);
    const auto second = AtomicFile::versionOf(path);
    {
        // Appending keeps the same file under the same name, so here the version has to notice the
        // changed content, not a new file.
        std::FILE* file = std::fopen(path.c_str(), "a");  // changed in place
        ASSERT_NE(file, nullptr);
        std::fputs("!", file);
        std::fclose(file);
    }
    EXPECT_NE(AtomicFile::versionOf(path), second);
    EXPECT_FALSE(AtomicFile::versionOf(tree.root()));  // a folder has none
}

TEST(AtomicFile, CreatingNeverReplacesAnExistingEntry) {
    test::TempTree tree;
    const std::string path = tree.path("backup.json");
    AtomicFile::create(path, "first");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(errorOf([&] { AtomicFile::create(path, "second"); }), EEXIST);
    tree.symlink(tree.path("elsewhere"), "link.json");  // a dangling link counts as existing too
    // Looking through the link would find nothing there and allow the create; the link itself has
    // to count.
    EXPECT_EQ(errorOf([&] { AtomicFile::create(tree.path("link.json"), "x"); }), EEXIST);
    EXPECT_EQ(AtomicFile::read(path, 100), "first");
    // The two refused calls left no temporaries behind either.
    EXPECT_EQ(names(tree.root()), (std::vector<std::string>{"backup.json", "link.json"}));
}

// A rename puts the new file in place of the link's own name, so the file it pointed to keeps its
// bytes.
TEST(AtomicFile, WritingOverALinkReplacesTheLinkNotItsTarget) {
    test::TempTree tree;
    tree.writeFile("target", "keep");
    tree.symlink(tree.path("target"), "store.json");
    AtomicFile::write(tree.path("store.json"), "new");
    EXPECT_EQ(statNoFollow(tree.path("store.json"))->type, FileType::regular);
    EXPECT_EQ(AtomicFile::read(tree.path("target"), 100), "keep");
}

TEST(AtomicFile, ReadingRefusesLinksOversizeAndOddFiles) {
    test::TempTree tree;
    tree.writeFile("exact", std::string(100, 'a'));
    tree.writeFile("big", std::string(101, 'a'));
    tree.symlink(tree.path("exact"), "link");
    tree.makeFifo("fifo");
    tree.makeDir("folder");
    // A missing file is an ordinary answer, not an error, while everything else that can't be read
    // throws.
    EXPECT_EQ(AtomicFile::read(tree.path("missing"), 100), std::nullopt);
    // The limit is inclusive: 100 bytes pass at a limit of 100, and 101 are refused instead of
    // being cut short.
    EXPECT_EQ(AtomicFile::read(tree.path("exact"), 100)->size(), 100u);
    EXPECT_EQ(errorOf([&] { AtomicFile::read(tree.path("big"), 100); }), EFBIG);
    EXPECT_EQ(errorOf([&] { AtomicFile::read(tree.path("link"), 100); }), ELOOP);
    EXPECT_NE(errorOf([&] { AtomicFile::read(tree.path("fifo"), 100); }), 0);  // and does not wait for a writer
    EXPECT_EQ(errorOf([&] { AtomicFile::read(tree.path("folder"), 100); }), EISDIR);
    test::FaultFs faults;
    // Set up last so that the reads above run without it. A file that exists but can't be read
    // must not pass for a missing one.
    faults.fail(fault::Operation::read, tree.path("exact"), EACCES);
    EXPECT_EQ(errorOf([&] { AtomicFile::read(tree.path("exact"), 100); }), EACCES);
}

TEST(AtomicFile, BytesReadInTurnOnOneThreadAreEachFilesOwn) {
    // The memory of one read is used again by the next: a shorter file read
    // after a longer one, and the same file changed in between, must show
    // only what they hold now.
    test::TempTree tree;
    tree.writeFile("long", std::string(3'000'000, 'a'));
    tree.writeFile("short", std::string(2'000'000, 'b') + "end");
    std::optional<FileBytes> held = AtomicFile::readBytes(tree.path("long"), 4'000'000);
    ASSERT_TRUE(held);
    // Gives the memory back, so that the next read may take it over while it still holds three
    // million a's.
    held.reset();
    EXPECT_EQ(AtomicFile::readBytes(tree.path("short"), 4'000'000)->view(), std::string(2'000'000, 'b') + "end");
    tree.writeFile("short", "now");
    const auto first = AtomicFile::readBytes(tree.path("short"), 4'000'000);
    // With the first result still held, this read needs memory of its own; sharing it would turn
    // "now" into a's.
    const auto second = AtomicFile::readBytes(tree.path("long"), 4'000'000);  // while the first is held
    EXPECT_EQ(first->view(), "now");
    EXPECT_EQ(second->view(), std::string(3'000'000, 'a'));
}

}  // namespace
}  // namespace dravik

/*
 * Checks the archive that keeps one folder-size tree per map id, as LZFSE-compressed JSON in a
 * private folder with a small cache of trees in front. Data goes from a tree through write to a
 * file, and comes back through folders, from the cache if the tree is still held there. Many tests
 * therefore use a second archive object over the same folder to tell what is on disk from what is
 * only cached. The rest cover spoiled files, links, cleaning up, and reading while another thread
 * writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MissingTool.h"
#include "StoryFixtures.h"
#include "TempTree.h"
#include "UdifImage.h"
#include "codec/Lzfse.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "storage/StorageStoryStore.h"

namespace dravik {
namespace {

using test::kGB;

// The size is the tree's mark: tree(1) and tree(2) differ only in their bytes, so a comparison
// tells which write was read back.
StorageFolderSize tree(std::int64_t gigabytes) {
    return test::folder("/Users", gigabytes * kGB, {test::folder("/Users/ann", gigabytes * kGB / 2)});
}

std::string compressed(std::string_view text) {
    auto stream = lzfse::encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(stream);
    return std::string(stream.value().begin(), stream.value().end());
}

// The order of the members matters: folder is built from temp, and archive from folder. They are
// destroyed in reverse, so the temporary tree outlives the archive that points into it.
struct Archive {
    test::TempTree temp;
    std::string folder = temp.path("storage-story-folders");
    StorageStoryFolderArchive archive{folder};

    std::string fileOf(const std::string& id) const { return folder + "/" + StorageStoryFolderArchive::fileName(id); }
};

TEST(FolderArchive, NamesAFileByTheFirstHalfOfTheIdsDigest) {
    // The name is pinned as a literal because files already on disk are found by it; another way
    // of naming would leave them unreachable. The 32 hex digits also keep the id's colons out of
    // the file name.
    EXPECT_EQ(StorageStoryFolderArchive::fileName("map:ABCD-1234:42:3:full:1700000000000"),
              "24ae0c251ede78f7637a2e2a3cecc38f.json.lzfse");
}

TEST(FolderArchive, WritesCompactJsonThatAnIndependentDecoderReads) {
    Archive a;
    const StorageFolderSize written = tree(300);
    a.archive.write(written, "map:a");

    struct stat file {}, folder {};
    ASSERT_EQ(::stat(a.fileOf("map:a").c_str(), &file), 0);
    ASSERT_EQ(::stat(a.folder.c_str(), &folder), 0);
    // The mask drops the file type bits, leaving the permissions: both the tree file and its
    // folder are open to their owner alone.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // A second archive over the folder (as the agent server keeps) reads it.
    StorageStoryFolderArchive reader(a.folder);
    EXPECT_EQ(reader.folders("map:a"), written);

    if (!test::have7zz()) DRAVIK_SKIP_MISSING_TOOL() << "7zz is not installed (scripts/setup.sh installs it)";
    const std::string json = json::encodeCompact(written);
    const auto stored = AtomicFile::read(a.fileOf("map:a"), 1 << 20).value();
    const std::string image = a.temp.path("tree.dmg");
    // 7zz reads disk images, so the stored stream is wrapped in one to have it decoded by code
    // other than the project's own.
    test::UdifImage(std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()), json.size())
        .writeTo(image);
    auto extracted = test::extractWith7zz(image);
    ASSERT_TRUE(extracted) << "7zz refused the archived tree";
    EXPECT_EQ(extracted->substr(0, json.size()), json);
    // The extracted image may be longer than the JSON, but whatever follows the text must be zero
    // padding.
    EXPECT_EQ(extracted->find_first_not_of('\0', json.size()), std::string::npos);
}

// 65 MiB of zeros in a small stream: the blocks of 1 MiB repeated, with one end.
std::string oversizedStream() {
    std::string mebibyte = compressed(std::string(1 << 20, '\0'));
    // A decoder stops at the end marker, so it has to go from the repeated part; otherwise only
    // the first MiB would be decoded.
    mebibyte.resize(mebibyte.size() - 4);  // drop "bvx$"
    std::string stream;
    // 65 blocks of 1 MiB end up one MiB above the 64 MiB that the archive accepts.
    for (int i = 0; i < 65; ++i) stream += mebibyte;
    stream += "bvx$";
    // A valid stream: only its size makes the archive refuse it.
    auto decoded = lzfse::decode(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()),
                                 65u << 20);
    EXPECT_TRUE(decoded) << describe(decoded.error());
    return stream;
}

TEST(FolderArchive, ADamagedOrHostileTreeFileReadsAsNoTree) {
    // 600 opened nodes around one leaf make 601 levels. The text is a well-formed tree otherwise,
    // so its depth alone can be the reason for refusing it.
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 600; ++i) text += R"({"id":"x","name":"x","path":"/x","bytes":1,"children":[)";
        text += R"({"id":"x","name":"x","path":"/x","bytes":1,"children":[]})";
        for (int i = 0; i < 600; ++i) text += "]}";
        return text;
    }();
    const std::string whole = compressed(json::encodeCompact(tree(1)));
    using Spoil = std::function<void(const Archive&, const std::string& file)>;
    const auto contents = [](std::string bytes) -> Spoil {
        // The bytes are captured by value because the returned function runs long after this call
        // has ended.
        return [bytes](const Archive& a, const std::string& file) {
            // The helper wants a path relative to the temporary root, so the root and the slash
            // after it are cut off: with root "/t/x", "/t/x/a/b" becomes "a/b".
            a.temp.writeFile(file.substr(a.temp.root().size() + 1), bytes);
        };
    };
    const std::pair<const char*, Spoil> cases[] = {
        {"missing", [](const Archive&, const std::string&) {}},
        {"cut", contents(whole.substr(0, whole.size() / 2))},
        {"not LZFSE", contents(json::encodeCompact(tree(1)))},
        {"entropy-coded block", contents("bvx2" + std::string(64, '\x01'))},
        {"empty file", contents("")},
        {"file over 16 MiB",
         [](const Archive& a, const std::string& file) {
             // One byte above the limit; the file is sparse, so it takes up hardly any disk space.
             a.temp.makeSparseFile(file.substr(a.temp.root().size() + 1), 16 * 1024 * 1024 + 1);
         }},
        {"decodes past 64 MiB", contents(oversizedStream())},
        {"nested too deep", contents(compressed(deep))},
        {"negative bytes", contents(compressed(R"({"id":"x","name":"x","path":"/x","bytes":-1,"children":[]})"))},
        {"not a tree", contents(compressed(R"([1,2,3])"))},
        {"a folder",
         [](const Archive& a, const std::string& file) { a.temp.makeDir(file.substr(a.temp.root().size() + 1)); }},
        {"a link to a tree",
         [whole](const Archive& a, const std::string& file) {
             // The link leads to a tree that would read well, so a refusal can only come from the
             // link itself.
             a.temp.writeFile("elsewhere.json.lzfse", whole);
             a.temp.symlink(a.temp.path("elsewhere.json.lzfse"), file.substr(a.temp.root().size() + 1));
         }},
    };
    for (const auto& [name, spoil] : cases) {
        // A new archive for each case, so neither a file nor a cached tree carries over from the
        // one before.
        Archive a;
        // The folder is made up front so that the "missing" case is about a missing file, not a
        // missing folder.
        a.temp.makeDir("storage-story-folders");
        spoil(a, a.fileOf("map:a"));
        EXPECT_EQ(a.archive.folders("map:a"), std::nullopt) << name;
    }
}

TEST(FolderArchive, AnArchivePathThatIsALinkOrAFileIsNeverUsed) {
    for (bool link : {true, false}) {
        test::TempTree temp;
        const std::string folder = temp.path("storage-story-folders");
        // What lies behind the link: a folder holding a tree file and another file.
        temp.makeDir("elsewhere");
        // A real tree is stored behind the link, so an archive that followed it would find map:a
        // and fail the checks below.
        StorageStoryFolderArchive(temp.path("elsewhere")).write(tree(1), "map:a");
        temp.writeFile("elsewhere/keep.txt", "mine");
        if (link)
            temp.symlink(temp.path("elsewhere"), "storage-story-folders");
        else
            temp.writeFile("storage-story-folders", "a file");

        StorageStoryFolderArchive archive(folder);
        // The three calls refuse differently: write throws, folders gives nothing, and keepOnly
        // returns quietly. With an empty list keepOnly would delete everything, so following the
        // link would cost keep.txt.
        EXPECT_THROW(archive.write(tree(2), "map:b"), std::system_error) << link;
        EXPECT_EQ(archive.folders("map:a"), std::nullopt) << link;
        archive.keepOnly({});
        EXPECT_TRUE(pathExistsNoFollow(temp.path("elsewhere/keep.txt"))) << link;
        EXPECT_TRUE(pathExistsNoFollow(temp.path("elsewhere/" + StorageStoryFolderArchive::fileName("map:a"))));
        EXPECT_FALSE(pathExistsNoFollow(temp.path("elsewhere/" + StorageStoryFolderArchive::fileName("map:b"))));
    }
}

TEST(FolderArchive, KeepOnlyDeletesEveryOtherEntryAsItselfAndForgetsItsTree) {
    Archive a;
    a.archive.write(tree(1), "map:a");
    a.archive.write(tree(2), "map:b");
    a.temp.writeFile("outside.txt", "not the archive's");
    a.temp.makeDir("outside-folder");
    a.temp.writeFile("outside-folder/inside.txt", "not the archive's");
    a.temp.writeFile("storage-story-folders/stray.txt", "x");
    // A write that was cut short leaves such a temporary file, and nothing but this cleaning is
    // shown to remove it.
    a.temp.writeFile("storage-story-folders/.0123.json.lzfse.tmp-00000000deadbeef", "a cut write");
    // Links must be removed as links: the checks below find both targets still in place, while the
    // real stray folder goes with its contents.
    a.temp.symlink(a.temp.path("outside.txt"), "storage-story-folders/link-to-file");
    a.temp.symlink(a.temp.path("outside-folder"), "storage-story-folders/link-to-folder");
    a.temp.writeFile("storage-story-folders/stray-folder/deep/file", "x");

    a.archive.keepOnly({"map:b"});
    EXPECT_EQ(entryNames(*DirectoryHandle::open(a.folder)),
              std::vector<std::string>{StorageStoryFolderArchive::fileName("map:b")});
    EXPECT_TRUE(pathExistsNoFollow(a.temp.path("outside.txt")));
    EXPECT_TRUE(pathExistsNoFollow(a.temp.path("outside-folder/inside.txt")));
    // The cached tree goes with its file.
    EXPECT_EQ(a.archive.folders("map:a"), std::nullopt);
    EXPECT_EQ(a.archive.folders("map:b"), tree(2));
}

TEST(FolderArchive, HoldsTheSixTreesLastStoredOrReadAndAReadDoesNotRefreshOne) {
    Archive a;
    StorageStoryFolderArchive other(a.folder);  // another process's writes
    a.archive.write(tree(1), "map:first");
    EXPECT_EQ(a.archive.folders("map:first"), tree(1));
    // The disk now holds 100 while the cache still holds 1, so the size read back shows where it
    // came from.
    other.write(tree(100), "map:first");
    // Five more writes fill the cache to six, with map:first the oldest.
    for (int i = 0; i < 5; ++i) a.archive.write(tree(2 + i), "map:" + std::to_string(i));
    EXPECT_EQ(a.archive.folders("map:first"), tree(1)) << "still one of six held";
    // The read just above must not have made map:first the newest. If it had, this write would
    // push out map:0 instead, and the next read would still give tree(1), not tree(100).
    a.archive.write(tree(9), "map:sixth");
    EXPECT_EQ(a.archive.folders("map:first"), tree(100)) << "evicted, so read from disk again";
}

TEST(FolderArchive, WithFoldersFillsBothTreesOrGivesNothing) {
    Archive a;
    StorageStoryComparison comparison{test::map("map:old", {.seconds = 0}), test::map("map:new", {.seconds = 10}),
                                      true};
    a.archive.write(tree(1), "map:old");
    EXPECT_EQ(a.archive.withFolders(comparison), std::nullopt) << "the newer tree is missing";

    // No file exists for map:new, so this tree can only come from the record itself.
    comparison.newer.folders = tree(2);  // a tree held in the record is used as it is
    auto filled = a.archive.withFolders(comparison);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->older.folders, tree(1));
    EXPECT_EQ(filled->newer.folders, tree(2));
    EXPECT_TRUE(filled->acrossCountingChanges);

    // Removing the file is not enough, as the cached tree would still answer.
    removeFile(a.fileOf("map:old"));
    a.archive.keepOnly({"map:new"});  // forgets the cached older tree
    EXPECT_EQ(a.archive.withFolders(comparison), std::nullopt);
}

TEST(FolderArchive, AReaderInAnotherArchiveAlwaysSeesAWholeTree) {
    Archive a;
    // The first write comes before the reader starts, so a missing tree counts as torn too.
    a.archive.write(tree(1), "map:a");
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    {
        // The thread is joined at the end of this inner block, so torn is compared only after its
        // last change.
        std::jthread reader([&] {
            while (!done) {
                StorageStoryFolderArchive fresh(a.folder);  // nothing cached
                auto read = fresh.folders("map:a");
                if (!read || (*read != tree(1) && *read != tree(2))) ++torn;
            }
        });
        // The sizes alternate between 1 and 2, so the reader accepts either tree but no mixture
        // and no gap.
        for (int i = 0; i < 200; ++i) a.archive.write(tree(1 + i % 2), "map:a");
        // This has to be set inside the block: the loop watches only this flag, and the join would
        // otherwise wait forever.
        done = true;
    }
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace dravik

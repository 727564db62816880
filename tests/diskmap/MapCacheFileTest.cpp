/*
 * Pins the file names, the JSON text and the keep-or-replace rules of the disk map cache. The
 * fixture builds the map of one volume in a temporary folder; tests put it on disk through save,
 * or as raw text through put, and read the outcome back through accepted, since a refused save
 * shows here only in the file left behind. Two things decide a save: the generation of its scan,
 * held against what the checkpoint store knows, and the creation date of the map already there.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "FaultFs.h"
#include "PersistenceFixtures.h"
#include "TempTree.h"
#include "core/json/JsonStream.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

using test::cacheOf;
using test::fileText;
using test::planOf;

// A whole second, because dates lose their fraction in the file: a record dated kNoon can be
// compared for equality after a round trip.
const Date kNoon = Date::since1970(1'800'000'000);

TEST(MapFileNames, SanitiseTheIdentityAndHashItWhole) {
    struct Case {
        std::string volumeID;
        std::string cacheName;
    };
    // Longer than the 48 characters of the identity that a name keeps, so the cut is exercised.
    const std::string sixty(60, 'a');
    // Bytes other than the letters, digits and hyphens seen here turn into one underscore each, so
    // the three-byte sign gives three. The hash is printed without padding, which is why its
    // length can vary.
    const Case cases[] = {
        {"", "disk-map-v7-volume-cbf29ce484222325.json"},
        {sixty, "disk-map-v7-" + std::string(48, 'a') + "-895a07966195c431.json"},
        // Sharing the first 48 letters, told apart by the hash of the whole identity.
        {std::string(48, 'a') + std::string(12, 'b'), "disk-map-v7-" + std::string(48, 'a') + "-1c6c9517f7e82955.json"},
        {"disk\xE2\x82\xAC", "disk-map-v7-disk___-cc19919763a92bd4.json"},  // € is three bytes
        {"v0", "disk-map-v7-v0-8cf0c07b57092db.json"},                    // 15 hex digits
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "disk-map-v7-3F2504E0-4F89-11D3-9A0C-0305E82C3301-8ccf72c5650157e0.json"},
    };
    for (const auto& c : cases) {
        const std::string cache = DiskMapCacheStore::fileURL(c.volumeID, "/d");
        const std::string checkpoint = DiskMapCheckpointStore::fileURL(c.volumeID, "/d");
        EXPECT_EQ(cache, "/d/" + c.cacheName) << c.volumeID;
        // Strips the cache prefix and expects the same remainder behind the checkpoint prefix:
        // both stores must shorten and hash an identity alike, and differ only in the prefix.
        EXPECT_EQ(checkpoint, "/d/disk-map-progress-v1-" + cache.substr(std::string("/d/disk-map-v7-").size()));
    }
    // Both identities shorten to the same 48 letters. Without the hash the two volumes would
    // overwrite one another's map.
    EXPECT_NE(DiskMapCacheStore::fileURL(sixty, "/d"),
              DiskMapCacheStore::fileURL(std::string(48, 'a') + std::string(12, 'b'), "/d"));
    // Without a folder the application-support folder holds the files.
    EXPECT_EQ(DiskMapCacheStore::fileURL("", std::nullopt),
              Paths::applicationSupportDirectory() + "/disk-map-v7-volume-cbf29ce484222325.json");
}

TEST(MapFileNames, TheCacheFolderContainsOnlyItselfAndWhatLiesInIt) {
    // A trailing slash and a dot component must not change what counts as inside. The set is
    // rebuilt for each spelling because eraseContained changes it in place.
    for (const std::string folder : {"/data/cache", "/data/cache/", "/data/./cache"}) {
        // The siblings are chosen for their sort order: '-' sorts before '/' and '0' right after
        // it. In the set, /data/cache-x therefore stands between the folder and its contents, so
        // erasing one unbroken range from the folder to its last descendant would take it too.
        std::set<std::string> paths{"/data",        "/data/cache", "/data/cache-x", "/data/cache/disk-map-v7-x.json",
                                    "/data/cache/a/b", "/data/cache0", "/data/caches", "/data/cachf"};
        DiskMapCacheStore::eraseContained(paths, folder);
        const std::set<std::string> left{"/data", "/data/cache-x", "/data/cache0", "/data/caches", "/data/cachf"};
        EXPECT_EQ(paths, left) << folder;
    }
}

// Compares the exact text, so a reordered key, added space or null written for an unset optional
// field shows up at once.
TEST(MapCacheFile, IsWrittenCompactWithKeysInFieldOrder) {
    DiskMapCacheRecord r;
    r.volumeID = "V";
    r.createdAt = Date::since1970(1'700'000'000.75);  // the fraction is lost
    // The largest unsigned 64-bit value. Passed through a double it would round up to
    // 18446744073709551616, so this checks that it is written as an integer.
    r.eventID = 18446744073709551615ULL;
    r.branches = {DiskMapCachedBranch{test::planned("/v/a", 2), test::folder("/v/a", 5)}};
    r.root = test::folder("/v", 5, {test::folder("/v/a", 5)});
    const std::string expected =
        R"({"version":7,"volumeID":"V","createdAt":"2023-11-14T22:13:20Z","eventID":18446744073709551615,)"
        R"("branches":[{"branch":{"name":"a","path":"/v/a","detailDepth":2},)"
        R"("node":{"id":"usage:///v/a","name":"a","path":"/v/a","size":5,"children":[]}}],)"
        R"("root":{"id":"usage:///v","name":"v","path":"/v","size":5,"children":[)"
        R"({"id":"usage:///v/a","name":"a","path":"/v/a","size":5,"children":[]}]}})";
    EXPECT_EQ(json::encodeStreamed(r), expected);

    // Once set, the optional fields take fixed places: access level and revision between the event
    // id and the branches, depth and start after the root.
    r.accessLevel = DiskMapAccessLevel::limited;
    r.scannerRevision = 13;
    r.maxDepth = 4;
    // 1000 seconds before the creation date above, hence 21:56:40 against 22:13:20.
    r.startedAt = Date::since1970(1'699'999'000);
    const std::string full = json::encodeStreamed(r);
    EXPECT_NE(full.find(R"("eventID":18446744073709551615,"accessLevel":"limited","scannerRevision":13,"branches")"),
              std::string::npos);
    EXPECT_TRUE(full.ends_with(R"(]},"maxDepth":4,"startedAt":"2023-11-14T21:56:40Z"})")) << full;
}

// Holds one volume, its two-branch plan and a temporary folder. Members initialise in declaration
// order, so tree must stay above directory, which is derived from it.
class MapCacheStoreTest : public ::testing::Test {
protected:
    test::TempTree tree;
    std::string directory = tree.path("support");
    NativeDiskUsageScanner::ScanPlan plan = planOf("/vol", {"/vol/a", "/vol/b"});

    // The replacements in the acceptance test search for this record's event id 41, revision 13,
    // depth 4 and full access; changing what cacheOf fills in makes those searches fail.
    DiskMapCacheRecord record(Date createdAt) const { return cacheOf("VOL", plan, {{"/vol/a", 10}, {"/vol/b", 20}}, createdAt); }
    std::string file() const { return DiskMapCacheStore::fileURL("VOL", directory); }
    // Writes around the store, so the store learns nothing of it. This stands in for damaged files
    // and for those of another process.
    void put(const std::string& text) const {
        createDirectories(directory);
        AtomicFile::write(file(), text);
    }
};

// Every reader accepts a file only under the one rule; anything else counts
// as no file and stays where it is.
TEST_F(MapCacheStoreTest, AcceptsOnlyFilesThatFitTheVolumeRootAndDepth) {
    const std::string good = json::encodeStreamed(record(kNoon));
    // Replaces the first match only. A missing match fails the test, as the unchanged text would
    // otherwise be accepted or refused for a reason the case does not name; the guard below keeps
    // replace from throwing on npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string noDepth = replaced(R"(,"maxDepth":4)", "");
    struct Case {
        const char* name;
        std::string text;
        // Depth and root are what the caller asks for, while text carries what the file claims.
        int depth;
        std::string root;
        bool accepted;
    };
    // A file without a depth counts as depth 4: asked for 4 it fits, asked for 5 it does not. A
    // trailing slash on the root is ignored on either side, and unknown keys are skipped with
    // their nested values. The search for the root's path includes the closing quote, so it passes
    // over /vol/a and /vol/b, which come earlier in the text.
    const Case cases[] = {
        {"as written", good, 4, "/vol", true},
        {"depth absent, asked 4", noDepth, 4, "/vol", true},
        {"depth absent, asked 5", noDepth, 5, "/vol", false},
        {"depth 5, asked 5", replaced(R"("maxDepth":4)", R"("maxDepth":5)"), 5, "/vol", true},
        {"root asked with a slash", good, 4, "/vol/", true},
        {"root written with a slash", replaced(R"("path":"/vol","size")", R"("path":"/vol/","size")"), 4, "/vol", true},
        {"another root", good, 4, "/other", false},
        {"revision 12", replaced(R"("scannerRevision":13)", R"("scannerRevision":12)"), 4, "/vol", false},
        {"revision absent", replaced(R"("scannerRevision":13,)", ""), 4, "/vol", false},
        {"version 6", replaced(R"("version":7)", R"("version":6)"), 4, "/vol", false},
        {"another volume", replaced(R"("volumeID":"VOL")", R"("volumeID":"VOL2")"), 4, "/vol", false},
        {"fractional date", replaced("Z\",\"eventID\"", ".5Z\",\"eventID\""), 4, "/vol", false},
        {"event id missing", replaced(R"("eventID":41,)", ""), 4, "/vol", false},
        {"event id beyond 64 bits", replaced(R"("eventID":41)", R"("eventID":18446744073709551616)"), 4, "/vol", false},
        {"negative event id", replaced(R"("eventID":41)", R"("eventID":-1)"), 4, "/vol", false},
        {"unknown access level", replaced(R"("full")", R"("Full")"), 4, "/vol", false},
        {"unknown keys", replaced(R"({"version")", R"({"later":{"x":[1.5]},"version")"), 4, "/vol", true},
        {"truncated", good.substr(0, good.size() - 9), 4, "/vol", false},
        {"empty", "", 4, "/vol", false},
        {"wrong type", "[]", 4, "/vol", false},
    };
    for (const auto& c : cases) {
        put(c.text);
        const auto accepted = DiskMapCacheStore::accepted("VOL", c.root, c.depth, directory);
        EXPECT_EQ(accepted.has_value(), c.accepted) << c.name;
        EXPECT_EQ(fileText(file()), c.text) << c.name << ": the file stays as it was";
    }
    // The upper edge of the range: this id is read exactly, while the table's value one higher is
    // refused.
    put(replaced(R"("eventID":41)", R"("eventID":18446744073709551615)"));
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->eventID, 18446744073709551615ULL);
    EXPECT_FALSE(DiskMapCacheStore::accepted("VOL", "/vol", 4, tree.path("nowhere")));
}

TEST_F(MapCacheStoreTest, SaveCreatesTheFolderAndKeepsANewerMap) {
    const DiskMapCacheRecord first = record(kNoon);
    DiskMapCacheStore::save(first, directory, std::nullopt);  // no generation: both generation checks skipped
    const auto read = DiskMapCacheStore::accepted("VOL", "/vol", 4, directory);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, first);

    // Ten seconds older than the map on disk, so the save must leave that map in place.
    DiskMapCacheRecord older = record(kNoon - 10);
    older.root.size = 1;
    DiskMapCacheStore::save(older, directory, std::nullopt);
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->createdAt, kNoon);

    const DiskMapCacheRecord newer = record(kNoon + 10);
    DiskMapCacheStore::save(newer, directory, std::nullopt);
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->createdAt, kNoon + 10);
}

TEST_F(MapCacheStoreTest, SaveRefusesTheMapOfAnOlderGeneration) {
    DiskMapCheckpointStore::beginGeneration("VOL", kNoon, directory);
    // The map's date is later than the generation, but its scan began one second before it, and
    // that alone refuses the save. The same map with a start of exactly kNoon goes through below.
    DiskMapCacheStore::save(record(kNoon + 100), directory, kNoon - 1);
    EXPECT_FALSE(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory));
    DiskMapCacheStore::save(record(kNoon + 100), directory, kNoon);
    EXPECT_TRUE(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory));

    // A checkpoint of the same map from a later generation (of another
    // process, say) refuses it too; one of an earlier generation does not.
    test::TempTree other;
    const std::string folder = other.path("support");
    DiskMapCheckpointRecord checkpoint = test::checkpointOf("VOL", plan, {{"/vol/a", 10}}, kNoon + 50);
    ASSERT_TRUE(DiskMapCheckpointStore::save(checkpoint, folder));
    // One second short of the checkpoint's generation at kNoon + 50, so no map appears; the equal
    // start two lines on is let through.
    DiskMapCacheStore::save(record(kNoon + 100), folder, kNoon + 49);
    EXPECT_FALSE(DiskMapCacheStore::accepted("VOL", "/vol", 4, folder));
    DiskMapCacheStore::save(record(kNoon + 100), folder, kNoon + 50);
    EXPECT_TRUE(DiskMapCacheStore::accepted("VOL", "/vol", 4, folder));
}

// What this process wrote is trusted only while nobody replaced the file:
// a newer map another process put there meanwhile is kept, and so is its
// checkpoint of a later generation.
TEST_F(MapCacheStoreTest, AMapOrCheckpointAnotherProcessWroteSinceIsReadAgain) {
    ASSERT_TRUE(DiskMapCheckpointStore::save(test::checkpointOf("VOL", plan, {{"/vol/a", 10}}, kNoon), directory));
    DiskMapCacheStore::save(record(kNoon), directory, kNoon);
    // This process still remembers a map of kNoon. Judged by that, the save of kNoon + 10 would
    // pass; judged by the file, now at kNoon + 20, it is refused.
    put(json::encodeStreamed(record(kNoon + 20)));
    DiskMapCacheStore::save(record(kNoon + 10), directory, kNoon);
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->createdAt, kNoon + 20);

    AtomicFile::write(DiskMapCheckpointStore::fileURL("VOL", directory),
                      json::encodeStreamed(test::checkpointOf("VOL", plan, {{"/vol/a", 10}}, kNoon + 5)));
    // Newest by creation date, yet refused, because the checkpoint put there above belongs to
    // generation kNoon + 5 and this save to kNoon.
    DiskMapCacheStore::save(record(kNoon + 30), directory, kNoon);
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->createdAt, kNoon + 20);
}

TEST_F(MapCacheStoreTest, AFailedWriteLeavesTheOldFileWhole) {
    DiskMapCacheStore::save(record(kNoon), directory, std::nullopt);
    const std::string before = fileText(file());
    {
        // The block bounds the life of the injected fault, so it cannot reach the later steps.
        test::FaultFs faults;
        faults.fail(fault::Operation::write, file(), ENOSPC);
        DiskMapCacheStore::save(record(kNoon + 10), directory, std::nullopt);
    }
    EXPECT_EQ(fileText(file()), before);
    {
        // Cut off between the finished temporary file and the rename.
        test::FaultFs faults;
        faults.fail(fault::Operation::rename, file(), EIO);
        DiskMapCacheStore::save(record(kNoon + 10), directory, std::nullopt);
    }
    EXPECT_EQ(fileText(file()), before);
    // Besides the bytes being the same, the old map must still be accepted after both failures.
    EXPECT_EQ(DiskMapCacheStore::accepted("VOL", "/vol", 4, directory)->createdAt, kNoon);
}

}  // namespace
}  // namespace dravik

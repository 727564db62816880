/*
 * Runs the storage story store against real files in a temporary folder and compares what it
 * returns with what is left on disk. The history has two parts that must agree: a JSON list of
 * checkpoints and an archive with one tree file for each map marked as saved. Tests seed both
 * through `Fixture::store()`, act on a store, then look at the list's bytes and the archive's
 * entries. `FaultFs` makes chosen file operations fail while it is in scope, to show which part
 * survives a save that stops halfway.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FaultFs.h"
#include "StoryFixtures.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/RelativeFileOperations.h"
#include "storage/StorageStoryStore.h"

namespace dravik {
namespace {

using test::kGB;
using test::kHour;
using test::MapSpec;
using Checkpoints = std::vector<StorageStoryCheckpoint>;

const std::string kUnreadable =
    "Storage Story history could not be read. The original local file was left unchanged.";

// One folder without children. The size is what tells trees apart: `store()` archives 7 GB ones,
// while maps with an inline tree hold 1 GB unless told otherwise.
StorageFolderSize tree(std::int64_t gigabytes) { return test::folder("/Users", gigabytes * kGB); }

// A map that holds its tree inline, as the factory makes it.
StorageStoryCheckpoint mapWithTree(std::string id, MapSpec spec, std::int64_t gigabytes = 1) {
    // Unset rather than false: the tree travels inside the checkpoint and nothing is said yet
    // about the archive. `Fixture::store()` therefore writes no tree file for such a map.
    spec.foldersSaved = std::nullopt;
    StorageStoryCheckpoint c = test::map(std::move(id), spec);
    c.folders = tree(gigabytes);
    return c;
}

// A map whose tree the archive holds.
StorageStoryCheckpoint savedMap(std::string id, MapSpec spec) { return test::map(std::move(id), spec); }

// The time is given in hours, while `test::point` takes seconds: 2 hours become 7,200.
StorageStoryCheckpoint reading(std::string id, double hours) {
    return test::point(std::move(id), hours * kHour, 500 * kGB);
}

std::vector<std::string> ids(const Checkpoints& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.id);
    return out;
}

// The paths build on one another, so the members must stay in this order. Nothing below `base` is
// created until a test or the store writes there, which the test for an empty history relies on.
struct Fixture {
    test::TempTree temp;
    std::string base = temp.path("Dravik");
    std::string file = base + "/storage-story-v1.json";
    std::string folder = base + "/storage-story-folders";

    // Writes the list as a file, and the trees of its saved maps into the archive.
    void store(const Checkpoints& list) const {
        // Trees go to the archive just for maps marked as saved, so the seeded list and archive
        // agree. Maps with inline trees stay as they are, the form an older file has.
        StorageStoryFolderArchive archive(folder);
        for (const auto& c : list)
            if (c.foldersSaved == true) archive.write(tree(7), c.id);
        temp.writeFile("Dravik/storage-story-v1.json", json::encodeTessik(list));
    }
    // Gives no value when there is no file, so comparing two results also notices a file that was
    // created or deleted. Reads up to 1 << 26 bytes, which is 64 MiB.
    std::optional<std::string> fileBytes() const { return AtomicFile::read(file, 1 << 26); }
    // The ids whose tree files are in the archive, of `candidates`; any other entry as its name.
    std::set<std::string> archived(const Checkpoints& candidates) const {
        // File names in the archive are derived from ids, so each candidate's name is computed and
        // compared. An entry that matches none comes back as "stray" plus its name, which makes
        // any leftover fail a comparison with plain ids. A folder that can't be opened counts as
        // empty.
        std::set<std::string> out;
        auto dir = DirectoryHandle::open(folder);
        if (!dir) return out;
        for (const auto& name : entryNames(*dir)) {
            std::string found = "stray " + name;
            for (const auto& c : candidates)
                if (StorageStoryFolderArchive::fileName(c.id) == name) found = c.id;
            out.insert(found);
        }
        return out;
    }
};

// Each row seeds a history, runs one operation and states the ids, trees and file change expected
// after it. To add a row, mind the two limits at the end: they default to 100, high enough not to
// interfere.
TEST(StoryStore, KeepsTheHistoryAndItsTreesAsEachOperationAsks) {
    struct Case {
        const char* name;
        std::optional<Checkpoints> stored;  // none: no file
        // Gets the fixture as well, so that a row can plant files in the archive before it calls
        // the store.
        std::function<Checkpoints(StorageStoryStore&, const Fixture&)> act;
        std::vector<std::string> expectedIDs;
        std::set<std::string> expectedTrees;  // ids with an archived tree afterwards
        bool written;                         // the list file changed (or went)
        int maxEntries = 100;
        int mapsKeepingFolders = 100;
    };
    const auto load = [](StorageStoryStore& s, const Fixture&) { return s.load(); };
    // Returns a function that keeps its own copy of the checkpoint, because the parameter is gone
    // by the time the row runs.
    const auto record = [](StorageStoryCheckpoint c) {
        return [c](StorageStoryStore& s, const Fixture&) { return s.record(c); };
    };
    // A repeat map is dropped when it comes less than 12 hours after the last one with the same
    // storage and volume: 11 hours is dropped, exactly 12 is added. In the row with two trees per
    // volume, map:a1 loses its tree to a2 and a3, while the older map:b1 keeps its own as the sole
    // map of its volume. The reading there, at 0.001 hours or 3.6 seconds, sorts after map:a3 at 3
    // seconds.
    const Case cases[] = {
        {"a known id is not added, but the list is sorted and written again",
         Checkpoints{reading("reading:b", 2), reading("reading:a", 1)}, record(reading("reading:b", 5)),
         {"reading:a", "reading:b"}, {}, true},
        {"a repeat map within 11 hours writes nothing", Checkpoints{savedMap("map:1", {})},
         record(mapWithTree("map:2", {.seconds = 11 * kHour})), {"map:1"}, {"map:1"}, false},
        {"the same map 12 hours later is added", Checkpoints{savedMap("map:1", {})},
         record(mapWithTree("map:2", {.seconds = 12 * kHour})), {"map:1", "map:2"}, {"map:1", "map:2"}, true},
        {"a map of changed storage within 12 hours is added", Checkpoints{savedMap("map:1", {})},
         record(mapWithTree("map:2", {.seconds = kHour, .used = 501 * kGB})), {"map:1", "map:2"},
         {"map:1", "map:2"}, true},
        {"a map of another volume within 12 hours is added", Checkpoints{savedMap("map:1", {})},
         record(mapWithTree("map:2", {.seconds = kHour, .volume = "vol-B"})), {"map:1", "map:2"},
         {"map:1", "map:2"}, true},
        {"only the newest two trees of each volume stay",
         Checkpoints{savedMap("map:a1", {.seconds = 0}), savedMap("map:b1", {.seconds = 1, .volume = "vol-B"}),
                     savedMap("map:a2", {.seconds = 2}), reading("reading:a", 0.001), savedMap("map:a3", {.seconds = 3})},
         load, {"map:a1", "map:b1", "map:a2", "map:a3", "reading:a"}, {"map:b1", "map:a2", "map:a3"}, true, 100, 2},
        {"the newest two checkpoints stay",
         Checkpoints{savedMap("map:a1", {.seconds = 0}), reading("reading:a", 1), reading("reading:b", 2)}, load,
         {"reading:a", "reading:b"}, {}, true, 2},
        {"limits below two count as two",
         Checkpoints{savedMap("map:a1", {.seconds = 0}), savedMap("map:a2", {.seconds = 1}),
                     savedMap("map:a3", {.seconds = 2})},
         load, {"map:a2", "map:a3"}, {"map:a2", "map:a3"}, true, 1, 0},
        {"inline trees of an older file move into the archive at load",
         Checkpoints{mapWithTree("map:1", {}), reading("reading:a", 1)}, load, {"map:1", "reading:a"}, {"map:1"},
         true},
        {"replacing with nothing deletes the list and every tree", Checkpoints{savedMap("map:1", {})},
         [](StorageStoryStore& s, const Fixture&) { return s.replace({}); }, {}, {}, true},
        {"replacing keeps only what is given",
         Checkpoints{savedMap("map:1", {}), savedMap("map:2", {.seconds = 1})},
         [](StorageStoryStore& s, const Fixture&) {
             // Given out of order on purpose: the reading at 9 hours comes first, yet the result
             // has map:2 in front.
             return s.replace({reading("reading:z", 9), savedMap("map:2", {.seconds = 1})});
         },
         {"map:2", "reading:z"}, {"map:2"}, true},
        {"strays of the archive go at the next save, also a link, whose target stays",
         Checkpoints{savedMap("map:1", {})},
         [](StorageStoryStore& s, const Fixture& f) {
             // Four kinds of leftover: a file with a plausible name, a temporary file from an
             // interrupted write, a folder with contents and a symbolic link. The link must be
             // removed itself and not followed, so its target outside the archive is read again
             // after the save.
             f.temp.writeFile("outside.txt", "mine");
             f.temp.writeFile("Dravik/storage-story-folders/stray.json.lzfse", "x");
             f.temp.writeFile("Dravik/storage-story-folders/.abc.json.lzfse.tmp-0123456789abcdef", "a cut write");
             f.temp.writeFile("Dravik/storage-story-folders/stray-folder/file", "x");
             f.temp.symlink(f.temp.path("outside.txt"), "Dravik/storage-story-folders/link");
             auto list = s.record(reading("reading:a", 1));
             EXPECT_EQ(*AtomicFile::read(f.temp.path("outside.txt"), 100), "mine");
             return list;
         },
         {"map:1", "reading:a"}, {"map:1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder for each row, so nothing carries over from one to the next.
        Fixture f;
        if (c.stored) f.store(*c.stored);
        // Taken before the store exists, so a write made while constructing it would count as a
        // change too.
        const auto before = f.fileBytes();
        StorageStoryStore store(f.base, c.maxEntries, c.mapsKeepingFolders);
        const Checkpoints returned = c.act(store, f);
        EXPECT_EQ(ids(returned), c.expectedIDs);
        // When the operation returns nothing, the seeded checkpoints serve as candidates, so a
        // tree left behind would be reported under its id. Otherwise a tree of a dropped
        // checkpoint shows up as a stray and fails the comparison.
        EXPECT_EQ(f.archived(returned.empty() ? *c.stored : returned), c.expectedTrees);
        EXPECT_EQ(f.fileBytes() != before, c.written);
        // What comes back is what a fresh load reads: no tree inline, each
        // kept tree marked as saved and readable from the archive.
        EXPECT_EQ(ids(StorageStoryStore(f.base, c.maxEntries, c.mapsKeepingFolders).load()), c.expectedIDs);
        for (const auto& checkpoint : returned) {
            EXPECT_FALSE(checkpoint.folders) << checkpoint.id;
            EXPECT_EQ(checkpoint.foldersSaved == true, c.expectedTrees.contains(checkpoint.id)) << checkpoint.id;
            if (checkpoint.foldersSaved == true)
                EXPECT_TRUE(StorageStoryFolderArchive(f.folder).folders(checkpoint.id)) << checkpoint.id;
        }
    }
}

// Neither constructing the store nor loading may create the folder; a history that was never
// written leaves no trace on disk.
TEST(StoryStore, NoFileLoadsAsAnEmptyHistoryAndCreatesNothing) {
    Fixture f;
    StorageStoryStore store(f.base, 10, 10);
    EXPECT_TRUE(store.load().empty());
    EXPECT_FALSE(pathExistsNoFollow(f.base));
}

// One bad record makes the whole history unreadable; the store doesn't skip it and go on. Loading
// and recording must then fail with the same error, and both the list and the archive must stay
// untouched, so that a later save can't replace data it failed to understand.
TEST(StoryStore, AnUnreadableHistoryIsLeftByteForByteAndRefusesEveryChange) {
    // Puts a valid reading in front of the spoiled map, so the list parses and its first record is
    // fine. The refusal can then come just from the one field the row changes.
    const auto invalid = [&](std::function<void(StorageStoryCheckpoint&)> spoil) {
        StorageStoryCheckpoint c = savedMap("map:1", {});
        spoil(c);
        return json::encodeTessik(Checkpoints{test::point("reading:a", 0, 1), c});
    };
    struct Case {
        const char* name;
        std::string contents;
        bool unreadable = false;  // the read fails
    };
    const Case cases[] = {
        {"not JSON", "[{"},
        {"not a list", R"({"id": "x"})"},
        {"a record without its id", R"([{"capturedAt": "2027-01-15T08:00:00Z"}])"},
        {"available above total", invalid([](auto& c) { c.storage.available = c.storage.total + 1; })},
        {"negative available", invalid([](auto& c) { c.storage.available = -1; })},
        {"no total", invalid([](auto& c) { c.storage = {0, 0}; })},
        {"empty id", invalid([](auto& c) { c.id.clear(); })},
        {"empty volume", invalid([](auto& c) { c.volumeID.clear(); })},
        {"negative reviewable bytes", invalid([](auto& c) { c.reviewableBytes = -1; })},
        {"negative safe bytes", invalid([](auto& c) { c.safeBytes = -1; })},
        {"mapped above used", invalid([](auto& c) { c.mappedBytes = c.usedBytes() + 1; })},
        {"negative mapped", invalid([](auto& c) { c.mappedBytes = -1; })},
        {"negative domain", invalid([](auto& c) { c.domains = {{StorageDomain::media, -1}}; })},
        {"a domain twice",
         invalid([](auto& c) { c.domains = {{StorageDomain::media, 1}, {StorageDomain::media, 2}}; })},
        {"negative area",
         invalid([](auto& c) { c.overviewKinds = std::map<std::string, std::int64_t>{{"system", -1}}; })},
        {"unreadable", "[]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The next line replaces the list, so no row's contents mention this tree. A cleanup run
        // in spite of the error would take it for a stray and delete it.
        f.store({savedMap("map:kept", {})});  // a tree the failed calls must not delete
        f.temp.writeFile("Dravik/storage-story-v1.json", c.contents);
        {
            test::FaultFs faults;
            // This row's contents are a valid empty list, so the failing read alone accounts for
            // the error.
            if (c.unreadable) faults.fail(test::FaultFs::Operation::read, f.file, EACCES);
            StorageStoryStore store(f.base, 10, 10);
            // Expects both the error case and the exact message. The failure is added inside the
            // try block, after the call, so it is reached just when nothing was thrown; an
            // exception of another type isn't caught here and fails the test.
            const auto expectUnreadable = [&](const std::function<void()>& call) {
                try {
                    call();
                    ADD_FAILURE() << "no error";
                } catch (const StorageStoryStoreError& e) {
                    EXPECT_EQ(e.errorCase(), StorageStoryStoreError::Case::unreadableHistory);
                    EXPECT_EQ(std::string(e.what()), kUnreadable);
                }
            };
            expectUnreadable([&] { store.load(); });
            expectUnreadable([&] { store.record(test::point("reading:new", 5, 1)); });
            // A map with an inline tree as well as a reading: its tree must not reach the archive
            // before the list has been read, or it would show up as a stray below.
            expectUnreadable([&] { store.record(mapWithTree("map:new", {.seconds = 5})); });
        }
        // Read after the block has ended, because the injected read fault would make this read
        // fail as well.
        EXPECT_EQ(f.fileBytes(), c.contents);
        EXPECT_EQ(f.archived({savedMap("map:kept", {})}), std::set<std::string>{"map:kept"});
    }
}

// Here the stored history is fine and the new data is not. Recording and replacing both refuse it
// before writing.
TEST(StoryStore, AnInvalidCheckpointGivenIsRefusedAndNothingIsWritten) {
    Fixture f;
    f.store({test::point("reading:a", 0, 1)});
    const auto before = f.fileBytes();
    StorageStoryStore store(f.base, 10, 10);
    StorageStoryCheckpoint bad = test::point("reading:b", 1, 1);
    // One byte more available than the volume holds, which is enough to make the checkpoint
    // invalid.
    bad.storage.available = bad.storage.total + 1;
    EXPECT_THROW(store.record(bad), StorageStoryStoreError);
    // The valid checkpoint in front doesn't help: a replacement is taken whole or not at all, so
    // the old list stays.
    EXPECT_THROW(store.replace({test::point("reading:c", 1, 1), bad}), StorageStoryStoreError);
    EXPECT_EQ(f.fileBytes(), before);
}

// Moving inline trees into the archive is upkeep the caller didn't ask for, so a failure there is
// swallowed by `load()`, which returns the list as it was read. The same failure in `record()`
// throws, because new data would be lost without notice.
TEST(StoryStore, AFailedHousekeepingWriteAtLoadKeepsTheFileAndTheNextRecordReportsIt) {
    Fixture f;
    const Checkpoints legacy{mapWithTree("map:1", {}), test::point("reading:a", 1, 500 * kGB)};
    f.store(legacy);
    const auto before = f.fileBytes();
    StorageStoryStore store(f.base, 10, 10);
    {
        test::FaultFs faults;
        // The list is replaced by renaming a finished file over it, so a failure at this step
        // leaves the old bytes whole.
        faults.fail(test::FaultFs::Operation::rename, f.file, EIO);
        // Compares whole checkpoints, not just ids: the trees must still be inline, since the list
        // on disk still has them that way.
        EXPECT_EQ(store.load(), legacy);
        EXPECT_EQ(f.fileBytes(), before);
        EXPECT_THROW(store.record(test::point("reading:b", 2, 500 * kGB)), std::system_error);
        EXPECT_EQ(f.fileBytes(), before);
    }
    // An archive that cannot be written is housekeeping too.
    {
        test::FaultFs faults;
        // Now the trees fail instead of the list. The list must not be rewritten without its
        // inline trees while the archive can't take them, as that would lose them.
        faults.failSubtree(f.folder, EACCES);
        EXPECT_EQ(store.load(), legacy);
        EXPECT_EQ(f.fileBytes(), before);
    }
    // The trees written before the failed saves are written again under
    // the same name and the list saved.
    const Checkpoints loaded = store.load();
    EXPECT_EQ(ids(loaded), ids(legacy));
    EXPECT_EQ(loaded[0].foldersSaved, true);
    // The 1 GB tree that was inline, now read back from the archive under the map's id.
    EXPECT_EQ(StorageStoryFolderArchive(f.folder).folders("map:1"), tree(1));
}

// Trees are written before the list, so a failed save can leave a tree that no list mentions, but
// not a list that marks a tree as saved when it isn't there. The leftover is harmless to readers
// and is removed by the next save that succeeds.
TEST(StoryStore, ATreeWrittenForAListThatWasNeverSavedGoesAtTheNextSave) {
    Fixture f;
    f.store({test::point("reading:a", 0, 500 * kGB)});
    StorageStoryStore store(f.base, 10, 10);
    {
        test::FaultFs faults;
        faults.fail(test::FaultFs::Operation::rename, f.file, ENOSPC);
        EXPECT_THROW(store.record(mapWithTree("map:lost", {.seconds = 1})), std::system_error);
    }
    // The candidate serves just for its id, from which the file name is worked out; its own inline
    // tree isn't compared.
    EXPECT_EQ(f.archived({mapWithTree("map:lost", {})}), std::set<std::string>{"map:lost"});
    EXPECT_EQ(ids(store.record(test::point("reading:b", 2, 500 * kGB))),
              (std::vector<std::string>{"reading:a", "reading:b"}));
    // With no candidates every entry would be reported as a stray, so an empty set means the
    // archive holds nothing.
    EXPECT_TRUE(f.archived({}).empty());
}

// Pins down the file as other readers see it: the order, the fields of a map whose tree was moved
// out, the exact encoding and the permissions.
TEST(StoryStore, TheListFileIsTheSharedFormatSortedWithTreesOutside) {
    Fixture f;
    StorageStoryStore store(f.base, 10, 10);
    store.record(mapWithTree("map:b", {.seconds = 0}));
    // Both checkpoints are at second 0, so the id decides, and "map:b" sorts before "reading:a".
    store.record(test::point("reading:a", 0, 500 * kGB));  // same moment: ordered by id
    const Json stored = json::parse(*f.fileBytes());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["id"], "map:b");
    EXPECT_EQ(stored[1]["id"], "reading:a");
    EXPECT_FALSE(stored[0].contains("folders"));
    EXPECT_EQ(stored[0]["foldersSaved"], true);
    // Loading and encoding again gives the same bytes, so a load of an up-to-date file has nothing
    // to rewrite.
    EXPECT_EQ(*f.fileBytes(), json::encodeTessik(store.load()));
    struct stat file {};
    ASSERT_EQ(::stat(f.file.c_str(), &file), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for anyone else.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// Clearing must also work when there is nothing left to delete, and the same store has to stay
// usable afterwards, loading an empty history.
TEST(StoryStore, ClearDeletesTheListAndEveryTree) {
    Fixture f;
    StorageStoryStore store(f.base, 10, 10);
    store.record(mapWithTree("map:1", {}));
    store.clear();
    EXPECT_FALSE(pathExistsNoFollow(f.file));
    EXPECT_TRUE(f.archived({}).empty());
    EXPECT_NO_THROW(store.clear());
    EXPECT_TRUE(store.load().empty());
}

}  // namespace
}  // namespace dravik

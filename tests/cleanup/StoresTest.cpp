/*
 * Exercises HistoryStore and SnapshotStore against real files in a temporary tree, together with
 * the stableToken hash that appears in the snapshot file names. Tests either write through a store
 * and compare the raw bytes on disk, or plant a file by hand and watch how a load treats it. The
 * HistoryStore tests share a fixture that gtest builds afresh for each test, while the
 * SnapshotStore tests make their own tree. File system errors come from FaultFs, which acts only
 * while the object lives, so the braces around it mark where calls start working again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "CleanupFixtures.h"
#include "FaultFs.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "core/StableToken.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

using test::date;
using test::sampleRecord;
using test::TempTree;
using test::uuid;

// A file that cannot be read yields a placeholder text, so a comparison fails with a readable
// message instead of dereferencing an empty optional. The limit of 1 << 30 bytes is 1 GiB.
std::string contents(const std::string& path) { return readRegularFile(path, 1 << 30).value_or("<missing>"); }

// Receipts have no equality; their stored form stands in.
template <class T>
std::string stored(const T& value) {
    // Whatever the encoding leaves out is not compared either, so two values that differ only in a
    // fraction of a second count as equal.
    return json::encodeCompact(value);
}

// The mask keeps the nine permission bits and drops the file type, so results compare directly
// with 0700 or 0600. The path must exist, because the status is dereferenced without a check.
std::uint32_t modeOf(const std::string& path) { return statNoFollow(path)->mode & 0777; }

// Member order matters: folder is derived from tree, and store is built from folder and clock, so
// they have to be declared in this sequence.
class HistoryStoreTest : public ::testing::Test {
protected:
    TempTree tree;
    std::string folder = tree.path("support/Dravik");
    // Starts on a half second on purpose. Names of set-aside files carry 1700000000, which shows
    // that the fraction is dropped.
    test::ManualClock clock{Date::since1970(1'700'000'000.5)};
    HistoryStore store{folder, clock};
};

// The exact bytes expected from saving one sampleRecord(): sorted keys, two-space indentation,
// empty arrays written out and no newline at the end. Other tests plant this text as a valid file,
// or cut it after 200 characters to get a damaged one.
constexpr const char* kGoldenReceipts = R"([
  {
    "categories": [
      "caches"
    ],
    "completedAt": "2026-12-15T11:20:35Z",
    "failures": [],
    "finalRemovalRan": false,
    "id": "11111111-1111-4111-8111-111111111111",
    "movedBytes": 4096,
    "movedItemCount": 1,
    "movedLocationCount": 1,
    "origin": "manual",
    "permanentlyRemovedBytes": 0,
    "permanentlyRemovedItemCount": 0,
    "planID": "22222222-2222-4222-8222-222222222222",
    "recoveryFailures": [],
    "recoveryItems": [
      {
        "displayName": "Cache",
        "fileSystemIdentity": {
          "deviceID": 66306,
          "fileID": 42
        },
        "id": "33333333-3333-4333-8333-333333333333",
        "itemCount": 1,
        "originalPath": "/home/ann/.cache/x",
        "recoveryPath": "/home/ann/.local/share/Trash/files/x",
        "size": 4096
      }
    ],
    "recoveryState": "available",
    "restoredBytes": 0,
    "restoredItemCount": 0,
    "volumeID": "ABCD"
  }
])";

TEST_F(HistoryStoreTest, ReceiptsAreWrittenSortedAndPrettyInAPrivateFolder) {
    EXPECT_TRUE(store.load().empty());  // no file yet
    // A missing file gives an optional that holds an empty list. The optional without a value is
    // reserved for a file that exists but cannot be read as receipts, so callers can tell the two
    // apart.
    ASSERT_TRUE(store.peek());
    EXPECT_TRUE(store.peek()->empty());
    CleanupRecord record = sampleRecord();
    // With 0.75 added, rounding to the nearest second would turn 11:20:35 into 11:20:36. The
    // golden text still says 35, so the fraction has to be cut off.
    record.completedAt = record.completedAt + 0.75;  // fractions do not survive the file
    store.save({record});

    EXPECT_EQ(contents(folder + "/cleanup-history.json"), kGoldenReceipts);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/cleanup-history.json"), 0600u);
    EXPECT_EQ(stored(store.load()), stored(std::vector<CleanupRecord>{sampleRecord()}));
    EXPECT_EQ(store.fileURL(), folder + "/cleanup-history.json");
    EXPECT_FALSE(store.preservedUnreadableFileURL());
}

// An empty array is valid content and must not be mistaken for damage: load() neither rewrites the
// file nor sets it aside.
TEST_F(HistoryStoreTest, AnEmptyArrayLoadsAsNoReceiptsAndStays) {
    tree.writeFile("support/Dravik/cleanup-history.json", "[]");
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(contents(folder + "/cleanup-history.json"), "[]");
    EXPECT_FALSE(store.preservedUnreadableFileURL());
}

// load() renames a file it cannot decode, using the clock's second in the new name, and then
// reports no receipts. The bytes survive under that name, and the usual path is free for the next
// save().
TEST_F(HistoryStoreTest, UnreadableReceiptsAreSetAsideUnderNewNamesAndNeverReplaced) {
    const std::string file = folder + "/cleanup-history.json";
    const std::string aside = folder + "/cleanup-history.unreadable-1700000000.json";
    const std::string bad[] = {
        "{not json",
        R"([{"id": "11111111-1111-4111-8111-111111111111"}])",  // a record without its required keys
        R"({"id": 3})",                                         // the wrong type
        std::string(kGoldenReceipts).substr(0, 200),             // truncated
    };
    // Each in the same second: a number keeps the earlier one.
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        tree.writeFile("support/Dravik/cleanup-history.json", bad[i]);
        // peek() has to be checked before load(), because load() moves the file away and peek()
        // would then see a missing file.
        EXPECT_FALSE(store.peek()) << i;
        EXPECT_EQ(contents(file), bad[i]) << "peek leaves the file";
        EXPECT_TRUE(store.load().empty()) << i;
        // The first file gets the plain name and numbering starts at 2: i = 1 gives the suffix -2,
        // and i = 3 gives -4.
        const std::string expected = i == 0 ? aside : folder + "/cleanup-history.unreadable-1700000000-" +
                                                          std::to_string(i + 1) + ".json";
        EXPECT_EQ(store.preservedUnreadableFileURL(), expected) << i;
        EXPECT_EQ(contents(expected), bad[i]) << "moved unchanged";
        EXPECT_FALSE(pathExistsNoFollow(file));
    }
    // After four files were set aside, a normal save writes to the free path and leaves the first
    // preserved copy as it was.
    store.save({sampleRecord()});
    EXPECT_EQ(contents(file), kGoldenReceipts);
    EXPECT_EQ(contents(aside), bad[0]);
}

TEST_F(HistoryStoreTest, OversizedFilesAndPlantedLinksCountAsUnreadable) {
    TempTree elsewhere;
    // The target holds perfectly valid receipts, so the load can come back empty only because the
    // path is a link, not because of the content.
    const std::string target = elsewhere.writeFile("secret.json", kGoldenReceipts);
    tree.makeDir("support/Dravik");
    tree.symlink(target, "support/Dravik/cleanup-history.json");
    EXPECT_TRUE(store.load().empty());
    ASSERT_TRUE(store.preservedUnreadableFileURL());
    // Setting aside moves the link itself. The preserved path is therefore still a symbolic link,
    // and the file it points to stays where it was.
    EXPECT_EQ(statNoFollow(*store.preservedUnreadableFileURL())->type, FileType::symbolicLink);
    EXPECT_EQ(contents(target), kGoldenReceipts) << "the link's target is untouched";

    // One second later the set-aside name is new by itself, so the expected name ends in
    // 1700000001 and needs no number.
    clock.advance(1);
    // The size is 256 MiB plus one byte, or 268,435,457 bytes. Making the file sparse avoids
    // writing that much data to disk.
    tree.makeSparseFile("support/Dravik/cleanup-history.json", 256LL * 1024 * 1024 + 1);
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(store.preservedUnreadableFileURL(), folder + "/cleanup-history.unreadable-1700000001.json");
}

// An empty result from load() does not prove that nothing is on disk. While the unread file cannot
// be moved away, save() tries again and throws rather than overwrite receipts nobody has read.
TEST_F(HistoryStoreTest, WhenSettingAsideFailsSaveRefusesToReplaceTheUnreadFile) {
    const std::string file = tree.writeFile("support/Dravik/cleanup-history.json", "{broken");
    {
        test::FaultFs faults;
        // Only the rename of this one file fails, so the file can still be read and found to be
        // broken, but not set aside.
        faults.fail(fault::Operation::rename, file, EACCES);
        EXPECT_TRUE(store.load().empty());
        EXPECT_FALSE(store.preservedUnreadableFileURL());
        EXPECT_THROW(store.save({sampleRecord()}), std::system_error);
        EXPECT_EQ(contents(file), "{broken");
    }
    store.save({sampleRecord()});  // the rename works again: set aside first, then written
    EXPECT_EQ(contents(file), kGoldenReceipts);
    EXPECT_EQ(contents(*store.preservedUnreadableFileURL()), "{broken");
}

TEST_F(HistoryStoreTest, FailedWritesThrowAndKeepTheOldFile) {
    store.save({sampleRecord()});
    const std::string file = folder + "/cleanup-history.json";
    {
        test::FaultFs faults;
        // The fault covers everything under the folder, so the receipts and the journal are both
        // hit. The changed record has movedBytes 1 instead of 4096, which would show if the old
        // file had been replaced.
        faults.failSubtree(folder, EACCES);
        CleanupRecord changed = sampleRecord();
        changed.movedBytes = 1;
        EXPECT_THROW(store.save({changed}), std::system_error);
        EXPECT_THROW(store.saveJournal(CleanupJournal::cleanup(changed)), std::system_error);
    }
    EXPECT_EQ(contents(file), kGoldenReceipts);
    EXPECT_FALSE(pathExistsNoFollow(store.journalURL()));

    // A folder that cannot be made.
    test::FaultFs faults;
    // The missing parent folder is what fails here. Even an empty list needs the folder first, so
    // save() must throw instead of treating the call as having nothing to do.
    faults.fail(fault::Operation::create, tree.path("other"), EACCES);
    HistoryStore elsewhere(tree.path("other/Dravik"), clock);
    EXPECT_THROW(elsewhere.save({}), std::system_error);
}

// A journal is an object with a single key naming its case, either cleanup or restore, and the
// payload sits below it under "_0". The file holds one journal at a time, so saving the restore
// journal replaces the cleanup one.
TEST_F(HistoryStoreTest, JournalIsCompactWithOneCaseKey) {
    EXPECT_FALSE(store.loadJournal());
    store.saveJournal(CleanupJournal::cleanup(sampleRecord()));
    const std::string text = contents(store.journalURL());
    EXPECT_TRUE(text.starts_with(R"({"cleanup":{"_0":{")")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    ASSERT_TRUE(store.loadJournal());
    ASSERT_TRUE(store.loadJournal()->cleanupRecord());
    EXPECT_EQ(stored(*store.loadJournal()->cleanupRecord()), stored(sampleRecord()));

    RestoreProgress progress;
    progress.recordID = uuid("11111111-1111-4111-8111-111111111111");
    progress.restoredItemIDs = {uuid("33333333-3333-4333-8333-333333333333")};
    progress.failures = {CleanupFailure{uuid("44444444-4444-4444-8444-444444444444"), "Logs", "It moved."}};
    progress.savedAt = date("2026-12-15T11:20:35Z");
    store.saveJournal(CleanupJournal::restore(progress));
    // unavailableItemIDs was never filled in, yet it is written as an empty array. The decoder
    // needs the key to tell a complete record from a damaged one.
    EXPECT_EQ(contents(store.journalURL()),
              R"({"restore":{"_0":{"failures":[{"displayName":"Logs","id":"44444444-4444-4444-8444-444444444444",)"
              R"("reason":"It moved."}],"recordID":"11111111-1111-4111-8111-111111111111","restoredItemIDs":)"
              R"(["33333333-3333-4333-8333-333333333333"],"savedAt":"2026-12-15T11:20:35Z","unavailableItemIDs":[]}}})");
    EXPECT_EQ(*store.loadJournal()->restoreProgress(), progress);

    store.clearJournal();
    EXPECT_FALSE(pathExistsNoFollow(store.journalURL()));
    store.clearJournal();  // nothing to delete: ignored
}

// Unlike damaged receipts, a damaged journal is not set aside. loadJournal() reports none and
// leaves the file in place.
TEST_F(HistoryStoreTest, JournalsThatDoNotDecodeReadAsNone) {
    // The closing brace is left off so that the cases below can end the payload with or without
    // savedAt.
    const std::string restore =
        R"({"recordID":"11111111-1111-4111-8111-111111111111","restoredItemIDs":[],"unavailableItemIDs":[],"failures":[])";
    const std::string cases[] = {
        "{}",
        R"({"cleanup":{"_0":{}},"restore":{"_0":{}}})",
        R"({"other":{"_0":{}}})",
        R"({"restore":{"_0":)" + restore + "}}}",  // no savedAt
        R"({"restore":)" + restore + R"(,"savedAt":"2026-12-15T11:20:35Z"}})",  // no "_0"
        "[1]",
        "",
    };
    for (const auto& text : cases) {
        tree.writeFile("support/Dravik/cleanup-in-progress.json", text);
        EXPECT_FALSE(store.loadJournal()) << text;
        EXPECT_TRUE(pathExistsNoFollow(store.journalURL())) << "left for the next write to replace";
    }
    // The same payload with savedAt added does decode, which shows that the missing key alone made
    // the earlier case fail.
    tree.writeFile("support/Dravik/cleanup-in-progress.json",
                   R"({"restore":{"_0":)" + restore + R"(,"savedAt":"2026-12-15T11:20:35Z"}}})");
    EXPECT_TRUE(store.loadJournal());
    // loadJournal() hides why decoding failed, so the decoder is called directly to check the
    // reason. Two case keys are refused even though both names are known.
    try {
        json::decodeText<CleanupJournal>(R"({"cleanup":{"_0":{}},"restore":{"_0":{}}})");
        ADD_FAILURE();
    } catch (const json::DecodeError& e) {
        EXPECT_EQ(e.reason(), "Invalid number of keys found, expected one.");
    }
}

TEST_F(HistoryStoreTest, PendingTrashCheckRoundTripsInItsStoredForm) {
    EXPECT_FALSE(store.loadPendingTrashCheck());
    PendingTrashCheck check;
    check.startedAt = date("2026-12-15T11:20:35Z");
    TrashReceiptReconciliation::Baseline baseline;
    baseline.item = sampleRecord().recoveryItems[0];
    baseline.recordedVolumeID = "ABCD";
    baseline.volumeID = "ABCD";
    baseline.trashIdentity = FileSystemIdentity{66306, 7};
    baseline.wasPresent = true;
    // Entries are keyed by the pair of record ID and item ID. A JSON object key must be a string,
    // so the stored form is a flat array that alternates key and value: one entry takes two
    // elements, the IDs and then the baseline.
    check.baseline.entries[{sampleRecord().id, baseline.item.id}] = baseline;
    store.savePendingTrashCheck(check);

    const std::string text = contents(store.pendingTrashCheckURL());
    EXPECT_TRUE(text.starts_with(R"({"baseline":{"entries":[{"itemID":"33333333-3333-4333-8333-333333333333",)"
                                 R"("recordID":"11111111-1111-4111-8111-111111111111"},{"item":{)"))
        << text;
    EXPECT_NE(text.find(R"("recordedVolumeID":"ABCD","sizeWasVerified":false,"trashIdentity":{"deviceID":66306,"fileID":7},"volumeID":"ABCD","wasPresent":true}]},"startedAt":"2026-12-15T11:20:35Z"})"),
              std::string::npos)
        << text;
    // sizeWasVerified is written as false although it was not set here, whereas recordedRoot must
    // leave no key at all.
    EXPECT_EQ(text.find("recordedRoot"), std::string::npos);
    EXPECT_EQ(store.loadPendingTrashCheck(), check);

    // An odd number of elements, or a baseline without a required key, does not decode.
    tree.writeFile("support/Dravik/empty-trash-in-progress.json",
                   R"({"startedAt":"2026-12-15T11:20:35Z","baseline":{"entries":[{"recordID":"11111111-1111-4111-8111-111111111111","itemID":"33333333-3333-4333-8333-333333333333"}]}})");
    EXPECT_FALSE(store.loadPendingTrashCheck());
    tree.writeFile("support/Dravik/empty-trash-in-progress.json",
                   R"({"startedAt":"2026-12-15T11:20:35Z","baseline":{"entries":[]}})");
    ASSERT_TRUE(store.loadPendingTrashCheck());
    EXPECT_TRUE(store.loadPendingTrashCheck()->baseline.entries.empty());
    store.clearPendingTrashCheck();
    EXPECT_FALSE(store.loadPendingTrashCheck());
}

// Four threads share one store and save five times each, 20 saves in all, with a different
// movedBytes every time. Whichever save came last, a load must find exactly one record.
TEST_F(HistoryStoreTest, CallsFromManyThreadsRunOneAtATime) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                CleanupRecord r = sampleRecord();
                r.movedBytes = t * 100 + i;
                store.save({r});
                auto loaded = store.load();
                EXPECT_EQ(loaded.size(), 1u);
                store.saveJournal(CleanupJournal::cleanup(r));
                EXPECT_TRUE(store.loadJournal());
            }
        });
    }
    for (auto& t : threads) t.join();
    // Had a load seen a half-written file, it would have set that file aside and left a path here.
    EXPECT_FALSE(store.preservedUnreadableFileURL());
}

// The hash values are pinned because they become part of file names on disk. The token of "abc"
// returns below in last-scan-e71fa2190541574b.json, so a changed hash would no longer find scans
// saved earlier.
TEST(StableToken, IsFnv1aInLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(stableToken("abc"), "e71fa2190541574b");
    EXPECT_EQ(stableToken(""), "cbf29ce484222325");
    EXPECT_EQ(stableToken("ABCD-1234"), stableToken("ABCD-1234"));
    for (const char* id : {"a", "startup-volume", "volume:00ab", "home-volume:/media/x"}) {
        std::string token = stableToken(id);
        // A 64-bit hash has at most 16 hex digits, and fewer once leading zeros are dropped.
        EXPECT_TRUE(token.size() >= 1 && token.size() <= 16 && token[0] != '0') << token;
    }
}

// Its times are whole seconds, so the scan comes back from a file unchanged and can serve as the
// expected value.
ScanSnapshot sampleScan() {
    ScanSnapshot s;
    s.id = uuid("55555555-5555-4555-8555-555555555555");
    s.startedAt = date("2026-12-15T11:00:00Z");
    s.completedAt = date("2026-12-15T11:20:35Z");
    s.status = ScanStatus::ready;
    s.storage = StorageSnapshot{1000, 400};
    s.scannedCategoryCount = 7;
    s.volumeID = "abc";
    return s;
}

TEST(SnapshotStore, SavesOneFilePerVolumeAndReadsTheLegacyFileOnlyForTheStartupVolume) {
    TempTree tree;
    SnapshotStore store(tree.path("Dravik"));
    EXPECT_FALSE(store.load("abc", true));

    ScanSnapshot scan = sampleScan();
    scan.completedAt = scan.completedAt + 0.4;
    store.save(scan, "abc");
    const std::string file = tree.path("Dravik/last-scan-e71fa2190541574b.json");
    ASSERT_TRUE(pathExistsNoFollow(file));
    EXPECT_EQ(modeOf(file), 0600u);
    // The saved scan had 0.4 seconds added, so the expected text comes from a fresh sampleScan()
    // without the fraction.
    EXPECT_EQ(contents(file), json::encodeTessik(sampleScan()));
    auto loaded = store.load("abc", false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->completedAt, sampleScan().completedAt);  // whole seconds
    EXPECT_EQ(loaded->id, scan.id);

    store.save(sampleScan(), "");
    EXPECT_TRUE(pathExistsNoFollow(tree.path("Dravik/last-scan-cbf29ce484222325.json")));

    // A different ID shows which of the two files answered a load.
    ScanSnapshot legacy = sampleScan();
    legacy.id = uuid("66666666-6666-4666-8666-666666666666");
    const std::string legacyText = json::encodeTessik(legacy);
    tree.writeFile("Dravik/last-scan.json", legacyText);
    // The second argument says whether the volume is the startup volume. Only then may the older
    // last-scan.json stand in for a volume that has no file of its own.
    EXPECT_FALSE(store.load("other", false));
    ASSERT_TRUE(store.load("other", true));
    EXPECT_EQ(store.load("other", true)->id, legacy.id);
    EXPECT_EQ(store.load("abc", true)->id, scan.id);  // the volume's own file wins

    // A volume's own file that does not decode counts as absent: the startup volume falls back to
    // the legacy scan, and another volume gets nothing.
    tree.writeFile("Dravik/last-scan-e71fa2190541574b.json", "{\"id\": 1}");
    EXPECT_EQ(store.load("abc", true)->id, legacy.id);
    EXPECT_FALSE(store.load("abc", false));
    EXPECT_EQ(contents(tree.path("Dravik/last-scan.json")), legacyText);
}

TEST(SnapshotStore, AFailedSaveKeepsTheOldFile) {
    TempTree tree;
    SnapshotStore store(tree.path("Dravik"));
    store.save(sampleScan(), "abc");
    const std::string file = tree.path("Dravik/last-scan-e71fa2190541574b.json");
    const std::string before = contents(file);
    test::FaultFs faults;
    // Writing fails as if the disk were full. The scan being saved has a category count of 1
    // instead of 7, so a replaced file would differ from the bytes read before.
    faults.fail(fault::Operation::write, file, ENOSPC);
    ScanSnapshot changed = sampleScan();
    changed.scannedCategoryCount = 1;
    EXPECT_THROW(store.save(changed, "abc"), std::system_error);
    EXPECT_EQ(contents(file), before);
}

}  // namespace
}  // namespace dravik

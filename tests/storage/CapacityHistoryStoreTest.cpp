/*
 * Checks a store that keeps disk-capacity readings in one JSON file, using real temporary folders.
 * A typical test records readings, then compares three things: the list the call returned, the
 * text on disk and what a fresh load gives. The merge, retention and clearing rules come first,
 * then files that cannot be decoded, failing file operations and concurrent callers. Times are
 * passed in as fixed dates, so ages, day borders and the names of files set aside come out the
 * same on each run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "FaultFs.h"
#include "RunwayFixtures.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "storage/CapacityHistoryStore.h"

namespace dravik {
namespace {

using test::GB;
using test::kDay;
using test::kStart;
using test::reading;
using test::TempTree;

// 90 days of 86,400 seconds.
constexpr double kRetention = 7'776'000;
const Date kNow = kStart + 3600;  // 1800003600 seconds since 1970

// A read that yields nothing becomes the text "<missing>", so a comparison fails with a readable
// message instead of dereferencing an empty optional.
std::string contents(const std::string& path) { return readRegularFile(path, 1 << 30).value_or("<missing>"); }
// Tells a replaced file from an untouched one even when the text is the same. The path must exist,
// because the result is dereferenced unchecked.
std::uint64_t inodeOf(const std::string& path) { return statNoFollow(path)->inode; }

// Takes the free bytes directly, while reading() takes the used ones: reading(0, 100 * GB) has 400
// GB free of 500 GB.
CapacitySample sample(Date at, std::string volume, std::int64_t available, std::int64_t total = 500 * GB) {
    return CapacitySample{at, std::move(volume), total, available};
}

// Members are initialised in the order they are declared, so folder must follow tree, and store
// must follow folder. The store is also destroyed before the tree it writes into.
class CapacityHistoryStoreTest : public ::testing::Test {
protected:
    TempTree tree;
    std::string folder = tree.path("support/Dravik");
    std::string file = folder + "/capacity-history-v1.json";
    CapacityHistoryStore store{folder, kRetention};

    // Goes around the store, so a test can plant readings that record() would refuse to keep.
    void writeHistory(const std::vector<CapacitySample>& samples) {
        tree.writeFile("support/Dravik/capacity-history-v1.json", encodeCapacityHistory(samples));
    }
};

// Pins the exact bytes: keys in alphabetical order, two-space indentation, whole seconds in UTC
// and no newline at the end.
constexpr const char* kGolden = R"([
  {
    "available": 450000000000,
    "capturedAt": "2027-01-15T08:00:00Z",
    "total": 500000000000,
    "volumeID": "disk-B"
  },
  {
    "available": 400000000000,
    "capturedAt": "2027-01-15T08:00:00Z",
    "total": 500000000000,
    "volumeID": "disk-A"
  }
])";

TEST_F(CapacityHistoryStoreTest, RecordsOneSortedPrettyFileInAPrivateFolder) {
    EXPECT_TRUE(store.load(kNow).empty());
    const CapacitySample a = sample(kStart + 0.75, "disk-A", 400 * GB);  // the fraction does not reach the file
    const CapacitySample b = sample(kStart, "disk-B", 450 * GB);
    // Passed as a, b but returned as b, a: the list is ordered by time, and a was taken 0.75 s
    // later. The returned list still has that fraction.
    EXPECT_EQ(store.record({a, b}, kNow), (std::vector{b, a}));
    EXPECT_EQ(contents(file), kGolden);
    EXPECT_EQ(statNoFollow(folder)->mode & 0777, 0700u);
    EXPECT_EQ(statNoFollow(file)->mode & 0777, 0600u);
    // Once reloaded, both readings carry the same second. They keep the file's order, with disk-B
    // still first.
    EXPECT_EQ(store.load(kNow), (std::vector{b, sample(kStart, "disk-A", 400 * GB)}));
    EXPECT_EQ(store.fileURL(), file);

    // Without a folder of its own the store keeps its file in the application-support folder.
    CapacityHistoryStore standard(std::nullopt, kRetention);
    EXPECT_EQ(standard.fileURL(), Paths::applicationSupportDirectory() + "/capacity-history-v1.json");
    standard.record({b}, kNow);
    EXPECT_EQ(json::decodeText<std::vector<CapacitySample>>(contents(standard.fileURL())), std::vector{b});
}

// A later reading of the same volume and day replaces the stored one if the total differs, the
// free bytes moved by at least 16,000,000 in either direction, or at least 3,600 s have passed.
// Otherwise it is dropped. Another volume or another day appends.
TEST_F(CapacityHistoryStoreTest, OneReadingPerVolumeAndDay) {
    const CapacitySample stored = reading(0, 100 * GB);  // 08:00, 400 GB free
    const CapacitySample beforeMidnight = reading(16 * 3600 - 1, 100 * GB);  // 23:59:59
    struct Case {
        const char* name;
        CapacitySample first;
        CapacitySample second;
        enum { dropped, replaced, appended } outcome;
    };
    // The two readings around midnight are 2 s apart with equal figures, so the new day alone
    // makes the second one count. The last three cases come 7,200 s on, late enough to replace the
    // stored reading if their figures were valid.
    const Case cases[] = {
        {"free bytes 15,999,999 apart, 10 minutes on", stored, sample(kStart + 600, "disk-A", 400 * GB - 15'999'999),
         Case::dropped},
        {"free bytes 16,000,000 apart", stored, sample(kStart + 600, "disk-A", 400 * GB - 16'000'000), Case::replaced},
        {"free bytes 16,000,000 more", stored, sample(kStart + 600, "disk-A", 400 * GB + 16'000'000), Case::replaced},
        {"the same figures 3,600 s on", stored, sample(kStart + 3600, "disk-A", 400 * GB), Case::replaced},
        {"the same figures 3,599 s on", stored, sample(kStart + 3599, "disk-A", 400 * GB), Case::dropped},
        {"another total a minute on", stored, sample(kStart + 60, "disk-A", 400 * GB, 500 * GB + 1), Case::replaced},
        {"earlier than the stored reading", stored, sample(kStart - 600, "disk-A", 300 * GB), Case::dropped},
        {"at the same moment", stored, sample(kStart, "disk-A", 300 * GB), Case::dropped},
        {"another volume", stored, sample(kStart + 600, "disk-B", 400 * GB), Case::appended},
        {"just after midnight", beforeMidnight, reading(16 * 3600 + 1, 100 * GB), Case::appended},
        {"no volume id", stored, sample(kStart + 7200, "", 300 * GB), Case::dropped},
        {"total 0", stored, sample(kStart + 7200, "disk-A", 0, 0), Case::dropped},
        {"more free than total", stored, sample(kStart + 7200, "disk-A", 500 * GB + 1), Case::dropped},
        {"negative free bytes", stored, sample(kStart + 7200, "disk-A", -1), Case::dropped},
    };
    // With kNow, the midnight readings about 16 hours after kStart would lie more than an hour
    // ahead and be discarded before any merging.
    const Date later = kStart + kDay;  // after every reading of the table
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so no reading is merged with one left by an earlier case.
        TempTree own;
        CapacityHistoryStore fresh(own.path("Dravik"), kRetention);
        const std::string path = own.path("Dravik/capacity-history-v1.json");
        ASSERT_EQ(fresh.record({c.first}, later), std::vector{c.first});
        const std::uint64_t inode = inodeOf(path);
        const std::string before = contents(path);
        const auto history = fresh.record({c.second}, later);
        switch (c.outcome) {
            case Case::dropped:
                EXPECT_EQ(history, std::vector{c.first});
                EXPECT_EQ(inodeOf(path), inode) << "the file is not touched";
                EXPECT_EQ(contents(path), before);
                break;
            case Case::replaced: EXPECT_EQ(history, std::vector{c.second}); break;
            case Case::appended: EXPECT_EQ(history, (std::vector{c.first, c.second})); break;
        }
        // What was returned must also be what reached the disk, in all three outcomes.
        EXPECT_EQ(fresh.load(later), history);
    }

    // A reading added by a call takes part in merging the ones after it;
    // an older day's reading is sorted into place.
    const CapacitySample soonAfter = sample(kStart + 600, "disk-A", 400 * GB - 1);
    const CapacitySample yesterday = reading(-kDay, 99 * GB);
    // soonAfter is 600 s and 1 byte away from stored, below both limits, so it is dropped although
    // stored was added by this same call.
    EXPECT_EQ(store.record({stored, soonAfter, yesterday}, kNow), (std::vector{yesterday, stored}));
}

// Both limits are inclusive: a reading exactly 7,776,000 s old or exactly 3,600 s ahead stays, and
// one second further on either side goes.
TEST_F(CapacityHistoryStoreTest, ReadingsOutsideTheRetentionOrAnHourAheadGo) {
    const CapacitySample tooOld = sample(kNow - 7'776'001, "disk-A", 1);
    const CapacitySample oldest = sample(kNow - 7'776'000, "disk-A", 2);
    const CapacitySample ahead = sample(kNow + 3600, "disk-B", 3);
    const CapacitySample tooFarAhead = sample(kNow + 3601, "disk-C", 4);
    writeHistory({tooOld, oldest, ahead, tooFarAhead});
    EXPECT_EQ(store.load(kNow), (std::vector{oldest, ahead}));

    const CapacitySample fresh = sample(kNow, "disk-D", 5);
    // fresh lands between the two kept readings by its time, and the write also purges the two
    // expired ones from the file.
    EXPECT_EQ(store.record({fresh}, kNow), (std::vector{oldest, fresh, ahead}));
    EXPECT_EQ(json::decodeText<std::vector<CapacitySample>>(contents(file)), (std::vector{oldest, fresh, ahead}));

    // Never less than a day.
    for (double asked : {3600.0, -1.0, std::nan("")}) {
        // NaN compares false with every number, so the one-day minimum has to hold for it as well
        // as for short and negative intervals.
        CapacityHistoryStore shortLived(folder, asked);
        EXPECT_EQ(shortLived.retentionInterval(), 86'400) << asked;
    }
    // The minimum is applied to the readings too: 3,600 s was asked for, yet one that is 86,400 s
    // old survives.
    writeHistory({sample(kNow - 86'401, "disk-A", 1), sample(kNow - 86'400, "disk-A", 2)});
    EXPECT_EQ(CapacityHistoryStore(folder, 3600).load(kNow), std::vector{sample(kNow - 86'400, "disk-A", 2)});
}

// The readings of disk-A lie on both sides of the one of disk-B, so clearing has to take out more
// than one neighbouring run.
TEST_F(CapacityHistoryStoreTest, ClearingAVolumeRewritesOrRemovesTheFile) {
    const CapacitySample a1 = reading(-kDay, 100 * GB);
    const CapacitySample b = sample(kStart - 10, "disk-B", 7);
    const CapacitySample a2 = reading(0, 101 * GB);
    store.record({a1, b, a2}, kNow);
    EXPECT_EQ(store.clear("disk-A", kNow), std::vector{b});
    const std::string onlyB = contents(file);
    EXPECT_EQ(onlyB, encodeCapacityHistory({b}));

    const std::uint64_t inode = inodeOf(file);
    EXPECT_EQ(store.clear("disk-C", kNow), std::vector{b});
    EXPECT_EQ(contents(file), onlyB);
    // The new file is completed beside the old one and renamed over it, so the two cannot share an
    // inode. Unlike a dropped reading in record(), clearing an unknown volume does write.
    EXPECT_NE(inodeOf(file), inode) << "rewritten unchanged";

    EXPECT_TRUE(store.clear("disk-B", kNow).empty());
    // When no reading is left, the file goes away instead of staying behind as an empty array.
    EXPECT_FALSE(pathExistsNoFollow(file));
    EXPECT_TRUE(store.clear("disk-B", kNow).empty());  // nothing to remove
    EXPECT_FALSE(pathExistsNoFollow(file));
}

TEST_F(CapacityHistoryStoreTest, UndecodableFilesReadEmptyAndAreSetAsideBeforeTheNextWrite) {
    const std::string good = encodeCapacityHistory({reading(0, 100 * GB)});
    // Has neither braces nor a "volumeID", so each case below can add its own wrong ending.
    const std::string element = R"("capturedAt":"2027-01-15T08:00:00Z","total":500,"available":400)";
    // One bad element makes the whole file undecodable: in the fifth case the first element is
    // complete, yet nothing of it is loaded.
    const std::string cases[] = {
        good.substr(0, good.size() / 2),                                   // truncated
        "{not json",
        R"({"available":400,"capturedAt":"2027-01-15T08:00:00Z","total":500,"volumeID":"a"})",  // not an array
        R"([{)" + element + R"(,"volumeID":7}])",                          // a wrong type
        R"([{)" + element + R"(,"volumeID":"a"},{)" + element + R"(}])",  // one element without "volumeID"
        R"([{"available":400,"capturedAt":"2027-01-15T08:00:00.5Z","total":500,"volumeID":"a"}])",  // a fraction
        R"([{"available":400,"capturedAt":"2027-01-15 08:00:00","total":500,"volumeID":"a"}])",  // another form
        R"([{"available":400.5,"capturedAt":"2027-01-15T08:00:00Z","total":500,"volumeID":"a"}])",
    };
    const CapacitySample fresh = sample(kNow, "disk-B", 9);
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        TempTree own;
        CapacityHistoryStore bad(own.path("Dravik"), kRetention);
        const std::string path = own.writeFile("Dravik/capacity-history-v1.json", text);
        // The number in the name is kNow in whole seconds, 1,800,000,000 + 3,600.
        const std::string aside = own.path("Dravik/capacity-history-v1.unreadable-1800003600.json");
        EXPECT_TRUE(bad.load(kNow).empty());
        EXPECT_TRUE(bad.record({}, kNow).empty());
        EXPECT_EQ(contents(path), text) << "reading and merging nothing leave it";
        EXPECT_EQ(bad.record({fresh}, kNow), std::vector{fresh});
        EXPECT_EQ(contents(aside), text) << "set aside unchanged";
        EXPECT_EQ(contents(path), encodeCapacityHistory({fresh}));

        own.writeFile("Dravik/capacity-history-v1.json", text);  // again: the next name is taken
        // clear() sets the file aside as record() does. The same kNow gives the same name, so "-2"
        // is added rather than overwriting the first copy.
        EXPECT_TRUE(bad.clear("disk-B", kNow).empty());
        EXPECT_EQ(contents(own.path("Dravik/capacity-history-v1.unreadable-1800003600-2.json")), text);
        EXPECT_FALSE(pathExistsNoFollow(path));
    }
}

TEST_F(CapacityHistoryStoreTest, OversizedFilesAndPlantedLinksAreSetAsideNotFollowed) {
    TempTree elsewhere;
    // The target holds a valid history, so a load that followed the link would return one reading
    // instead of none.
    const std::string target = elsewhere.writeFile("history.json", encodeCapacityHistory({reading(0, GB)}));
    tree.makeDir("support/Dravik");
    tree.symlink(target, "support/Dravik/capacity-history-v1.json");
    EXPECT_TRUE(store.load(kNow).empty());
    const CapacitySample fresh = sample(kNow, "disk-B", 9);
    EXPECT_EQ(store.record({fresh}, kNow), std::vector{fresh});
    EXPECT_EQ(statNoFollow(folder + "/capacity-history-v1.unreadable-1800003600.json")->type, FileType::symbolicLink);
    EXPECT_EQ(contents(target), encodeCapacityHistory({reading(0, GB)})) << "the link's target is untouched";

    removeFile(file);
    // 268,435,457 bytes, one more than 256 MiB. The file is sparse, so it takes up hardly any disk
    // space.
    tree.makeSparseFile("support/Dravik/capacity-history-v1.json", 256LL * 1024 * 1024 + 1);
    EXPECT_TRUE(store.load(kNow).empty());
    EXPECT_EQ(store.record({fresh}, kNow), std::vector{fresh});
    // The link already has the plain name, so this file gets "-2". Its full size shows that it was
    // moved whole.
    EXPECT_EQ(statNoFollow(folder + "/capacity-history-v1.unreadable-1800003600-2.json")->size,
              256LL * 1024 * 1024 + 1);
}

TEST_F(CapacityHistoryStoreTest, NothingIsWrittenOrRemovedWhenTheUnreadFileCannotBeSetAside) {
    const std::string text = "[{broken";
    tree.writeFile("support/Dravik/capacity-history-v1.json", text);
    const CapacitySample fresh = sample(kNow, "disk-B", 9);
    {
        // The fault lasts as long as this object, which is why the same record() call goes through
        // after the block.
        test::FaultFs faults;
        faults.fail(fault::Operation::rename, file, EACCES);
        EXPECT_EQ(store.record({fresh}, kNow), std::vector{fresh}) << "the merged list all the same";
        // Removing the file waits for the set-aside just as writing does; otherwise the unread
        // text would be lost here.
        EXPECT_TRUE(store.clear("disk-B", kNow).empty());
        EXPECT_EQ(contents(file), text);
    }
    EXPECT_EQ(store.record({fresh}, kNow), std::vector{fresh});
    EXPECT_EQ(contents(folder + "/capacity-history-v1.unreadable-1800003600.json"), text);
}

TEST_F(CapacityHistoryStoreTest, FailedWritesKeepTheOldFileWhole) {
    const CapacitySample first = reading(-kDay, 100 * GB);
    store.record({first}, kNow);
    const std::string before = contents(file);
    const CapacitySample second = reading(0, 101 * GB);
    // Before the temporary file is made, and after it is complete.
    for (fault::Operation operation : {fault::Operation::write, fault::Operation::rename}) {
        // A new object for each pass, so that one operation fails at a time.
        test::FaultFs faults;
        faults.fail(operation, file, ENOSPC);
        EXPECT_EQ(store.record({second}, kNow), (std::vector{first, second})) << "the merged list all the same";
    }
    {
        test::FaultFs faults;
        faults.fail(fault::Operation::remove, file, EACCES);
        // The caller gets the list without disk-A although the file could not be removed and still
        // holds its reading.
        EXPECT_TRUE(store.clear("disk-A", kNow).empty());
    }
    EXPECT_EQ(contents(file), before);

    // A folder that cannot be made.
    test::FaultFs faults;
    // The fault is on the parent of the store's folder, so creation stops at the first missing
    // level and leaves nothing behind.
    faults.fail(fault::Operation::create, tree.path("other"), EACCES);
    CapacityHistoryStore elsewhere(tree.path("other/Dravik"), kRetention);
    EXPECT_EQ(elsewhere.record({second}, kNow), std::vector{second});
    EXPECT_FALSE(pathExistsNoFollow(tree.path("other")));
}

// Each writer has its own volume and records one reading per day, so no two readings merge and all
// 4 x 15 = 60 must survive. Each call reads, changes and rewrites the same file, so two
// overlapping calls would show up as a lower count.
TEST_F(CapacityHistoryStoreTest, CallsFromManyThreadsNeverLoseReadingsAndReadersSeeWholeFiles) {
    constexpr int kWriters = 4;
    constexpr int kDays = 15;
    std::atomic<bool> done{false};
    std::atomic<int> halfFiles{0};
    std::thread reader([&] {
        while (!done) {
            // Reads the file directly rather than through load(), so a lock inside the store could
            // not hide a half-written file. Before the first write there is nothing to read, and
            // the loop goes on.
            auto text = readRegularFile(file, 1 << 20);
            if (!text) continue;
            try {
                json::decodeText<std::vector<CapacitySample>>(*text);
            } catch (const json::DecodeError&) {
                ++halfFiles;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int d = 0; d < kDays; ++d) {
                store.record({sample(kStart - d * kDay, "disk-" + std::to_string(w), d + 1)}, kNow);
                // Matches no reading but still rewrites the file, which gives one more chance to
                // overwrite another thread's work.
                store.clear("disk-none", kNow);
            }
        });
    }
    for (auto& t : writers) t.join();
    // Set after the writers have finished, so the reader keeps checking through all of their
    // writes.
    done = true;
    reader.join();
    EXPECT_EQ(store.load(kNow).size(), static_cast<std::size_t>(kWriters * kDays));
    EXPECT_EQ(halfFiles, 0);
}

TEST(CapacitySampleCoding, AllFourKeysAreRequiredAndOthersIgnored) {
    // 09:00 at +01:00 is 08:00 UTC, which is kStart. The second element decodes but has 3 bytes
    // free of 2, so it is dropped without an error.
    const auto decoded = decodeCapacityHistory(R"([
        {"available": 1, "capturedAt": "2027-01-15T09:00:00+01:00", "total": 2, "volumeID": "a", "note": [1]},
        {"available": 3, "capturedAt": "2027-01-15T08:00:00Z", "total": 2, "volumeID": "a"}
    ])");
    EXPECT_EQ(decoded, (std::vector{sample(kStart, "a", 1, 2)})) << "the unusable one dropped after decoding";
    for (const char* missing : {"available", "capturedAt", "total", "volumeID"}) {
        // Parsed anew on each pass, because erase() changes the element and just one key may be
        // missing at a time.
        Json element = json::parse(R"({"available":1,"capturedAt":"2027-01-15T08:00:00Z","total":2,"volumeID":"a"})");
        element.erase(missing);
        EXPECT_THROW(decodeCapacityHistory("[" + element.dump() + "]"), json::DecodeError) << missing;
    }
    EXPECT_TRUE(decodeCapacityHistory("[]").empty());
}

}  // namespace
}  // namespace dravik

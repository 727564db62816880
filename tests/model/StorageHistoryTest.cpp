// The storage history built alone: capacity readings and their clearing,
// the Story, Story maps and the checkpoints they become, and the receipts of
// other operations' Trash moves, over the real stores, map session and Trash.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "FakeIdleConditions.h"
#include "FaultFs.h"
#include "FixtureParts.h"
#include "platform/FileSystem.h"
#include "platform/TrashService.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureParts::kStartupID;
constexpr const char* kDataID = FixtureParts::kDataID;

// The id is built from the capture time, so two checkpoints made for the same instant share one
// id. The default figures, 500 GB in total with 100 GB free, match those of sample() below, so
// tests that care only about timing can leave them out.
StorageStoryCheckpoint checkpoint(StorageStorySource source, Date at, StorageSnapshot storage = {500'000'000'000,
                                                                                               100'000'000'000}) {
    StorageStoryCheckpoint c;
    c.id = "test:" + std::to_string(at.timeIntervalSince1970());
    c.capturedAt = at;
    c.volumeID = kStartupID;
    c.source = source;
    c.storage = storage;
    return c;
}

CapacitySample sample(Date at, std::int64_t available = 100'000'000'000) {
    return CapacitySample{at, kStartupID, 500'000'000'000, available};
}

// A saved map of the startup volume, shown before it is validated.
DiskMapInventorySnapshot cachedMap(Date capturedAt, std::optional<Date> startedAt) {
    DiskMapInventorySnapshot map;
    map.root.id = "/";
    map.root.name = "Computer";
    map.root.path = "/";
    map.volumeID = kStartupID;
    map.capturedAt = capturedAt;
    // Without a start time the map can't show when its walk began; the test of cached maps passes
    // one so that cleanups can be placed before or during the walk.
    map.scanStartedAt = startedAt;
    map.provenance = DiskMapSnapshotProvenance::cachedPreview;
    // Finished and complete, so that no refusal in these tests can be put down to a walk that was
    // cut short.
    map.isFinished = true;
    map.isComplete = true;
    return map;
}

// The Story as the store holds it, read by the model as at start-up.
void storeStory(FixtureParts& f, std::vector<StorageStoryCheckpoint> story) {
    // The store is filled before the model loads, because the load takes what is on disk at that
    // time. Settling then lets the load finish, so callers can read the Story as soon as this
    // returns.
    f.environment().storageStoryStore->replace(std::move(story));
    f.storage().loadStorageStory([](bool) {});
    f.settle();
}

// Readings as the capacity file holds them (several a day, as an older file
// may), read by the model as at start-up.
void storeReadings(FixtureParts& f, const std::vector<CapacitySample>& samples) {
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before the load below reads it. Giving it a name would leave the text
    // buffered until the function returns. The file is written directly, not through the store's
    // record(), and replaces any earlier readings.
    std::ofstream(f.storeFolder.root() + "/" + CapacityHistoryStore::kFileName) << encodeCapacityHistory(samples);
    f.storage().loadCapacityHistory([] {});
    f.settle();
}

// Reads the Story the model publishes, not the file, so a checkpoint that the store has lost but
// the model still holds is counted too.
std::vector<StorageStoryCheckpoint> maps(FixtureParts& f) {
    std::vector<StorageStoryCheckpoint> found;
    for (const StorageStoryCheckpoint& c : f.storage().storageStory().value())
        if (c.source == StorageStorySource::diskMap) found.push_back(c);
    return found;
}

TEST(CapacityHistory, OnlyTheLastRecordingOrClearPublishesAndTheClearAlwaysTells) {
    for (bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst ? "a recording during a clear" : "a clear during a recording");
        FixtureParts f;
        // A reading two days old is put in the folder through a separate store, so the model
        // starts with a history that did not begin with a clear.
        CapacityHistoryStore(f.storeFolder.root(), StorageHistory::kCapacityRetention)
            .record({sample(f.home.clock().now() - 2 * FixtureHome::kDay)}, f.home.clock().now());
        f.storage().loadCapacityHistory([] {});
        f.settle();
        EXPECT_FALSE(f.storage().capacityHistoryStartedOver());

        std::promise<void> gate;
        // Shared because the posted job captures it by copy; a plain std::future can only be
        // moved.
        std::shared_future<void> held = gate.get_future().share();
        // This job blocks the capacity queue until the promise is set. Both calls below are
        // therefore made before either one's file work can finish, which is the overlap under
        // test.
        f.environment().capacityQueue->post([held] { held.wait(); });
        if (clearFirst) {
            f.storage().clearCapacityHistory();
            f.storage().recordCapacityReadings(f.home.clock().now());
        } else {
            f.storage().recordCapacityReadings(f.home.clock().now());
            f.storage().clearCapacityHistory();
        }
        // Opened before settling, since the held job can't return until the promise has its value.
        gate.set_value();
        f.settle();

        // The old reading is gone in both orders. A recording made after the clear leaves today's
        // reading, one day; a clear made after the recording leaves none.
        EXPECT_EQ(f.storage().capacityHistoryDayCount(), clearFirst ? 1 : 0);
        EXPECT_TRUE(f.storage().capacityHistoryStartedOver()) << "what is counted now began after the clear";
        // The same notice is expected in both orders, even when the later recording is the one
        // whose result is published.
        EXPECT_EQ(f.navigation().notice().value(),
                  "Disk Runway readings for Computer were cleared. It starts learning again from today.");
    }
}

TEST(StorageStory, ReadingsCloseAfterTheNewestCheckpointAreLeftOutOfTheAnalysis) {
    FixtureParts f;
    const Date ten = f.home.clock().now() - 4 * 3'600;
    storeStory(f, {checkpoint(StorageStorySource::cleanupScan, ten)});
    // Measured from the checkpoint, these readings come 1,800, 3,600 and 3,660 seconds later. The
    // one at exactly an hour is still left out; the one a minute past it is kept, so two points
    // remain of the four.
    storeReadings(f, {sample(ten + 1'800), sample(ten + 3'600), sample(ten + 3'660)});

    const StorageStoryAnalysis analysis = f.storage().storageStoryAnalysis();
    ASSERT_EQ(analysis.checkpoints().size(), 2u);
    EXPECT_EQ(analysis.checkpoints()[0].capturedAt, ten);
    EXPECT_EQ(analysis.checkpoints()[1].capturedAt, ten + 3'660);
    EXPECT_EQ(analysis.checkpoints()[1].source, StorageStorySource::capacityReading);
}

// A saved map becomes a checkpoint only when nothing changed the disk during
// its walk, no map of the volume is near it, and a reading near it gives the
// figures.
TEST(StorageStory, ACachedMapIsRecordedOnlyWithTrustworthyTimingAndFigures) {
    // The two differ only in free space, 120 GB against 130 GB, so the recorded figures show
    // whether the sample or the scan checkpoint supplied them.
    const StorageSnapshot sampled{500'000'000'000, 120'000'000'000};
    const StorageSnapshot checked{500'000'000'000, 130'000'000'000};
    struct Case {
        const char* what;
        // A negative value puts the cleanup before the walk. The other optional numbers are
        // seconds before or after the map's capture; an empty one leaves that item out of the
        // case.
        std::optional<double> receiptAfterStart;  // a cleanup this long after the walk started
        std::optional<double> mapCheckpointBefore;
        std::optional<double> sampleBefore;
        std::optional<double> scanCheckpointAfter;
        // Empty when the map must not be recorded at all.
        std::optional<StorageSnapshot> recorded;
    };
    // The pairs mark the limits: an earlier map 899 seconds away blocks the new one and 900 does
    // not, and a reading 1,801 seconds away is too far to use. At an equal distance of 100
    // seconds, the sample wins over the checkpoint.
    const Case cases[] = {
        {"a cleanup during the walk", 100, std::nullopt, 10, std::nullopt, std::nullopt},
        {"a map checkpoint 899 s before", std::nullopt, 899, 10, std::nullopt, std::nullopt},
        {"a map checkpoint 900 s before", std::nullopt, 900, 10, std::nullopt, sampled},
        {"no reading within 1,800 s", std::nullopt, std::nullopt, 1'801, std::nullopt, std::nullopt},
        {"a sample and a checkpoint equally near", std::nullopt, std::nullopt, 100, 100, sampled},
        {"a cleanup before the walk", -100, std::nullopt, 10, std::nullopt, sampled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureParts f;
        const Date captured = f.home.clock().now() - 3'600;
        // The walk lasts 600 seconds. A cleanup at +100 falls inside it, 500 seconds before the
        // capture, while one at -100 was over before the walk began.
        const Date started = captured - 600;
        std::vector<StorageStoryCheckpoint> story;
        if (c.mapCheckpointBefore) story.push_back(checkpoint(StorageStorySource::diskMap, captured - *c.mapCheckpointBefore));
        if (c.scanCheckpointAfter)
            story.push_back(checkpoint(StorageStorySource::cleanupScan, captured + *c.scanCheckpointAfter, checked));
        storeStory(f, story);
        // Emptied behind the model since: the store holds only what it records next.
        f.environment().storageStoryStore->replace({});
        if (c.sampleBefore)
            storeReadings(f,
                          {CapacitySample{captured - *c.sampleBefore, kStartupID, sampled.total, sampled.available}});
        if (c.receiptAfterStart) {
            CleanupRecord r;
            r.id = Uuid::random();
            r.volumeID = kStartupID;
            r.movedItemCount = 1;
            r.completedAt = started + *c.receiptAfterStart;
            f.receipts().setHistory({r});
        }

        // The figures passed here have one byte free, which matches neither source. If the model
        // used them for a cached map in place of a nearby reading, the comparison of figures below
        // would fail.
        f.storage().recordStorageMap(cachedMap(captured, started), StorageSnapshot{500'000'000'000, 1});
        f.settle();
        const auto recorded = maps(f);
        if (!c.recorded) {
            // After a refusal the model still holds the Story it loaded, so the case with a map at
            // 899 seconds keeps that one and the others have none.
            EXPECT_EQ(recorded.size(), c.mapCheckpointBefore ? 1u : 0u);
            continue;
        }
        ASSERT_EQ(recorded.size(), 1u);  // the store holds only what it recorded
        EXPECT_EQ(recorded.front().capturedAt, captured);
        EXPECT_EQ(recorded.front().storage, *c.recorded);
    }
}

TEST(StorageStory, MapsOfAnotherVolumeOrRootAreIgnored) {
    FixtureParts f;
    const Date captured = f.home.clock().now();
    DiskMapInventorySnapshot other = cachedMap(captured, std::nullopt);
    other.provenance = DiskMapSnapshotProvenance::validated;
    // Copied before the volume is changed, so each map is wrong in one respect: the first has the
    // right root on another volume, the second the right volume under another root. Both are
    // marked validated, so neither is refused as a cached preview without a start time.
    DiskMapInventorySnapshot elsewhere = other;
    other.volumeID = kDataID;
    elsewhere.root.path = "/media/data";
    f.storage().recordStorageMap(other, StorageSnapshot{500'000'000'000, 100'000'000'000});
    f.storage().recordStorageMap(elsewhere, StorageSnapshot{500'000'000'000, 100'000'000'000});
    f.settle();
    EXPECT_TRUE(f.storage().storageStory()->empty());
    EXPECT_EQ(f.navigation().notice().value(), std::nullopt);
}

TEST(StorageStory, AStaleMapIsRefreshedAfterHalfAnHourOrAfterACleanup) {
    struct Case {
        const char* what;
        double age;
        bool receiptAfterMap;
        bool maps;
    };
    // A map exactly 1,800 seconds old is still fresh, and one second more makes it stale. In the
    // last case the map is only 10 seconds old, but a cleanup finished 9 seconds ago, after it was
    // made.
    const Case cases[] = {{"1,800 s old", 1'800, false, false},
                          {"1,801 s old", 1'801, false, true},
                          {"a cleanup one second after the map", 10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureParts f;
        const Date now = f.home.clock().now();
        const Date mapped = now - c.age;
        storeStory(f, {checkpoint(StorageStorySource::diskMap, mapped)});
        if (c.receiptAfterMap) {
            CleanupRecord r;
            r.id = Uuid::random();
            r.volumeID = kStartupID;
            r.completedAt = mapped + 1;
            f.receipts().setHistory({r});
        }
        f.storage().updateStorageStoryMapIfStale(now);
        // Checked before settling, which would let a started scan run to its end and hide that it
        // had begun.
        EXPECT_EQ(f.session().isScanning().value(), c.maps);
        f.settle();
    }
}

TEST(StorageStory, AnIdleMapNeedsAnEarlierMapAndThePersonsConsent) {
    struct Case {
        const char* what;
        bool mapped;
        bool allowed;
        bool starts;
    };
    const Case cases[] = {{"never mapped", false, true, false},
                          {"maps while idle turned off", true, false, false},
                          {"mapped seven hours ago", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the fixture so that it is destroyed after it: the fixture holds the
        // scheduler that was given these conditions.
        FakeIdleConditions idle(true);
        FixtureParts f;
        f.idleStoryMaps = std::make_shared<IdleStoryMapScheduler>(f.home.clock(), idle, f.executor);
        AppPreferences p;
        p.mapsStoryWhenIdle = c.allowed;
        f.storePreferences(p);
        if (c.mapped)
            storeStory(f, {checkpoint(StorageStorySource::diskMap, f.home.clock().now() - 7 * 3'600)});

        // The scheduler wakes after an hour, finds the computer idle and asks the model.
        f.storage().startIdleStoryMaps();
        f.storage().startIdleStoryMaps();
        EXPECT_TRUE(f.storage().idleStoryMaps().isStarted());
        // The clock moves only once the scheduler is asleep. Advanced earlier, the hour would pass
        // before the sleep began and the scheduler would still have its full wait ahead.
        f.home.clock().waitForSleepers(1);
        f.home.clock().advance(3'600);
        ASSERT_TRUE(idle.waitForChecks(1));
        // The idle check happens on another thread, and its request to the model may reach the
        // executor a little later. This waits up to about a second for it, then goes on even if
        // nothing came.
        for (int turn = 0; turn < 1000 && f.executor->pendingCount() == 0; ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Only the pending work is run, so a scan that starts here is still under way at the next
        // check.
        f.executor->runPending();
        EXPECT_EQ(f.session().isScanning().value(), c.starts);
        f.settle();
    }
}

TEST(ClearingTheStory, KeepsOtherVolumesAndTheCurrentScanAsTheNewStart) {
    for (bool scanned : {true, false}) {
        SCOPED_TRACE(scanned ? "a ready scan" : "never scanned");
        FixtureParts f;
        StorageStoryStore store(f.storeFolder.root(), FixtureParts::kStoryEntries,
                                FixtureParts::kStoryMapsKeepingFolders);
        // The id depends only on the arguments, not on the clock, so calling this again with the
        // same ones gives the id to look for in the expected list.
        auto point = [&](const char* volume, double secondsAgo) {
            StorageStoryCheckpoint c;
            c.id = std::string("reading:") + volume + ":" + std::to_string(secondsAgo);
            c.capturedAt = f.home.clock().now() - secondsAgo;
            c.volumeID = volume;
            c.storage = StorageSnapshot{500'000'000'000, 100'000'000'000};
            return c;
        };
        store.replace({point(kStartupID, 7'200), point(kDataID, 3'600)});
        f.storage().loadStorageStory([](bool) {});
        f.settle();
        ScanSnapshot scan = VolumeSession::emptyScan(FixtureParts::startupVolume());
        if (scanned) {
            scan.status = ScanStatus::ready;
            scan.completedAt = f.home.clock().now() - 60;
        }
        f.volume().session().snapshot.set(scan);  // the scan's results, as the scan lifecycle publishes them

        f.storage().clearStorageStory();
        f.settle();
        std::vector<std::string> left;
        for (const StorageStoryCheckpoint& c : f.storage().storageStory().value()) left.push_back(c.volumeID + " " + c.id);
        // Order counts in this comparison: the other volume's point from an hour ago comes first,
        // then the scan completed a minute ago. The startup volume's point from two hours ago must
        // be gone.
        std::vector<std::string> expected{std::string(kDataID) + " " + point(kDataID, 3'600).id};
        if (scanned) expected.push_back(std::string(kStartupID) + " " + StorageStoryCheckpoint::scanID(scan.id));
        EXPECT_EQ(left, expected);
        // A fresh read of the file must agree in number with the model, so the clear reached the
        // disk too.
        EXPECT_EQ(store.load().size(), expected.size());
        EXPECT_EQ(f.navigation().notice().value(),
                  scanned ? "Past Storage Story checkpoints for Computer were cleared. Its current scan remains as a "
                            "local baseline."
                          : "Storage Story for Computer was cleared. Other disks and cleanup receipts were not "
                            "changed.");
    }
}

// Moves a new file of the home to the real Trash, as another operation would.
TrashedItem trashed(FixtureParts& f, const std::string& name) {
    const std::string path = f.home.file("Documents/" + name, 3 * FixtureHome::kMiB, 10);
    const auto inTrash = TrashService::system().trashItem(path, std::nullopt);
    // EXPECT and not ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value. After a failure the item carries an empty Trash path.
    EXPECT_TRUE(inTrash);
    return TrashedItem{name, path, inTrash.value_or("")};
}

TEST(ReceiptsOfTrashMoves, NothingMeasurableMakesNoReceiptAndAFailedWriteKeepsTheReceiptInMemory) {
    FixtureParts f;
    TrashedItem gone = trashed(f, "gone.img");
    // Deleted from the Trash before it is recorded, so there is nothing left to measure.
    removeTree(gone.trashedPath);
    f.storage().recordTrashMoves({gone}, CleanupOrigin::containers);
    f.settle();
    EXPECT_TRUE(f.receipts().history()->empty());

    FaultFs faults;
    // The fault names only the receipts file, so the move to the Trash made inside the next call's
    // arguments still goes through, and only saving its receipt fails.
    faults.fail(fault::Operation::write, f.storeFolder.root() + "/cleanup-history.json", EIO);
    f.storage().recordTrashMoves({trashed(f, "kept.img")}, CleanupOrigin::containers);
    f.settle();
    EXPECT_EQ(f.receipts().history()->size(), 1u);
    EXPECT_EQ(f.navigation().errorMessage().value(),
              "The items are in Trash, but their receipt could not be saved: The operation couldn\u2019t be "
              "completed. Input/output error.");
}

}  // namespace
}  // namespace dravik::test

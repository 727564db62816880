// The model's storage history: capacity readings and their clearing, Story
// maps and the checkpoints they become, over the real stores and map session.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "FakeIdleConditions.h"
#include "FixtureModel.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureModel::kStartupID;

// The id is made from the time alone, so two checkpoints of one test need different times to stay
// distinct. The default figures are 500 GB in total with 100 GB available.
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
    map.scanStartedAt = startedAt;
    // A cached preview by default; a test that needs a validated map changes this field.
    map.provenance = DiskMapSnapshotProvenance::cachedPreview;
    map.isFinished = true;
    map.isComplete = true;
    return map;
}

// The Story as the store holds it, read by the model as at start-up.
void storeStory(FixtureModel& f, TessikModel& m, std::vector<StorageStoryCheckpoint> story) {
    // Goes through the store and then the model's own loading, so file and memory agree once this
    // returns. The `f.settle()` at the end is needed because the load finishes in a later task.
    f.dependencies.storageStoryStore->replace(std::move(story));
    m.storage().loadStorageStory([](bool) {});
    f.settle();
}

// Readings as the capacity file holds them (several a day, as an older file
// may), read by the model as at start-up.
void storeReadings(FixtureModel& f, TessikModel& m, const std::vector<CapacitySample>& samples) {
    // Writes the file directly instead of recording through the store, so that several readings of
    // one day can stay in it. The temporary stream closes at the end of the statement, so the
    // whole text is on disk before the load starts.
    std::ofstream(f.storeFolder.root() + "/" + CapacityHistoryStore::kFileName) << encodeCapacityHistory(samples);
    m.storage().loadCapacityHistory([] {});
    f.settle();
}

// Keeps the Story's order and returns copies, so the result stays valid when the model replaces
// its Story.
std::vector<StorageStoryCheckpoint> maps(const TessikModel& m) {
    std::vector<StorageStoryCheckpoint> found;
    for (const StorageStoryCheckpoint& c : m.storage().storageStory().value())
        if (c.source == StorageStorySource::diskMap) found.push_back(c);
    return found;
}

TEST(CapacityHistory, OnlyTheLastRecordingOrClearPublishesAndTheClearAlwaysTells) {
    for (bool clearFirst : {false, true}) {
        SCOPED_TRACE(clearFirst ? "a recording during a clear" : "a clear during a recording");
        FixtureModel f;
        CapacityHistoryStore(f.storeFolder.root(), StorageHistory::kCapacityRetention)
            .record({sample(f.home.clock().now() - 2 * FixtureHome::kDay)}, f.home.clock().now());
        TessikModel& m = f.make();
        m.storage().loadCapacityHistory([] {});
        f.settle();

        std::promise<void> gate;
        std::shared_future<void> held = gate.get_future().share();
        // Blocks the capacity queue until the promise is set, so both requests are made before the
        // work of either can run there. The order of the two calls then decides the outcome, not
        // thread timing.
        m.environment().capacityQueue->post([held] { held.wait(); });
        if (clearFirst) {
            m.storage().clearCapacityHistory();
            m.volume().refreshVolumes();  // records a reading
        } else {
            m.volume().refreshVolumes();
            m.storage().clearCapacityHistory();
        }
        gate.set_value();
        f.settle();

        // Two days would mean that the seeded reading survived the clear. Clearing first leaves
        // only today's new reading, 1 day; clearing last leaves 0.
        EXPECT_EQ(m.storage().capacityHistoryDayCount(), clearFirst ? 1 : 0);
        EXPECT_EQ(m.navigation().notice().value(),
                  "Disk Runway readings for Computer were cleared. It starts learning again from today.");
    }
}

TEST(StorageStory, ReadingsCloseAfterTheNewestCheckpointAreLeftOutOfTheAnalysis) {
    FixtureModel f;
    TessikModel& m = f.make();
    const Date ten = f.home.clock().now() - 4 * 3'600;
    storeStory(f, m, {checkpoint(StorageStorySource::cleanupScan, ten)});
    // The readings 1,800 s and 3,600 s after the checkpoint are left out and the one at 3,660 s
    // stays, so exactly an hour still counts as close. One checkpoint and one reading make the two
    // entries expected below.
    storeReadings(f, m, {sample(ten + 1'800), sample(ten + 3'600), sample(ten + 3'660)});

    const StorageStoryAnalysis analysis = m.storage().storageStoryAnalysis();
    ASSERT_EQ(analysis.checkpoints().size(), 2u);
    EXPECT_EQ(analysis.checkpoints()[0].capturedAt, ten);
    EXPECT_EQ(analysis.checkpoints()[1].capturedAt, ten + 3'660);
    EXPECT_EQ(analysis.checkpoints()[1].source, StorageStorySource::capacityReading);
}

// A saved map becomes a checkpoint only when nothing changed the disk during
// its walk, no map of the volume is near it, and a reading near it gives the
// figures.
TEST(StorageStory, ACachedMapIsRecordedOnlyWithTrustworthyTimingAndFigures) {
    // The two sources differ in available space, so the recorded figures show which of them was
    // used.
    const StorageSnapshot sampled{500'000'000'000, 120'000'000'000};
    const StorageSnapshot checked{500'000'000'000, 130'000'000'000};
    struct Case {
        const char* what;
        std::optional<double> receiptAfterStart;  // a cleanup this long after the walk started
        std::optional<double> mapCheckpointBefore;
        std::optional<double> sampleBefore;
        std::optional<double> scanCheckpointAfter;
        std::optional<StorageSnapshot> recorded;
    };
    // The rows sit on both sides of each limit. A map checkpoint 899 s away blocks the recording
    // and one 900 s away does not; a reading 1,801 s away is too far; at an equal distance of 100
    // s the sample wins over the checkpoint.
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
        FixtureModel f;
        TessikModel& m = f.make();
        const Date captured = f.home.clock().now() - 3'600;
        // The walk lasts 600 s, so a cleanup 100 s after its start falls inside it, while one at
        // -100 s was over before it began and does no harm.
        const Date started = captured - 600;
        std::vector<StorageStoryCheckpoint> story;
        if (c.mapCheckpointBefore) story.push_back(checkpoint(StorageStorySource::diskMap, captured - *c.mapCheckpointBefore));
        if (c.scanCheckpointAfter)
            story.push_back(checkpoint(StorageStorySource::cleanupScan, captured + *c.scanCheckpointAfter, checked));
        storeStory(f, m, story);
        // Emptied behind the model since: the store holds only what it records next.
        f.dependencies.storageStoryStore->replace({});
        if (c.sampleBefore)
            storeReadings(f, m,
                          {CapacitySample{captured - *c.sampleBefore, kStartupID, sampled.total, sampled.available}});
        if (c.receiptAfterStart) {
            CleanupRecord r;
            r.id = Uuid::random();
            r.volumeID = kStartupID;
            r.movedItemCount = 1;
            r.completedAt = started + *c.receiptAfterStart;
            m.receipts().setHistory({r});
        }

        // The figures passed in have 1 byte available, which no row expects, so a checkpoint that
        // took them instead of a reading near the map would fail the comparison.
        m.storage().recordStorageMap(cachedMap(captured, started), StorageSnapshot{500'000'000'000, 1});
        f.settle();
        const auto recorded = maps(m);
        if (!c.recorded) {
            // When nothing is recorded, the model still shows the map checkpoint it loaded
            // earlier, if the row had one; emptying the store did not touch its memory.
            EXPECT_EQ(recorded.size(), c.mapCheckpointBefore ? 1u : 0u);
            continue;
        }
        // In the 900 s row the earlier map is gone too: after a recording the Story follows the
        // store, which was emptied above.
        ASSERT_EQ(recorded.size(), 1u);  // the store holds only what it recorded
        EXPECT_EQ(recorded.front().capturedAt, captured);
        EXPECT_EQ(recorded.front().storage, *c.recorded);
    }
}

TEST(StorageStory, MapsOfAnotherVolumeOrRootAreIgnored) {
    FixtureModel f;
    TessikModel& m = f.make();
    const Date captured = f.home.clock().now();
    DiskMapInventorySnapshot other = cachedMap(captured, std::nullopt);
    other.provenance = DiskMapSnapshotProvenance::validated;
    // Copied before the volume id changes, so each map is wrong in one respect only: `other` names
    // another volume with the root "/", `elsewhere` names the startup volume with another root.
    DiskMapInventorySnapshot elsewhere = other;
    other.volumeID = FixtureModel::kDataID;
    elsewhere.root.path = "/media/data";
    m.storage().recordStorageMap(other, StorageSnapshot{500'000'000'000, 100'000'000'000});
    m.storage().recordStorageMap(elsewhere, StorageSnapshot{500'000'000'000, 100'000'000'000});
    f.settle();
    EXPECT_TRUE(m.storage().storageStory()->empty());
    // Such maps are passed over without a word, as they are no error of the person's.
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
}

TEST(StorageStory, AStaleMapIsRefreshedAfterHalfAnHourOrAfterACleanup) {
    struct Case {
        const char* what;
        double age;
        bool receiptAfterMap;
        bool maps;
    };
    // The age limit is exclusive: 1,800 s is still fresh, 1,801 s is not. The 10 s old map is well
    // within it and is refreshed only because a cleanup finished after it.
    const Case cases[] = {{"1,800 s old", 1'800, false, false},
                          {"1,801 s old", 1'801, false, true},
                          {"a cleanup one second after the map", 10, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModel f;
        TessikModel& m = f.make();
        const Date now = f.home.clock().now();
        const Date mapped = now - c.age;
        storeStory(f, m, {checkpoint(StorageStorySource::diskMap, mapped)});
        if (c.receiptAfterMap) {
            CleanupRecord r;
            r.id = Uuid::random();
            r.volumeID = kStartupID;
            r.completedAt = mapped + 1;
            m.receipts().setHistory({r});
        }
        m.storage().updateStorageStoryMapIfStale(now);
        // Read before settle(), while a refresh that was started is still under way; afterwards
        // the map would have finished and the flag would say nothing.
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
        // Declared before the fixture because the scheduler refers to it and must not outlive it.
        FakeIdleConditions idle(true);
        FixtureModel f;
        f.dependencies.idleStoryMaps = std::make_shared<IdleStoryMapScheduler>(f.home.clock(), idle, f.executor);
        AppPreferences p;
        p.mapsStoryWhenIdle = c.allowed;
        // Stored before make(), so that the model starts with the row's preference.
        f.storePreferences(p);
        TessikModel& m = f.make();
        if (c.mapped)
            storeStory(f, m, {checkpoint(StorageStorySource::diskMap, f.home.clock().now() - 7 * 3'600)});

        // The scheduler wakes after an hour, finds the computer idle and asks the model.
        m.storage().startIdleStoryMaps();
        // A second start must leave the scheduler started and the steps below unchanged.
        m.storage().startIdleStoryMaps();
        EXPECT_TRUE(m.storage().idleStoryMaps().isStarted());
        // The clock may move only once the scheduler sleeps on it. Advanced earlier, the hour
        // would pass before the sleep began and the scheduler would wait for another.
        f.home.clock().waitForSleepers(1);
        f.home.clock().advance(3'600);
        ASSERT_TRUE(idle.waitForChecks(1));
        // The idle check happens on the scheduler's side, and its question to the model may reach
        // the executor a little later. This allows about a second for it and then goes on, so a
        // missing task shows up in the check below and not as a hang.
        for (int turn = 0; turn < 1000 && f.executor->pendingCount() == 0; ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.executor->runPending();
        // Each of the first two rows lacks one condition, an earlier map or the person's consent,
        // and no map starts; the last row has both.
        EXPECT_EQ(f.session().isScanning().value(), c.starts);
        f.settle();
    }
}

}  // namespace
}  // namespace dravik::test

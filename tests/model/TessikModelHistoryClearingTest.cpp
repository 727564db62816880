// Forgetting the selected volume's receipts or Story checkpoints, with the
// real stores in a temporary folder.
#include <gtest/gtest.h>

#include <future>

#include "FaultFs.h"
#include "FixtureModel.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Exercises clearing one volume's cleanup receipts or Story checkpoints, checking that what the
// model shows and what the store file holds end up the same. The receipt tests share a fixture
// that seeds both sides with the same three records; the Story test seeds its store and loads it
// into the model. A clear only starts when called and finishes in the later settle, so the tests
// look at the busy state, hold back the write or inject a fault in between.
constexpr const char* kStartupID = FixtureModel::kStartupID;
constexpr const char* kDataID = FixtureModel::kDataID;

template <class T>
std::string encoded(const T& value) {
    return json::encodeCompact(Json(value));
}

// A larger daysAgo gives an older receipt: 1 day is 86,400 seconds, so completedAt becomes
// 1,799,913,600. A nullopt volumeID makes a receipt that names no volume.
CleanupRecord receipt(std::optional<std::string> volumeID, double daysAgo) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.completedAt = Date::since1970(1'800'000'000 - daysAgo * 86'400);
    r.volumeID = std::move(volumeID);
    return r;
}

std::vector<Uuid> ids(const std::vector<CleanupRecord>& receipts) {
    std::vector<Uuid> found;
    for (const CleanupRecord& r : receipts) found.push_back(r.id);
    return found;
}

// A model with a receipt of each volume and one without a volume, stored and shown.
struct Receipts {
    // The file and the preferences are written before make(), so the model starts with the chosen
    // volume selected. setHistory then shows the same records in the model.
    explicit Receipts(bool onData) {
        HistoryStore(f.storeFolder.root()).save(all);
        if (onData) {
            AppPreferences p;
            p.lastVolumeID = kDataID;
            f.storePreferences(p);
        }
        f.make().receipts().setHistory(all);
    }
    std::vector<CleanupRecord> stored() { return HistoryStore(f.storeFolder.root()).load(); }

    FixtureModel f;
    CleanupRecord startup = receipt(kStartupID, 1), data = receipt(kDataID, 2), unmarked = receipt(std::nullopt, 3);
    // Copies the three receipts newest first, so it must stay declared after them: members are
    // initialized in declaration order.
    std::vector<CleanupRecord> all{startup, data, unmarked};
};

TEST(ClearingReceipts, ForgetsTheSelectedVolumesReceiptsAndRefusesASecondClearWhileWriting) {
    for (bool onData : {false, true}) {
        SCOPED_TRACE(onData ? "data volume" : "startup volume");
        Receipts r(onData);
        TessikModel& m = r.f.model();
        // The selected receipt belongs to the startup volume in both passes. In the data pass it
        // survives the clear, yet the selection is still expected to be dropped.
        m.receipts().setSelectedHistoryID(r.all.front().id);
        m.receipts().clearCleanupHistory();
        // Read before settling, while the first clear is still under way; this busy state is what
        // turns the second call away with a notice.
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::preparing);
        m.receipts().clearCleanupHistory();
        EXPECT_EQ(m.navigation().notice().value(), "Wait for the current cleanup or maintenance operation before clearing receipts.");
        r.f.settle();

        // A receipt without a volume counts as the startup volume's: it goes when that volume is
        // cleared and stays when the data volume is.
        const std::vector<Uuid> kept = onData ? std::vector<Uuid>{r.startup.id, r.unmarked.id}
                                              : std::vector<Uuid>{r.data.id};
        EXPECT_EQ(ids(m.receipts().history().value()), kept);
        EXPECT_EQ(ids(r.stored()), kept);
        EXPECT_EQ(m.receipts().selectedHistoryID().value(), std::nullopt);
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
        EXPECT_EQ(m.navigation().notice().value(), "Cleanup receipts for " + std::string(onData ? "Data" : "Computer") +
                                          " were cleared. Other disks and items already in Trash were not changed.");
    }
}

TEST(ClearingReceipts, AReceiptSavedWhileTheFileIsWrittenIsKept) {
    Receipts r(false);
    TessikModel& m = r.f.model();
    std::promise<void> gate;
    std::shared_future<void> held = gate.get_future().share();
    // Blocks the store's write queue until the gate opens. The shared future is copied into the
    // task, so the task can itself be copied.
    m.environment().storeWrites->post([held] { held.wait(); });
    m.receipts().clearCleanupHistory();
    r.f.executor->runPending();  // the clearing's write now waits behind the held one

    // Carries the volume being cleared, yet must survive, because it was not there when the clear
    // began.
    CleanupRecord arrived = receipt(kStartupID, 0);
    std::vector<CleanupRecord> withArrived{arrived};
    withArrived.insert(withArrived.end(), m.receipts().history()->begin(), m.receipts().history()->end());
    m.receipts().setHistory(withArrived);
    // Must come before settling, as the clearing's write cannot run until the held task returns.
    gate.set_value();
    r.f.settle();

    EXPECT_EQ(ids(m.receipts().history().value()), (std::vector<Uuid>{arrived.id, r.data.id}));
    EXPECT_EQ(ids(r.stored()), (std::vector<Uuid>{arrived.id, r.data.id}));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST(ClearingReceipts, AFailedWriteChangesNothingAndSaysWhy) {
    Receipts r(false);
    TessikModel& m = r.f.model();
    // Set up after the fixture has saved its receipts, so the fault hits only the clearing's
    // write.
    FaultFs faults;
    faults.fail(fault::Operation::write, r.f.storeFolder.root() + "/cleanup-history.json", EIO);
    m.receipts().clearCleanupHistory();
    r.f.settle();
    EXPECT_EQ(m.navigation().errorMessage().value(), "The operation couldn\u2019t be completed. Input/output error.");
    EXPECT_EQ(encoded(m.receipts().history().value()), encoded(r.all));
    EXPECT_EQ(encoded(r.stored()), encoded(r.all));
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST(ClearingTheStory, KeepsOtherVolumesAndTheCurrentScanAsTheNewStart) {
    for (bool scanned : {true, false}) {
        SCOPED_TRACE(scanned ? "a ready scan" : "never scanned");
        FixtureModel f;
        TessikModel& m = f.make();
        StorageStoryStore store(f.storeFolder.root(), FixtureModel::kStoryEntries,
                                FixtureModel::kStoryMapsKeepingFolders);
        auto point = [&](const char* volume, double secondsAgo) {
            StorageStoryCheckpoint c;
            // Built from the arguments alone, so calling point again for the expected list yields
            // the same id.
            c.id = std::string("reading:") + volume + ":" + std::to_string(secondsAgo);
            c.capturedAt = f.home.clock().now() - secondsAgo;
            c.volumeID = volume;
            c.storage = StorageSnapshot{500'000'000'000, 100'000'000'000};
            return c;
        };
        store.replace({point(kStartupID, 7'200), point(kDataID, 3'600)});
        m.storage().loadStorageStory([](bool) {});
        f.settle();
        ScanSnapshot scan = VolumeSession::emptyScan(FixtureModel::startupVolume());
        if (scanned) {
            scan.status = ScanStatus::ready;
            scan.completedAt = f.home.clock().now() - 60;
        }
        m.scan().publishResults(scan);

        m.storage().clearStorageStory();
        f.settle();
        std::vector<std::string> left;
        for (const StorageStoryCheckpoint& c : m.storage().storageStory().value()) left.push_back(c.volumeID + " " + c.id);
        std::vector<std::string> expected{std::string(kDataID) + " " + point(kDataID, 3'600).id};
        // The scan's checkpoint comes last: it finished 60 seconds ago, the data volume's reading
        // was taken 3,600 seconds ago.
        if (scanned) expected.push_back(std::string(kStartupID) + " " + StorageStoryCheckpoint::scanID(scan.id));
        EXPECT_EQ(left, expected);
        EXPECT_EQ(store.load().size(), expected.size());
        EXPECT_EQ(m.navigation().notice().value(),
                  scanned ? "Past Storage Story checkpoints for Computer were cleared. Its current scan remains as a "
                            "local baseline."
                          : "Storage Story for Computer was cleared. Other disks and cleanup receipts were not "
                            "changed.");
    }
}

}  // namespace
}  // namespace dravik::test

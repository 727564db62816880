// The receipts rules, and receipts for items other operations put in the
// Trash, over the real Trash of a fixture home.
#include <gtest/gtest.h>

#include "FaultFs.h"
#include "FixtureModel.h"
#include "core/FileInspection.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Receipts have no equality; their stored form is what must match.
template <class T>
std::string encoded(const T& value) {
    return json::encodeCompact(Json(value));
}

RecoveryItem row(const std::string& path, std::optional<std::uint64_t> fileID) {
    RecoveryItem r;
    r.id = Uuid::random();
    r.displayName = path.substr(path.find_last_of('/') + 1);
    r.originalPath = path;
    r.recoveryPath = "/trash/" + r.displayName;
    r.size = 10;
    if (fileID) r.fileSystemIdentity = FileSystemIdentity{1, *fileID};
    return r;
}

CleanupRecord receipt(std::optional<std::string> volumeID, std::vector<RecoveryItem> rows,
                      RecoveryState state = RecoveryState::available) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.planID = Uuid::random();
    r.volumeID = std::move(volumeID);
    r.recoveryItems = std::move(rows);
    r.recoveryState = state;
    return r;
}

TEST(ReceiptRules, RowsMovedAgainAreRetiredOnlyFromOlderReceiptsOfTheSameVolume) {
    const RecoveryItem a = row("/h/a", 1), b = row("/h/b", 2);
    CleanupRecord twoRows = receipt("v", {a, b});
    twoRows.recoveryFailures.push_back(CleanupFailure{a.id, "a", "an older reason"});
    const CleanupRecord oneRow = receipt("v", {row("/h/b", 2)});
    const CleanupRecord otherVolume = receipt("w", {row("/h/a", 1)});
    const CleanupRecord restored = receipt("v", {row("/h/a", 1)}, RecoveryState::restored);
    const CleanupRecord noVolume = receipt(std::nullopt, {row("/h/a", 1)});

    const CleanupRecord again = receipt("v", {row("/h/a", 1), row("/h/b", 2)});
    const auto out = Receipts::retiringItemsMovedAgain(again, {again, twoRows, oneRow, otherVolume, restored, noVolume});
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(encoded(out[0]), encoded(again));
    EXPECT_TRUE(out[1].recoveryItems.empty());
    ASSERT_EQ(out[1].recoveryFailures.size(), 2u);  // the older failure of a is replaced
    EXPECT_EQ(out[1].recoveryFailures[0],
              (CleanupFailure{a.id, "a", "A later cleanup moved this to Trash again. Restore it from that receipt."}));
    EXPECT_EQ(out[1].recoveryFailures[1].id, b.id);
    EXPECT_EQ(out[1].recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(out[2].recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(encoded(out[3]), encoded(otherVolume));
    EXPECT_TRUE(out[4].recoveryItems.empty());
    EXPECT_EQ(out[4].recoveryState, RecoveryState::restored);
    EXPECT_EQ(encoded(out[5]), encoded(noVolume));

    // One of two rows retired: partial. A new receipt without identities retires nothing.
    const auto partly = Receipts::retiringItemsMovedAgain(receipt("v", {row("/x", 2)}), {receipt("v", {a, b})});
    EXPECT_EQ(partly[0].recoveryState, RecoveryState::partial);
    EXPECT_EQ(partly[0].recoveryItems, std::vector<RecoveryItem>{a});
    const std::vector<CleanupRecord> list{twoRows};
    EXPECT_EQ(encoded(Receipts::retiringItemsMovedAgain(receipt("v", {row("/h/a", std::nullopt)}), list)),
              encoded(list));
}

TEST(ReceiptRules, AReceiptRemovesItsMovedPathsWhatLiesInsideThemAndWhatTheyMergedInto) {
    std::vector<ScanCandidate> candidates;
    for (const char* path : {"/h/x", "/h/x/inner", "/h/xy", "/h/y", "/h/target", "/h/targets"}) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = path;
        candidates.push_back(c);
    }
    RecoveryItem merged = row("/h/old-copies", 5);
    merged.mergesInto = "/h/target";
    const CleanupRecord r = receipt("v", {row("/h/x", 1), merged});
    std::vector<std::string> left;
    for (const ScanCandidate& c : Receipts::candidates(candidates, r)) left.push_back(c.path);
    EXPECT_EQ(left, (std::vector<std::string>{"/h/xy", "/h/y", "/h/targets"}));

    const std::set<Uuid> selected{candidates[1].id, candidates[2].id, candidates[3].id};
    EXPECT_EQ(Receipts::selection(selected, r, candidates, true), (std::set<Uuid>{candidates[2].id, candidates[3].id}));
    EXPECT_TRUE(Receipts::selection(selected, r, candidates, false).empty());
}

class TrashMoves : public ::testing::Test {
protected:
    // Moves a new file of the home to the real Trash, as another operation would.
    TrashedItem trashed(const std::string& name) {
        const std::string path = f.home.file("Documents/" + name, 3 * FixtureHome::kMiB, 10);
        const auto inTrash = TrashService::system().trashItem(path, std::nullopt);
        EXPECT_TRUE(inTrash);
        return TrashedItem{name, path, inTrash.value_or("")};
    }
    FixtureModel f;
};

TEST_F(TrashMoves, MovedItemsBecomeAReceiptOfTheirVolumeAndLeaveTheResults) {
    TessikModel& m = f.make();
    f.settle();
    const TrashedItem one = trashed("one.img");
    const TrashedItem two = trashed("two.img");
    TrashedItem gone = trashed("gone.img");
    removeTree(gone.trashedPath);  // cannot be measured in the Trash: no row

    ScanSnapshot scan = VolumeSession::emptyScan(m.volume().selectedVolume().value());
    for (const std::string& path : {one.originalPath, f.home.path("Documents/kept.img")}) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = path;
        scan.candidates.push_back(c);
    }
    m.scan().publishResults(scan);
    m.volume().session().selectedCandidateIDs.set({scan.candidates[0].id, scan.candidates[1].id});

    f.containers->callbacks.onTrashed({one, gone, two});
    f.settle();
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord& r = m.receipts().history()->front();
    EXPECT_EQ(r.origin, CleanupOrigin::containers);
    EXPECT_EQ(r.categories, std::vector<ScanCategory>{ScanCategory::largeFiles});
    EXPECT_EQ(r.volumeID, FixtureModel::kStartupID);
    EXPECT_EQ(r.volumeRootPath, std::nullopt);
    EXPECT_EQ(r.recoveryState, RecoveryState::available);
    EXPECT_EQ(r.completedAt, f.home.clock().now());
    ASSERT_EQ(r.recoveryItems.size(), 2u);
    EXPECT_EQ(r.movedLocationCount, 2);
    const RecoveryItem& first = r.recoveryItems[0];
    EXPECT_EQ(first.originalPath, one.originalPath);
    EXPECT_EQ(first.recoveryPath, one.trashedPath);
    EXPECT_GE(first.size, 3 * FixtureHome::kMiB);
    EXPECT_EQ(r.movedBytes, first.size + r.recoveryItems[1].size);
    EXPECT_EQ(r.movedItemCount, 2);
    EXPECT_EQ(first.fileSystemIdentity, FileInspection::quickStamp(one.trashedPath).identity);
    EXPECT_EQ(first.trashArrivalTime, trashArrivalTime(one.trashedPath));
    EXPECT_TRUE(first.trashArrivalTime);

    EXPECT_EQ(encoded(HistoryStore(f.storeFolder.root()).load()), encoded(m.receipts().history().value()));
    ASSERT_EQ(m.scan().snapshot()->candidates.size(), 1u);
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), std::set<Uuid>{scan.candidates[1].id});
    EXPECT_TRUE(f.session().recordedMoves().empty());  // the container model reports its own map moves
}

TEST_F(TrashMoves, NothingMeasurableMakesNoReceiptAndAFailedWriteKeepsTheReceiptInMemory) {
    TessikModel& m = f.make();
    f.settle();
    TrashedItem gone = trashed("gone.img");
    removeTree(gone.trashedPath);
    m.storage().recordTrashMoves({gone}, CleanupOrigin::containers);
    f.settle();
    EXPECT_TRUE(m.receipts().history()->empty());

    FaultFs faults;
    faults.fail(fault::Operation::write, f.storeFolder.root() + "/cleanup-history.json", EIO);
    m.storage().recordTrashMoves({trashed("kept.img")}, CleanupOrigin::containers);
    f.settle();
    EXPECT_EQ(m.receipts().history()->size(), 1u);
    EXPECT_EQ(m.navigation().errorMessage().value(),
              "The items are in Trash, but their receipt could not be saved: The operation couldn\u2019t be "
              "completed. Input/output error.");
}

}  // namespace
}  // namespace dravik::test

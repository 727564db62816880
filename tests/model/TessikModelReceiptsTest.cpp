// Receipts for items the container model put in the Trash, as the model
// wires its report to the storage history, over the real Trash of a fixture
// home.
#include <gtest/gtest.h>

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
    m.selectedCandidates().replace({scan.candidates[0].id, scan.candidates[1].id});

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

}  // namespace
}  // namespace dravik::test

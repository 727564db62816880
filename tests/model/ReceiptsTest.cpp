// The receipts built alone: the rules over receipts, and forgetting the
// selected volume's receipts, with the real receipts file in a temporary
// folder.
#include <gtest/gtest.h>

#include <future>

#include "FaultFs.h"
#include "FixtureParts.h"
#include "core/json/JsonCoding.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureParts::kStartupID;
constexpr const char* kDataID = FixtureParts::kDataID;

// Receipts have no equality; their stored form is what must match.
template <class T>
std::string encoded(const T& value) {
    // Comparing JSON text covers whole receipts at once, nested rows included, but a field that
    // the coding leaves out would go unnoticed here.
    return json::encodeCompact(Json(value));
}

// The order of the receipts is kept, so comparing the result with a list of ids checks the order
// of the history as well as its members.
std::vector<Uuid> ids(const std::vector<CleanupRecord>& receipts) {
    std::vector<Uuid> found;
    for (const CleanupRecord& r : receipts) found.push_back(r.id);
    return found;
}

// Makes a moved item from its path: "/h/a" gives the name "a" and the Trash path "/trash/a". The
// id is random, so two rows for the same path share the file identity but not the id. Without a
// fileID the row carries no identity at all.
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

// The new receipt moves files 1 and 2 of volume "v" again. Receipts of "v" lose the rows with
// those identities, while the receipts of "w" and of no volume come back unchanged. The new
// receipt is itself first in the list and must not retire its own rows.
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
    // A receipt that loses its last row stays in the list, so the positions below match the input
    // order.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(encoded(out[0]), encoded(again));
    EXPECT_TRUE(out[1].recoveryItems.empty());
    ASSERT_EQ(out[1].recoveryFailures.size(), 2u);  // the older failure of a is replaced
    EXPECT_EQ(out[1].recoveryFailures[0],
              (CleanupFailure{a.id, "a", "A later cleanup moved this to Trash again. Restore it from that receipt."}));
    // Row b had no failure before, so one is added under its old id, next to the replaced failure
    // of a. With no row left to restore, the state becomes unavailable.
    EXPECT_EQ(out[1].recoveryFailures[1].id, b.id);
    EXPECT_EQ(out[1].recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(out[2].recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(encoded(out[3]), encoded(otherVolume));
    // A restored receipt also loses the row, yet keeps its state: it must not turn from restored
    // to unavailable.
    EXPECT_TRUE(out[4].recoveryItems.empty());
    EXPECT_EQ(out[4].recoveryState, RecoveryState::restored);
    EXPECT_EQ(encoded(out[5]), encoded(noVolume));

    // One of two rows retired: partial. A new receipt without identities retires nothing.
    const auto partly = Receipts::retiringItemsMovedAgain(receipt("v", {row("/x", 2)}), {receipt("v", {a, b})});
    // The new row is "/x" with file 2, which retires "/h/b" with file 2. The match is by file
    // identity, so a different path does not prevent it, and a with file 1 stays.
    EXPECT_EQ(partly[0].recoveryState, RecoveryState::partial);
    EXPECT_EQ(partly[0].recoveryItems, std::vector<RecoveryItem>{a});
    const std::vector<CleanupRecord> list{twoRows};
    // The path "/h/a" is the same as in the list, but without an identity there is nothing to
    // match, so even the older failure reason stays as it was.
    EXPECT_EQ(encoded(Receipts::retiringItemsMovedAgain(receipt("v", {row("/h/a", std::nullopt)}), list)),
              encoded(list));
}

// Paths match at folder borders: "/h/x" takes "/h/x/inner" with it but not "/h/xy", which merely
// starts with the same letters.
TEST(ReceiptRules, AReceiptRemovesItsMovedPathsWhatLiesInsideThemAndWhatTheyMergedInto) {
    std::vector<ScanCandidate> candidates;
    for (const char* path : {"/h/x", "/h/x/inner", "/h/xy", "/h/y", "/h/target", "/h/targets"}) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.path = path;
        candidates.push_back(c);
    }
    // This row was moved from a path that is no candidate. Its merge target removes "/h/target"
    // from the list, and "/h/targets" stays.
    RecoveryItem merged = row("/h/old-copies", 5);
    merged.mergesInto = "/h/target";
    const CleanupRecord r = receipt("v", {row("/h/x", 1), merged});
    std::vector<std::string> left;
    for (const ScanCandidate& c : Receipts::candidates(candidates, r)) left.push_back(c.path);
    EXPECT_EQ(left, (std::vector<std::string>{"/h/xy", "/h/y", "/h/targets"}));

    // The selection holds "/h/x/inner", "/h/xy" and "/h/y". With the last argument true just the
    // moved inner path leaves it; with false nothing stays selected.
    const std::set<Uuid> selected{candidates[1].id, candidates[2].id, candidates[3].id};
    EXPECT_EQ(Receipts::selection(selected, r, candidates, true), (std::set<Uuid>{candidates[2].id, candidates[3].id}));
    EXPECT_TRUE(Receipts::selection(selected, r, candidates, false).empty());
}

// Counts back from a fixed moment, so one day ago is 1,799,913,600 seconds since 1970 and a larger
// daysAgo is an older receipt. The receipt has no rows.
CleanupRecord datedReceipt(std::optional<std::string> volumeID, double daysAgo) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.completedAt = Date::since1970(1'800'000'000 - daysAgo * 86'400);
    r.volumeID = std::move(volumeID);
    return r;
}

// The receipts with a receipt of each volume and one without a volume, stored and shown.
struct VolumeReceipts {
    // The members below are initialised before this body runs, so the receipts already exist here.
    // The file and the preferences are written before the receipts part is first asked for.
    explicit VolumeReceipts(bool onData) {
        HistoryStore(f.storeFolder.root()).save(all);
        if (onData) {
            AppPreferences p;
            p.lastVolumeID = kDataID;
            f.storePreferences(p);
        }
        f.receipts().setHistory(all);
    }
    // Reads the file through a new store, so a test sees what reached the disk and not what the
    // model holds in memory.
    std::vector<CleanupRecord> stored() { return HistoryStore(f.storeFolder.root()).load(); }

    FixtureParts f;
    CleanupRecord startup = datedReceipt(kStartupID, 1), data = datedReceipt(kDataID, 2),
                  unmarked = datedReceipt(std::nullopt, 3);
    // Copies the three receipts, so it must stay declared after them: members are initialised in
    // the order of their declaration.
    std::vector<CleanupRecord> all{startup, data, unmarked};
};

TEST(ClearingReceipts, ForgetsTheSelectedVolumesReceiptsAndRefusesASecondClearWhileWriting) {
    for (bool onData : {false, true}) {
        SCOPED_TRACE(onData ? "data volume" : "startup volume");
        VolumeReceipts r(onData);
        // The startup receipt is selected in both rounds. In the data volume round it survives the
        // clearing, and the selection is still expected to be dropped.
        r.f.receipts().setSelectedHistoryID(r.all.front().id);
        r.f.receipts().clearCleanupHistory();
        // The call returns while the write is outstanding. The activity set meanwhile is what
        // makes the second call end in a notice.
        EXPECT_EQ(r.f.activity().cleanupActivity().value(), CleanupActivity::preparing);
        r.f.receipts().clearCleanupHistory();
        EXPECT_EQ(r.f.navigation().notice().value(),
                  "Wait for the current cleanup or maintenance operation before clearing receipts.");
        r.f.settle();

        // A receipt without a volume counts as the startup volume's: it is cleared along with that
        // one and kept when the data volume is cleared.
        const std::vector<Uuid> kept = onData ? std::vector<Uuid>{r.startup.id, r.unmarked.id}
                                              : std::vector<Uuid>{r.data.id};
        EXPECT_EQ(ids(r.f.receipts().history().value()), kept);
        EXPECT_EQ(ids(r.stored()), kept);
        EXPECT_EQ(r.f.receipts().selectedHistoryID().value(), std::nullopt);
        EXPECT_EQ(r.f.activity().cleanupActivity().value(), CleanupActivity::idle);
        EXPECT_EQ(r.f.navigation().notice().value(),
                  "Cleanup receipts for " + std::string(onData ? "Data" : "Computer") +
                      " were cleared. Other disks and items already in Trash were not changed.");
    }
}

TEST(ClearingReceipts, AReceiptSavedWhileTheFileIsWrittenIsKept) {
    VolumeReceipts r(false);
    // Until the promise is fulfilled, the task posted below blocks the store's write queue, which
    // gives the test time to add a receipt in the middle of a clearing.
    std::promise<void> gate;
    std::shared_future<void> held = gate.get_future().share();
    r.f.environment().storeWrites->post([held] { held.wait(); });
    r.f.receipts().clearCleanupHistory();
    r.f.executor->runPending();  // the clearing's write now waits behind the held one

    // This receipt belongs to the volume being cleared. It must survive because it came after the
    // clearing began, so removing by volume at the end would lose it.
    CleanupRecord arrived = datedReceipt(kStartupID, 0);
    std::vector<CleanupRecord> withArrived{arrived};
    withArrived.insert(withArrived.end(), r.f.receipts().history()->begin(), r.f.receipts().history()->end());
    r.f.receipts().setHistory(withArrived);
    // The gate has to open before settling, because the clearing's write cannot run while the held
    // task waits.
    gate.set_value();
    r.f.settle();

    EXPECT_EQ(ids(r.f.receipts().history().value()), (std::vector<Uuid>{arrived.id, r.data.id}));
    EXPECT_EQ(ids(r.stored()), (std::vector<Uuid>{arrived.id, r.data.id}));
    EXPECT_EQ(r.f.activity().cleanupActivity().value(), CleanupActivity::idle);
}

TEST(ClearingReceipts, AFailedWriteChangesNothingAndSaysWhy) {
    VolumeReceipts r(false);
    // Installed after the fixture has saved its receipts, so the fault meets the clearing's write
    // and not the setup's write to the same file.
    FaultFs faults;
    faults.fail(fault::Operation::write, r.f.storeFolder.root() + "/cleanup-history.json", EIO);
    r.f.receipts().clearCleanupHistory();
    r.f.settle();
    EXPECT_EQ(r.f.navigation().errorMessage().value(), "The operation couldn\u2019t be completed. Input/output error.");
    EXPECT_EQ(encoded(r.f.receipts().history().value()), encoded(r.all));
    EXPECT_EQ(encoded(r.stored()), encoded(r.all));
    // The failure must also end the activity, or a later attempt to clear would be refused as
    // still busy.
    EXPECT_EQ(r.f.activity().cleanupActivity().value(), CleanupActivity::idle);
}

}  // namespace
}  // namespace dravik::test

// The journal of a cleanup cut off while it moved one item, settled at the
// next start: the item joins the receipt exactly when it is in the Trash
// under its recorded name, with a record naming where it came from; a Trash
// record of ours left without its item goes, anyone else's stays.
#include <gtest/gtest.h>

#include <csignal>

#include "ChildProcess.h"
#include "ExecutorFixtures.h"
#include "TempTree.h"
#include "cleanup/CleanupJournalRecovery.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/CleanupMessages.h"
#include "core/FileInspection.h"
#include "core/json/JsonCoding.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Every placeholder row in these tests starts with the first reason. A settled row is expected to
// change to the second only when the item is neither at its original path nor in the Trash.
constexpr const char* kNotReached = CleanupMessages::kMoveNotReached;
constexpr const char* kGone = CleanupMessages::kMoveCutOffItemGone;

// Builds a Trash record around the path exactly as given, with no percent-encoding, so a case can
// pass an absolute path, a path relative to the volume's root, or one that is deliberately
// malformed. The deletion date is fixed, and the receipt checks ask only that an arrival time is
// present, not which one.
std::string settleRecordText(const std::string& path) { return "[Trash Info]\nPath=" + path + "\nDeletionDate=2026-12-15T11:20:35\n"; }

// One state of the disk as the next start could find it, with the outcome expected from settling
// the same journal against it. The journal is identical in form for every case, so differences in
// outcome come from what `layOut` did.
struct SettleCase {
    const char* name;
    // Lays out the Trash (and moves or removes the item) in `trash` for
    // the item at `item`; the volume Trash records paths below `root`.
    std::function<void(test::TempTree&, const std::string& item)> layOut;
    bool inReceipt;
    // Null in the cases that reach the receipt, where it is never read because the placeholder row
    // must have disappeared.
    const char* reason;  // of the placeholder row when not in the receipt
    bool recordStays;    // "trash/info/cache.trashinfo" is there afterwards
};

// Each case builds a journal with one pending move, changes the disk through `layOut`, settles the
// journal and compares the receipt and the Trash record with the row of the table.
TEST(CleanupCutOffSettle, TheItemJoinsTheReceiptExactlyWhenItIsInTheTrashUnderItsRecordedName) {
    const std::vector<SettleCase> cases = {
        {"moved with its record",
         [](test::TempTree& t, const std::string& item) {
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText(item));
             renameExclusive(item, t.path("vol/trash/files/cache"));
         },
         true, nullptr, true},
        {"record claimed, item still in place",
         [](test::TempTree& t, const std::string& item) {
             // The record names our item but nothing lies under `files/cache`, so it is a leftover
             // of our own unfinished move and has to go, while the item itself stays listed as not
             // reached.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText(item));
         },
         false, kNotReached, false},
        {"record claimed but empty, item still in place",
         [](test::TempTree& t, const std::string&) { t.writeFile("vol/trash/info/cache.trashinfo", ""); }, false,
         kNotReached, false},
        {"a record of another original path under the recorded name",
         [](test::TempTree& t, const std::string&) {
             // The record has no item beside it, just as in the cases above, but it names a
             // different original path. Ownership is decided by that path, so the record must
             // survive.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText("/elsewhere/cache"));
         },
         false, kNotReached, true},
        {"another program's item under the recorded name",
         [](test::TempTree& t, const std::string&) {
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText("/elsewhere/cache"));
             t.writeFile("vol/trash/files/cache", "not ours");
         },
         false, kNotReached, true},
        {"our path recorded, but another item under the name",
         [](test::TempTree& t, const std::string& item) {
             // A matching path is not enough to claim the item: what lies under the name is a
             // newly written file, while the journal holds the identity of the measured directory.
             // The record stays because it still has an item beside it.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText(item));
             t.writeFile("vol/trash/files/cache", "not ours");
         },
         false, kNotReached, true},
        {"neither in place nor in the Trash",
         [](test::TempTree& t, const std::string& item) {
             // With the original removed and nothing in the Trash, the row can no longer say that
             // the item was left untouched, so this is the one case that expects the other reason.
             // The orphaned record is still ours and goes.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText(item));
             test::removeTree(item);
         },
         false, kGone, false},
        {"moved into a volume's Trash, recorded below the volume's root",
         [](test::TempTree& t, const std::string& item) {
             // The path has no leading slash and is resolved against the record's
             // `volumeRootPath`: "vol" plus "Library/Caches/cache" gives the item's original path,
             // so this counts as our record.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText("Library/Caches/cache"));
             renameExclusive(item, t.path("vol/trash/files/cache"));
         },
         true, nullptr, true},
        {"a volume's record of another path below the volume's root",
         [](test::TempTree& t, const std::string&) {
             // Resolved the same way, this gives "vol/Library/cache", which is not the item's
             // path, so the record is treated as someone else's and kept.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText("Library/cache"));
         },
         false, kNotReached, true},
        {"a record whose path cannot be decoded",
         [](test::TempTree& t, const std::string&) {
             // "%G1" is not a valid percent escape because G is no hexadecimal digit. A record
             // that can't be read as ours must be left alone.
             t.writeFile("vol/trash/info/cache.trashinfo", settleRecordText("/x%G1"));
         },
         false, kNotReached, true},
    };
    for (const SettleCase& c : cases) {
        test::TempTree tree;
        tree.makeDir("vol/trash/files");
        tree.makeDir("vol/trash/info");
        const std::string item = tree.path("vol/Library/Caches/cache");
        tree.makeAllocatedFile("vol/Library/Caches/cache/blob", 8192);
        // Measured before `layOut` runs, since afterwards the item may have been renamed or
        // removed. These values become the pending row, and the receipt's moved bytes are compared
        // with them.
        const FileMetrics measured = FileInspection::metrics(item);

        CleanupRecord record;
        record.id = Uuid::random();
        record.volumeRootPath = tree.path("vol");
        // Both items start as "not reached" rows. The first belongs to the pending move, the
        // second stands for an item the cleanup had not come to, and it must come through settling
        // whichever way the first one goes.
        record.failures.push_back(CleanupFailure{Uuid::random(), "cache", kNotReached});
        record.failures.push_back(CleanupFailure{Uuid::random(), "later", kNotReached});
        CleanupJournal journal = CleanupJournal::cleanup(record);
        PendingTrashMove pending;
        pending.row.id = Uuid::random();
        pending.row.displayName = "cache";
        pending.row.originalPath = item;
        pending.row.recoveryPath = tree.path("vol/trash/files/cache");
        pending.row.size = measured.allocatedSize;
        pending.row.itemCount = measured.itemCount;
        pending.row.fileSystemIdentity = measured.identity;
        // Ties the pending move to its placeholder row, so that settling knows which row to drop
        // or reword.
        pending.failureID = record.failures[0].id;
        pending.category = ScanCategory::logs;
        journal.pendingMove = pending;
        // Through its stored form, as the next start reads it.
        journal = json::decodeText<CleanupJournal>(json::encodeCompact(Json(journal)));
        // Guards the rest of the case: a field lost in encoding would otherwise show up later as a
        // puzzling settle result.
        ASSERT_EQ(journal.pendingMove, pending) << c.name;

        c.layOut(tree, item);
        const CleanupJournal settled = settleCutOffMove(journal);
        EXPECT_FALSE(settled.pendingMove) << c.name;
        const CleanupRecord& r = *settled.cleanupRecord();
        EXPECT_EQ(pathExistsNoFollow(tree.path("vol/trash/info/cache.trashinfo")), c.recordStays) << c.name;
        if (c.inReceipt) {
            ASSERT_EQ(r.recoveryItems.size(), 1u) << c.name;
            EXPECT_EQ(r.recoveryItems[0].id, pending.row.id) << c.name;
            EXPECT_EQ(r.recoveryItems[0].recoveryPath, pending.row.recoveryPath) << c.name;
            EXPECT_TRUE(r.recoveryItems[0].trashArrivalTime) << c.name;
            EXPECT_EQ(r.movedBytes, measured.allocatedSize) << c.name;
            EXPECT_EQ(r.movedLocationCount, 1) << c.name;
            EXPECT_EQ(r.categories, std::vector<ScanCategory>{ScanCategory::logs}) << c.name;
            EXPECT_EQ(r.recoveryState, RecoveryState::available) << c.name;
            // The "cache" row has been replaced by the recovery item, which leaves the untouched
            // "later" row at index 0.
            ASSERT_EQ(r.failures.size(), 1u) << c.name;
            EXPECT_EQ(r.failures[0].displayName, "later") << c.name;
        } else {
            EXPECT_TRUE(r.recoveryItems.empty()) << c.name;
            ASSERT_EQ(r.failures.size(), 2u) << c.name;
            EXPECT_EQ(r.failures[0].reason, c.reason) << c.name;
            EXPECT_EQ(r.recoveryState, RecoveryState::unavailable) << c.name;
        }
    }
}

// The pending row is already among the recovery items, as when the mark was stored but the pending
// entry remained. Settling must only clear the pending move. The paths don't exist and the failure
// ID matches no row, so the receipt has to come out unchanged.
TEST(CleanupCutOffSettle, APendingItemAlreadyMarkedIsNotCountedTwice) {
    CleanupRecord record;
    record.id = Uuid::random();
    RecoveryItem row;
    row.id = Uuid::random();
    row.displayName = "cache";
    row.originalPath = "/nowhere/cache";
    row.recoveryPath = "/nowhere/trash/files/cache";
    record.recoveryItems = {row};
    record.recoveryState = RecoveryState::available;
    CleanupJournal journal = CleanupJournal::cleanup(record);
    journal.pendingMove = PendingTrashMove{row, Uuid::random(), ScanCategory::caches};
    const CleanupJournal settled = settleCutOffMove(journal);
    EXPECT_FALSE(settled.pendingMove);
    // Comparing the encoded text covers all stored fields at once, including totals and recovery
    // state, not just the number of items.
    EXPECT_EQ(json::encodeCompact(Json(*settled.cleanupRecord())), json::encodeCompact(Json(record)));
}

// A cleanup of another volume, whose Trash is "<volume>/.Trash-<uid>" with
// records of paths below the volume's root, run in a child killed around
// the move of its first item; its journal settled as the next start does.
TEST(CleanupCutOffSettle, AVolumesOwnTrashIsSettledAtEveryCutAroundAMove) {
    using Op = fault::Operation;
    enum class At { journal, record, item };
    // The child is killed just before the `nth` call of `operation` on the path chosen by `at`.
    // `moved` says whether Film had already reached the Trash by then.
    struct Cut {
        const char* name;
        Op operation;
        At at;
        int nth;
        bool moved;
    };
    // The journal's first write names "Film", its second ("Clip") marks it.
    const std::vector<Cut> cuts = {
        {"between the journal and the Trash record", Op::create, At::record, 1, false},
        {"with the Trash record claimed but empty", Op::write, At::record, 1, false},
        {"between the Trash record and the rename", Op::rename, At::item, 1, false},
        {"between the rename and the journal's mark", Op::write, At::journal, 2, true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        test::ExternalVolume volume;
        const std::string film = volume.makeItem("Film");
        const CleanupPlan plan = volume.plan({test::planItemFor(film, ScanCategory::largeFiles, "Film"),
                                              test::planItemFor(volume.makeItem("Clip"), ScanCategory::largeFiles,
                                                                "Clip")});
        const std::string store = volume.tree.makeDir("support");
        const std::string trash = volume.root + "/.Trash-" + std::to_string(TrashLocations::currentUserID());
        // The rename is matched by its source, so the item case watches Film's original path and
        // not its place in the Trash.
        const std::string path = cut.at == At::journal ? store + "/cleanup-in-progress.json"
                                 : cut.at == At::record ? trash + "/info/Film.trashinfo"
                                                        : film;
        const int code = test::runInChild([&] {
            test::FaultFs faults;
            // SIGKILL can't be caught, so no destructor or cleanup code runs in the child and the
            // disk stays exactly as it was at the cut.
            faults.beforeNth(cut.operation, path, cut.nth, [] { std::raise(SIGKILL); });
            HistoryStore journal(store);
            volume.executor().execute(
                plan, Uuid::random(), {}, {},
                [&](const CleanupRecord& record) { journal.saveJournal(CleanupJournal::cleanup(record)); }, {},
                [&](const CleanupRecord& record, const PendingTrashMove& pending) {
                    journal.saveJournal(CleanupJournal::cleanup(record, pending));
                });
            return 0;
        });
        // Proves that the cut really happened. A child that ran to the end would return 0, for
        // instance if the watched operation never took place.
        ASSERT_EQ(code, 128 + SIGKILL);

        // A fresh store reads the journal from disk, as nothing in the child's memory survives.
        // Film must still be pending even after its rename, because the second write that would
        // have marked it never happened.
        const std::optional<CleanupJournal> journal = HistoryStore(store).recoverJournal();
        ASSERT_TRUE(journal && journal->pendingMove);
        const CleanupRecord r = *settleCutOffMove(*journal).cleanupRecord();
        EXPECT_EQ(pathExistsNoFollow(trash + "/files/Film"), cut.moved);
        EXPECT_EQ(pathExistsNoFollow(film), !cut.moved);
        // No record of ours stays without its item.
        EXPECT_EQ(pathExistsNoFollow(trash + "/info/Film.trashinfo"), cut.moved);
        ASSERT_EQ(r.recoveryItems.size(), cut.moved ? 1u : 0u);
        if (cut.moved) {
            EXPECT_EQ(r.recoveryItems[0].recoveryPath, trash + "/files/Film");
        }
        // Clip is never reached, so its row always remains. Film's row goes only if it was moved,
        // giving one row after the last cut and two after the others.
        ASSERT_EQ(r.failures.size(), cut.moved ? 1u : 2u);
        for (const CleanupFailure& row : r.failures) EXPECT_EQ(row.reason, kNotReached);
    }
}

// The item about to move is a key beside "cleanup": a reader that does not
// know it reads the receipt so far as before.
TEST(CleanupCutOffSettle, TheJournalKeepsItsFormForReadersWithoutThePendingItem) {
    CleanupRecord record;
    record.id = Uuid::random();
    CleanupJournal journal = CleanupJournal::cleanup(record);
    const std::string before = json::encodeCompact(Json(journal));
    // An empty pending move is enough here, since the test is about which keys are written and not
    // about their values.
    journal.pendingMove = PendingTrashMove{};
    Json withPending = Json(journal);
    ASSERT_TRUE(withPending.contains("pendingMove"));
    withPending.erase("pendingMove");
    // Equal text shows that the pending move adds its one key and alters nothing else in the
    // journal.
    EXPECT_EQ(json::encodeCompact(withPending), before);
    // A journal of the previous version reads with nothing pending.
    EXPECT_FALSE(json::decodeText<CleanupJournal>(before).pendingMove);
}

}  // namespace
}  // namespace dravik

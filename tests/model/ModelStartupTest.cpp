// The start-up load built alone, on the parts it brings the stored state
// into, over a fixture home: real stores in a temporary folder, hand-written
// journal and pending-check files, and the live look at the home's Trash.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FaultFs.h"
#include "FixtureParts.h"
#include "ProcessProbe.h"
#include "ModelQueues.h"
#include "core/json/JsonCoding.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace dravik::test {
namespace {

// Receipts carry this id and fixtureProbe answers it for "/", so the two have to stay the same
// string for a receipt to match the volume the probe sees.
constexpr const char* kStartupID = FixtureParts::kStartupID;
// This and the texts below are compared whole, so a change of wording in the model has to be made
// here as well.
constexpr const char* kStopped = "The last cleanup stopped part-way. What it moved is in Cleanup Receipts.";
constexpr const char* kRefusedScan = "Scan again to recheck these items before cleaning.";
constexpr const char* kStoryUnreadable =
    "Storage Story history could not be read. The original local file was left unchanged.";
constexpr const char* kMaintainDowngraded =
    "Maintain Mode is still on, but notifications are unavailable, so automatic cleanup and final removal are off.";

// Compares values by their compact JSON, so a difference in any encoded field fails, and so does a
// different order of receipts or rows.
template <class T>
std::string encoded(const T& value) {
    return json::encodeCompact(Json(value));
}

std::string readText(const std::string& path) {
    auto bytes = AtomicFile::readBytes(path, 1 << 20);
    // A read that yields nothing gives an empty string. The callers compare with non-empty text,
    // so a missing file still fails their check.
    return bytes ? std::string(bytes->view()) : std::string();
}

// Mode 0600 lets the owner read and write and gives nobody else access.
void writeFile(const std::string& path, std::string_view text) { AtomicFile::write(path, text, 0600); }

// The live Trash, with the fixture's startup volume standing at "/".
TrashReceiptReconciliation::Probe fixtureProbe() {
    // Starting from the live probe keeps the looks at Trash entries on the real file system; only
    // the volume identity is replaced, because the fixture home does not lie on a volume with the
    // fixture's id.
    TrashReceiptReconciliation::Probe probe = TrashReceiptReconciliation::Probe::live();
    probe.volumeIdentity = [](const std::string& path) {
        return path == "/" ? std::string(kStartupID) : std::string("unknown");
    };
    return probe;
}

// One start: the start-up and its parts with their home, stores and the live Trash.
struct Startup {
    // The name is joined as given, so it has to include the extension. It is read before the call
    // returns, which lets callers pass c_str() of a temporary string.
    std::string stored(const char* name) const { return f.storeFolder.root() + "/" + name; }
    // Builds a new store on each call, so what a test loads after a start comes from the files and
    // not from the object that wrote them.
    HistoryStore store() { return HistoryStore(f.storeFolder.root(), f.home.clock()); }
    // Whole seconds since 1970, rounded down, as the names of set-aside files carry them: 1000.9
    // becomes "1000".
    std::string secondsNow() {
        return std::to_string(static_cast<long long>(std::floor(f.home.clock().now().timeIntervalSince1970())));
    }

    // A receipt of the startup volume whose rows are real items in the home Trash.
    CleanupRecord receipt(const std::vector<std::string>& names, double daysAgo) {
        // Totals are built up with the rows: two names give movedItemCount 2 and movedBytes 8192.
        // An empty list gives a receipt with no rows and both totals left as they start.
        CleanupRecord r;
        r.id = Uuid::random();
        r.planID = Uuid::random();
        // A larger daysAgo means an older receipt; the tests use this to fix the order they expect
        // after loading.
        r.completedAt = f.home.clock().now() - daysAgo * FixtureHome::kDay;
        r.volumeID = kStartupID;
        r.volumeName = "Computer";
        r.recoveryState = RecoveryState::available;
        for (const std::string& name : names) {
            RecoveryItem item;
            item.id = Uuid::random();
            item.displayName = name;
            item.originalPath = f.home.path("Library/Caches/" + name);
            item.recoveryPath = f.home.trashItem(name, 4096, 1);
            item.size = 4096;
            item.itemCount = 1;
            // Read from the item just put into the Trash, so recoveryPath has to be set first. The
            // receipt then names the real file and not just a path.
            item.fileSystemIdentity = TrashReceiptReconciliation::inspectEntry(item.recoveryPath).entry.identity;
            r.recoveryItems.push_back(item);
            ++r.movedItemCount;
            r.movedBytes += item.size;
        }
        return r;
    }
    // Removes the file only. A receipt made earlier still lists the item, and that mismatch is
    // what reconciliation has to find.
    void takeOutOfTrash(const std::string& name) { removeFile(f.home.trashFiles() + "/" + name); }
    PendingTrashCheck pendingCheck(const std::vector<CleanupRecord>& receipts) {
        // The check is dated a minute back, as if an earlier run had begun it. Capture looks at
        // the Trash now, so items meant to vanish have to be taken out after this call.
        return PendingTrashCheck{f.home.clock().now() - 60,
                                 TrashReceiptReconciliation::capture(receipts, f.volumes, f.home.home(), probe)};
    }

    // Loads the stored state as the model does right after it is built.
    FixtureParts& start() {
        // Set before the load begins, because the load is what looks at the Trash.
        f.trashProbe = probe;
        f.startup().loadStoredState();
        // The load goes on in queued work after loadStoredState returns, so the parts can be read
        // only once this has run.
        f.settle();
        return f;
    }
    std::vector<std::string> rows(const CleanupRecord& r) {
        std::vector<std::string> names;
        for (const RecoveryItem& i : r.recoveryItems) names.push_back(i.displayName);
        return names;
    }

    FixtureParts f;
    // Serves both pendingCheck and start, so the captured state and the later look come from the
    // same kind of probe. A test that wraps it has to do so before the load.
    TrashReceiptReconciliation::Probe probe = fixtureProbe();
};

TEST(StartupLoad, AFirstRunShowsNothingAndTakesOneCapacityReading) {
    Startup t;
    FixtureParts& m = t.start();
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
    EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
    EXPECT_TRUE(m.receipts().history()->empty());
    EXPECT_TRUE(m.storage().storageStory()->empty());
    EXPECT_EQ(m.storage().storageStoryLoadError().value(), std::nullopt);
    EXPECT_TRUE(m.storage().capacityHistoryIsLoaded());
    // The home starts without any stored reading, so the one day counted here comes from the load
    // itself.
    EXPECT_EQ(m.storage().capacityHistoryDayCount(), 1);
    // A separate store reads the folder again: equal sizes show that the reading was written and
    // is not held in memory alone.
    EXPECT_EQ(CapacityHistoryStore(t.f.storeFolder.root(), StorageHistory::kCapacityRetention)
                  .load(t.f.home.clock().now())
                  .size(),
              m.storage().capacityHistory()->size());
    EXPECT_EQ(m.maintain().maintainNotificationAuthorization().value(), MaintainNotificationAuthorization::authorized);
    // Loading an absent Story or receipt list must not create its file.
    EXPECT_FALSE(pathExistsNoFollow(t.stored(StorageStoryStore::kFileName)));
    EXPECT_FALSE(pathExistsNoFollow(t.stored("cleanup-history.json")));
}

TEST(StartupLoad, ReceiptsWithEqualDatesKeepTheirFileOrderAndTheNewestOfTheVolumeIsSelected) {
    Startup t;
    CleanupRecord older = t.receipt({}, 3), first = t.receipt({}, 1), second = t.receipt({}, 1);
    // Each receipt() call reads the clock for itself, so the date is copied to make the tie exact.
    first.completedAt = second.completedAt;
    // Saved oldest first, so the expected order first, second, older needs a sort by falling date
    // that keeps equal dates in file order.
    t.store().save({older, first, second});
    FixtureParts& m = t.start();
    ASSERT_EQ(m.receipts().history()->size(), 3u);
    EXPECT_EQ(m.receipts().history()->at(0).id, first.id);
    EXPECT_EQ(m.receipts().history()->at(1).id, second.id);
    EXPECT_EQ(m.receipts().history()->at(2).id, older.id);
    EXPECT_EQ(m.receipts().selectedHistoryID().value(), first.id);
}

// What a quit or crash leaves: a cleanup journal (of a new receipt, of one
// already stored, or of a run cut off before its first move, which changed
// nothing and leaves no receipt) and the pending check of an Empty Trash.
TEST(StartupLoad, CutOffWorkIsFoldedIntoTheReceiptsAndBothFilesGo) {
    // The kinds differ in what they should add to the list: newReceipt adds one entry, while
    // storedReceipt and nothingMoved leave it at one.
    enum class Journal { none, newReceipt, storedReceipt, nothingMoved };
    struct Case {
        const char* what;
        Journal journal;
        bool pending;
    };
    const Case cases[] = {
        {"journal of a new receipt", Journal::newReceipt, false},
        {"journal of a stored receipt", Journal::storedReceipt, false},
        {"journal of a run that moved nothing", Journal::nothingMoved, false},
        {"pending check only", Journal::none, true},
        {"both", Journal::newReceipt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Startup t;  // each case on its own home and stores
        CleanupRecord storedReceipt = t.receipt({"a", "b"}, 2);
        t.store().save({storedReceipt});
        if (c.pending) {
            // The order matters: the check is captured while "a" is still in the Trash, and only
            // then is "a" removed. The other way round, the check would have no trace of it being
            // there.
            t.store().savePendingTrashCheck(t.pendingCheck({storedReceipt}));
            t.takeOutOfTrash("a");
        }
        CleanupRecord cut;
        if (c.journal == Journal::newReceipt) {
            cut = t.receipt({"c", "d"}, 1);
            t.takeOutOfTrash("d");  // emptied from the file manager before the restart
            t.store().saveJournal(CleanupJournal::cleanup(cut));
        } else if (c.journal == Journal::storedReceipt) {
            // Carries the id of a receipt already in the list, so folding it in must not make a
            // second entry.
            t.store().saveJournal(CleanupJournal::cleanup(storedReceipt));
        } else if (c.journal == Journal::nothingMoved) {
            // No rows and one failure: this is how a journal looks when the run ended before its
            // first move.
            CleanupRecord notReached = t.receipt({}, 1);
            notReached.failures = {{Uuid::random(), "c", "Dravik stopped before this item was moved."}};
            t.store().saveJournal(CleanupJournal::cleanup(notReached));
        }

        FixtureParts& m = t.start();
        EXPECT_EQ(m.navigation().notice().value(),
                  c.journal == Journal::newReceipt ? std::optional<std::string>(kStopped) : std::nullopt);
        EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
        const std::vector<CleanupRecord> file = t.store().load();
        // The list on disk and the list shown have to agree after the fold, whichever files were
        // left behind.
        EXPECT_EQ(encoded(file), encoded(m.receipts().history().value()));
        if (c.journal == Journal::newReceipt) {
            ASSERT_EQ(file.size(), 2u);
            // The cut-off receipt is one day old and the stored one two, so it comes first.
            EXPECT_EQ(file[0].id, cut.id);
            // Of "c" and "d" only "c" is still in the Trash. The row of "d" is dropped and the
            // state goes from available to partial.
            EXPECT_EQ(t.rows(file[0]), std::vector<std::string>{"c"});
            EXPECT_EQ(file[0].recoveryState, RecoveryState::partial);
        } else {
            ASSERT_EQ(file.size(), 1u);
        }
        // The last entry is the stored receipt in each case: it is either the only one or the
        // older of two.
        const CleanupRecord& old = file.back();
        EXPECT_EQ(old.id, storedReceipt.id);
        // Only the pending check accounts for the missing "a"; without it both rows stay.
        EXPECT_EQ(t.rows(old), (c.pending ? std::vector<std::string>{"b"} : std::vector<std::string>{"a", "b"}));
        EXPECT_FALSE(pathExistsNoFollow(t.stored("cleanup-in-progress.json")));
        EXPECT_FALSE(pathExistsNoFollow(t.stored("empty-trash-in-progress.json")));
    }
}

// The texts of the load's steps all go to one notice; the later step wins,
// except over the word that a cleanup was cut off: a later text waits until
// the window has shown that one.
TEST(StartupLoad, TheLastStepThatSpeaksDecidesTheNotice) {
    struct Case {
        const char* what;
        // The conditions add up: 3 means an unreadable Story, a refused scan and set-aside
        // receipts together, with the receipts' text expected.
        int steps;  // how many of the conditions below hold, in step order
    };
    const Case cases[] = {{"unreadable Story", 1},      {"and a refused scan", 2}, {"and set-aside receipts", 3},
                          {"and a cut-off cleanup", 4}, {"and automatic Maintain without notifications", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Startup t;
        writeFile(t.stored(StorageStoryStore::kFileName), "not a Story");
        std::string expected = kStoryUnreadable;
        // Text that should appear only after the first notice has been shown; it stays empty up to
        // step 4.
        std::optional<std::string> waiting;
        if (c.steps >= 2) {
            ScanSnapshot scan = VolumeSession::emptyScan(FixtureParts::startupVolume());
            scan.status = ScanStatus::ready;
            scan.completedAt = t.f.home.clock().now() - 60;
            // Left without a file system identity, which is enough to have the whole saved scan
            // refused.
            ScanCandidate lacking;
            lacking.id = Uuid::random();
            lacking.path = t.f.home.path("Library/Caches/x");
            lacking.size = 4096;
            scan.candidates.push_back(lacking);
            SnapshotStore(t.f.storeFolder.root()).save(scan, kStartupID);
            expected = kRefusedScan;
        }
        if (c.steps >= 3) {
            // A lone opening brace is cut-off JSON, so the list cannot be read and has to be moved
            // aside under a name with the current second.
            writeFile(t.stored("cleanup-history.json"), "{");
            expected = "Earlier cleanup receipts could not be read, so Dravik kept them in cleanup-history.unreadable-" +
                       t.secondsNow() + ".json and started a new list.";
        }
        if (c.steps >= 4) {
            t.store().saveJournal(CleanupJournal::cleanup(t.receipt({"cut"}, 0)));
            expected = kStopped;
        }
        if (c.steps >= 5) {
            AppPreferences p;
            p.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
            t.f.storePreferences(p);
            t.f.notifications->authorization = MaintainNotificationAuthorization::denied;
            // The expected text stays kStopped here, although this step comes later, because the
            // word about a cut-off cleanup holds its place until shown.
            waiting = kMaintainDowngraded;
        }

        FixtureParts& m = t.start();
        EXPECT_EQ(m.navigation().notice().value(), expected);
        // Stands for the window having shown the notice. Afterwards the waiting text takes its
        // place, or none does.
        m.navigation().noticeShown();
        EXPECT_EQ(m.navigation().notice().value(), waiting);
        EXPECT_EQ(m.storage().storageStoryLoadError().value(), kStoryUnreadable);
        EXPECT_TRUE(m.storage().storageStory()->empty());
        // The unreadable Story has to keep its bytes, as the notice promises.
        EXPECT_EQ(readText(t.stored(StorageStoryStore::kFileName)), "not a Story");
        if (c.steps >= 5) {
            // The downgrade changes the preference itself: automaticAfterNotice becomes
            // remindersOnly, so the text is not the only effect.
            EXPECT_EQ(m.settings().preferences().maintainMode.operation, MaintainModeOperation::remindersOnly);
            EXPECT_EQ(m.maintain().maintainNotificationAuthorization().value(), MaintainNotificationAuthorization::denied);
        }
    }
}

TEST(StartupLoad, ASavedScanIsShownOnlyWhenItsVolumeAndEveryIdentityCheckOutYetMayStartTheStory) {
    struct Case {
        const char* what;
        bool lacksIdentity;
        bool otherRoot;
        // Kept apart from checkpoint because the two can differ: in the last row the scan is
        // refused for display yet still gives the Story its first checkpoint.
        bool adopted;
        bool checkpoint;
    };
    const Case cases[] = {{"all identified, this volume", false, false, true, true},
                          {"one candidate without identity", true, false, false, false},
                          {"fails the volume check", false, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Startup t;
        ScanSnapshot scan = VolumeSession::emptyScan(FixtureParts::startupVolume());
        scan.status = ScanStatus::ready;
        scan.completedAt = t.f.home.clock().now() - 60;
        if (c.otherRoot) scan.volumeRootPath = "/media/elsewhere";
        for (int i = 0; i < 2; ++i) {
            ScanCandidate candidate;
            candidate.id = Uuid::random();
            candidate.path = t.f.home.path("Library/Caches/c" + std::to_string(i));
            candidate.size = 4096;
            // With lacksIdentity the candidate 0 still gets {7, 100} and only candidate 1 goes
            // without, so one gap among good entries is enough for refusal.
            if (!(c.lacksIdentity && i == 1)) candidate.fileSystemIdentity = FileSystemIdentity{7, 100u + i};
            scan.candidates.push_back(candidate);
        }
        SnapshotStore(t.f.storeFolder.root()).save(scan, kStartupID);

        FixtureParts& m = t.start();
        // A scan that is not adopted leaves another snapshot in place, so comparing ids tells the
        // two outcomes apart.
        EXPECT_EQ(m.scan().snapshot()->id == scan.id, c.adopted);
        EXPECT_EQ(m.navigation().notice().value(), c.adopted ? std::nullopt : std::optional<std::string>(kRefusedScan));
        const auto story = m.storage().storageStoryForSelectedVolume();
        ASSERT_EQ(story.size(), c.checkpoint ? 1u : 0u);
        if (c.checkpoint) {
            // The checkpoint's id is derived from the scan's id, so the test can work it out and
            // tie the checkpoint to this scan.
            EXPECT_EQ(story.front().id, StorageStoryCheckpoint::scanID(scan.id));
        }
    }
}

// An in-progress file that cannot be used is kept aside under its own
// name, never left for a later write to replace; nothing is said.
TEST(StartupLoad, UnusableInProgressFilesAreSetAsideUnchanged) {
    struct Case {
        const char* what;
        const char* file;
        std::string text;
    };
    const Case cases[] = {
        {"truncated journal", "cleanup-in-progress", R"({"cleanup":{"_0":{"id":)"},
        {"journal that is not JSON", "cleanup-in-progress", "not json"},
        {"journal with both members", "cleanup-in-progress", R"({"cleanup":{"_0":{}},"restore":{"_0":{}}})"},
        {"journal with an unknown member", "cleanup-in-progress", R"({"purge":{"_0":{}}})"},
        {"undecodable pending check", "empty-trash-in-progress", R"({"startedAt":"yesterday"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Startup t;
        CleanupRecord kept = t.receipt({"a"}, 1);
        t.store().save({kept});
        writeFile(t.stored((std::string(c.file) + ".json").c_str()), c.text);

        FixtureParts& m = t.start();
        // For example, cleanup-in-progress.json becomes cleanup-in-progress.unreadable-1000.json
        // when the clock stands at second 1000. The check therefore relies on start and test
        // seeing the same second.
        const std::string aside = t.stored((std::string(c.file) + ".unreadable-" + t.secondsNow() + ".json").c_str());
        EXPECT_EQ(readText(aside), c.text);
        EXPECT_FALSE(pathExistsNoFollow(t.stored((std::string(c.file) + ".json").c_str())));
        EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
        EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
        // The unusable file must not disturb the receipt already stored, whose item is still in
        // the Trash.
        EXPECT_EQ(encoded(m.receipts().history().value()), encoded(std::vector<CleanupRecord>{kept}));
    }
}

TEST(StartupLoad, AReceiptsFileThatCannotBeWrittenKeepsBothFilesForTheNextStart) {
    Startup t;
    CleanupRecord cut = t.receipt({"c"}, 1);
    t.store().saveJournal(CleanupJournal::cleanup(cut));
    // Holds no receipts. What matters here is that the file exists and has to outlive the failed
    // save.
    t.store().savePendingTrashCheck(t.pendingCheck({}));
    {
        FaultFs faults;
        // Only writes of the receipt list fail, with EIO. The fault object ends with this block,
        // so the second start can write.
        faults.fail(fault::Operation::write, t.stored("cleanup-history.json"), EIO);
        FixtureParts& m = t.start();
        EXPECT_EQ(m.navigation().errorMessage().value(),
                  "Dravik could not save the receipt of work that stopped when it last quit: The operation couldn\u2019t "
                  "be completed. Input/output error.");
        // The receipt is shown although it could not be saved, so the person sees what was moved
        // even in this run.
        ASSERT_EQ(m.receipts().history()->size(), 1u);
        EXPECT_EQ(m.receipts().history()->front().id, cut.id);
        // With the list unwritten, the journal is the only lasting record of the cleanup; removing
        // it now would lose the receipt at the next quit.
        EXPECT_TRUE(pathExistsNoFollow(t.stored("cleanup-in-progress.json")));
        EXPECT_TRUE(pathExistsNoFollow(t.stored("empty-trash-in-progress.json")));
        t.f.release();
    }
    // The next start does the same work again, and this time it lands.
    FixtureParts& again = t.start();
    EXPECT_EQ(again.navigation().notice().value(), kStopped);
    EXPECT_EQ(again.navigation().errorMessage().value(), std::nullopt);
    // One entry and not two: repeating the work after a failed save does not duplicate the
    // receipt.
    ASSERT_EQ(t.store().load().size(), 1u);
    EXPECT_FALSE(pathExistsNoFollow(t.stored("cleanup-in-progress.json")));
    EXPECT_FALSE(pathExistsNoFollow(t.stored("empty-trash-in-progress.json")));
}

// Holds the first look at the Trash until the test lets it go.
struct HeldProbe {
    // Guards the fields below, which the thread looking at the Trash and the test's thread both
    // use.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    int looks = 0;

    // The returned probe keeps a pointer to this object, so it has to outlive any look made
    // through that probe.
    TrashReceiptReconciliation::Probe wrapping(TrashReceiptReconciliation::Probe inner) {
        // Copied out before inner.entry is replaced, so the new function can pass on to the
        // original look.
        auto entry = inner.entry;
        inner.entry = [this, entry](const std::string& path) {
            {
                std::unique_lock lock(mutex);
                ++looks;
                arrived = true;
                changed.notify_all();
                // The condition is tested under the lock, so a wake-up without cause does not let
                // the look through, and a release that came earlier does not leave it waiting. The
                // lock ends before the real look runs.
                changed.wait(lock, [&] { return released; });
            }
            return entry(path);
        };
        return inner;
    }
    // The flag stays set, so later looks pass straight through.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(StartupLoad, ReceiptsThatChangeWhileRecoveryLooksAtTheTrashAreReconciledAgain) {
    Startup t;
    HeldProbe held;
    t.probe = held.wrapping(fixtureProbe());
    CleanupRecord cut = t.receipt({"c"}, 1);
    t.store().saveJournal(CleanupJournal::cleanup(cut));

    // The steps of start() are done by hand, because its settle would wait for a look that is held
    // until release() below.
    t.f.trashProbe = t.probe;
    FixtureParts& m = t.f;
    m.startup().loadStoredState();
    // Queued work and store writes have to be pushed along until the look begins on its own
    // thread. The lock is taken last, so no queued work runs while the test holds it.
    ASSERT_TRUE(test::eventually([&] {
        t.f.executor->runPending();
        drainStoreWrites(m.environment());
        std::lock_guard lock(held.mutex);
        return held.arrived;
    }));
    // A receipt arrives from elsewhere while the first reconciliation runs.
    CleanupRecord arrived = t.receipt({}, 0);
    // Replaces the history the running reconciliation started from; writing back its result as it
    // stands would lose this receipt.
    m.receipts().setHistory({arrived});
    held.release();
    t.f.settle();

    std::vector<Uuid> ids;
    for (const CleanupRecord& r : m.receipts().history().value()) ids.push_back(r.id);
    // Both survive, newest first: the arrival is dated now and the cut-off cleanup a day ago.
    EXPECT_EQ(ids, (std::vector<Uuid>{arrived.id, cut.id}));
    EXPECT_EQ(encoded(t.store().load()), encoded(m.receipts().history().value()));
}

// --- The pure fold ------------------------------------------------------------------------

TEST(StartupLoad, TheFoldLeavesWhatItCannotPlaceAlone) {
    Startup t;
    CleanupRecord older = t.receipt({"a"}, 3), newer = t.receipt({"b"}, 1);
    // Given oldest first, so even a fold that adds nothing shows whether it sorted the list.
    const std::vector<CleanupRecord> list{older, newer};

    // A restore journal of a receipt that is gone: the list, sorted.
    RestoreProgress progress{Uuid::random(), {older.recoveryItems[0].id}, {}, {}, t.f.home.clock().now()};
    auto folded = Receipts::receiptsAfterInterruptedWork(list, CleanupJournal::restore(progress), std::nullopt,
                                                            t.f.volumes, t.f.home.home(), t.probe);
    EXPECT_EQ(encoded(folded), encoded(std::vector<CleanupRecord>{newer, older}));

    // A cut-off cleanup on a volume that is not connected keeps every row and its state.
    CleanupRecord onData = t.receipt({"x", "y"}, 0);
    onData.volumeID = FixtureParts::kDataID;
    onData.volumeRootPath = "/media/data";
    // With "x" gone from the Trash, a look at the items would drop its row. That the row stays
    // shows the disconnected volume was left alone.
    t.takeOutOfTrash("x");
    std::vector<StorageVolume> volumes = t.f.volumes;
    volumes[1].isConnected = false;
    folded = Receipts::receiptsAfterInterruptedWork(list, CleanupJournal::cleanup(onData), std::nullopt, volumes,
                                                       t.f.home.home(), t.probe);
    ASSERT_EQ(folded.size(), 3u);
    // Dated now, the cut-off receipt sorts first, and the full comparison covers its rows and its
    // recovery state.
    EXPECT_EQ(encoded(folded[0]), encoded(onData));
}

}  // namespace
}  // namespace dravik::test

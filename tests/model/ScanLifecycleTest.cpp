// The scan lifecycle built alone, on the receipts and the storage history:
// when results can be trusted and when they refresh themselves.
#include <gtest/gtest.h>

#include "FixtureParts.h"

namespace dravik::test {
namespace {

// The one candidate, "/h/still-listed", is what the receipts are held against: a receipt that
// moved this path disagrees with the results, one that moved "/h/moved" does not.
ScanSnapshot resultsAt(Date completed, ScanStatus status = ScanStatus::ready) {
    ScanSnapshot s = VolumeSession::emptyScan(FixtureParts::startupVolume());
    s.status = status;
    s.completedAt = completed;
    ScanCandidate listed;
    listed.id = Uuid::random();
    listed.path = "/h/still-listed";
    s.candidates.push_back(listed);
    return s;
}

// By default the receipt is of the startup volume, has one available item and no failure. The
// tests change one of these at a time.
CleanupRecord receiptAt(Date completed, const std::string& movedPath = "/h/moved") {
    CleanupRecord r;
    r.id = Uuid::random();
    r.completedAt = completed;
    r.volumeID = FixtureParts::kStartupID;
    RecoveryItem item;
    item.id = Uuid::random();
    item.originalPath = movedPath;
    r.recoveryItems.push_back(item);
    r.recoveryState = RecoveryState::available;
    return r;
}

// Three things can make results stale: their age, a later change of the Trash, and a receipt of
// the same volume whose effect they do not show. The table varies these one by one.
TEST(ScanFreshness, ResultsGoStaleWithAgeTrashChangesAndReceiptsTheyDoNotShow) {
    FixtureParts f;
    FixtureParts& m = f;
    m.scan();
    const Date now = f.home.clock().now();
    // A hundred seconds is far below the day's limit, so age plays no part in the rows that use
    // this date. Times such as scanned + 10 still lie before now.
    const Date scanned = now - 100;

    CleanupRecord restored = receiptAt(scanned - 50);
    // The cleanup ended 50 seconds before the scan but was undone 10 seconds after it. The time of
    // the restore has to count, since the files are back and the results do not list them.
    restored.restoredAt = scanned + 10;
    CleanupRecord failed = receiptAt(scanned + 10);
    failed.failures.push_back(CleanupFailure{Uuid::random(), "x", "locked"});
    CleanupRecord empty = receiptAt(scanned + 10);
    empty.recoveryItems.clear();
    // The same failure as above, but from before the scan, which has already seen what the failed
    // cleanup left behind.
    CleanupRecord oldFailed = receiptAt(scanned - 10);
    oldFailed.failures = failed.failures;
    // Newer than the scan and with a path that is still listed, so on the startup volume it would
    // make the results stale. Only the volume differs.
    CleanupRecord otherVolume = receiptAt(scanned + 10, "/h/still-listed");
    otherVolume.volumeID = FixtureParts::kDataID;

    struct Case {
        const char* what;
        ScanSnapshot results;
        std::optional<Date> trashChange;
        std::vector<CleanupRecord> receipts;
        bool stale;
    };
    // The age limit itself is still fresh: 86,400 seconds passes and 86,401 does not. Results that
    // were never scanned are not stale even at 900,000 seconds.
    const Case cases[] = {
        {"exactly a day old", resultsAt(now - 86'400), std::nullopt, {}, false},
        {"a day and a second", resultsAt(now - 86'401), std::nullopt, {}, true},
        {"never scanned, however old", resultsAt(now - 900'000, ScanStatus::neverScanned), std::nullopt, {}, false},
        {"the Trash changed after", resultsAt(scanned), scanned + 1, {}, true},
        {"the Trash changed before", resultsAt(scanned), scanned - 1, {}, false},
        {"a newer receipt all moved, none listed", resultsAt(scanned), std::nullopt, {receiptAt(scanned + 10)}, false},
        {"a newer receipt still listed", resultsAt(scanned), std::nullopt, {receiptAt(scanned + 10, "/h/still-listed")},
         true},
        {"an older receipt restored since", resultsAt(scanned), std::nullopt, {restored}, true},
        {"a newer receipt with a failure", resultsAt(scanned), std::nullopt, {failed}, true},
        {"a newer receipt without items", resultsAt(scanned), std::nullopt, {empty}, true},
        {"an older receipt with a failure", resultsAt(scanned), std::nullopt, {oldFailed}, false},
        {"another volume's receipt", resultsAt(scanned), std::nullopt, {otherVolume}, false},
    };
    for (const Case& c : cases) {
        // Each round replaces the results, the Trash date and the receipts, so nothing of the
        // previous case is left to influence the answer.
        m.scan().publishResults(c.results);
        m.settings().editPreferences([&](AppPreferences& p) { p.lastTrashChangeAt = c.trashChange; });
        m.receipts().setHistory(c.receipts);
        EXPECT_EQ(m.scan().cleanupResultsNeedRefresh(), c.stale) << c.what;
    }

    // Partial and cancelled scans ended with results that can be used. A failed, running or
    // missing scan has none to offer, even with a candidate in the snapshot as here.
    for (const auto& [status, usable] : {std::pair{ScanStatus::ready, true}, std::pair{ScanStatus::partial, true},
                                         std::pair{ScanStatus::cancelled, true}, std::pair{ScanStatus::failed, false},
                                         std::pair{ScanStatus::scanning, false},
                                         std::pair{ScanStatus::neverScanned, false}}) {
        m.scan().publishResults(resultsAt(now, status));
        EXPECT_EQ(m.scan().hasUsableResults(), usable) << static_cast<int>(status);
    }
}

TEST(ScanFreshness, OneAutomaticRefreshPerResultsOnlyOnTheCleanAndOverviewPages) {
    FixtureParts f;
    FixtureParts& m = f;
    m.scan();
    m.navigation().setShowOnboarding(false);
    // 90,000 seconds is an hour past the daily limit, so age alone calls for a refresh and a
    // refusal below must come from the blocker.
    const ScanSnapshot stale = resultsAt(f.home.clock().now() - 90'000);
    m.scan().publishResults(stale);

    // The undo must bring back the state before apply, because the blockers run one after another
    // on the same model and a leftover would hide the next one.
    struct Blocker {
        const char* what;
        std::function<void()> apply, undo;
    };
    const Blocker blockers[] = {
        {"explore page", [&] { m.navigation().setSection(AppSection::explore); }, [&] { m.navigation().setSection(AppSection::clean); }},
        // The review's slots of the session, set as the review sets them.
        {"plan open", [&] { m.volume().session().activePlan.set(CleanupPlan{}); },
         [&] { m.volume().session().activePlan.set(std::nullopt); }},
        {"completion shown", [&] { m.volume().session().latestCleanup.set(CleanupRecord{}); },
         [&] { m.volume().session().latestCleanup.set(std::nullopt); }},
        {"onboarding", [&] { m.navigation().setShowOnboarding(true); },
         [&] { m.navigation().setShowOnboarding(false); }},
        {"scanning", [&] { m.activity().setScanning(true); },
         [&] { m.activity().setScanning(false); }},
        {"cleanup", [&] { m.activity().setCleanupActivity(CleanupActivity::executing); },
         [&] { m.activity().setCleanupActivity(CleanupActivity::idle); }},
        {"Maintain at work", [&] { m.activity().setMaintainIsWorking(true); },
         [&] { m.activity().setMaintainIsWorking(false); }},
        {"disconnected", [&] {
             // The fixture's volume list is what the model reads on a refresh, so the change has
             // to be made there first and then picked up.
             f.volumes[0].isConnected = false;
             m.volume().refreshVolumes();
         },
         [&] {
             // Connected again: a fresh session, given the same results back.
             f.volumes[0].isConnected = true;
             m.volume().refreshVolumes();
             f.settle();
             m.scan().publishResults(stale);
         }},
    };
    // Clean is a page that allows the refresh, so the blockers that leave the page alone are
    // tested on their own.
    m.navigation().setSection(AppSection::clean);
    for (const Blocker& b : blockers) {
        b.apply();
        EXPECT_FALSE(m.scan().needsCleanupResultsRefresh()) << b.what;
        // The question and the action are tested apart: the action must decline by itself too, for
        // a caller that did not ask first.
        m.scan().refreshCleanupResultsIfNeeded();
        EXPECT_FALSE(m.scan().isRefreshingCleanupResults().value()) << b.what;
        b.undo();
    }
    EXPECT_FALSE(m.activity().isScanning().value());

    // From the Overview page the refresh shows the Clean page and keeps the selection.
    m.navigation().setSection(AppSection::overview);
    // Also shows that the undo steps left nothing behind. If this fails the rest would have no
    // meaning, so the test stops here.
    ASSERT_TRUE(m.scan().needsCleanupResultsRefresh());
    m.scan().refreshCleanupResultsIfNeeded();
    EXPECT_TRUE(m.activity().isScanning().value());
    EXPECT_TRUE(m.scan().isRefreshingCleanupResults().value());
    EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
    f.settle();
    // A new snapshot id proves that the scan ran to its end and replaced the stale results.
    EXPECT_NE(m.scan().snapshot()->id, stale.id);

    // The same results are never refreshed automatically again.
    m.scan().publishResults(stale);
    // The results are as old as before and the page is still Clean, so the refusal comes from the
    // refresh already made. Without this a scan that brought the same results back could start
    // again without end.
    EXPECT_FALSE(m.scan().needsCleanupResultsRefresh());
    m.scan().refreshCleanupResultsIfNeeded();
    EXPECT_FALSE(m.activity().isScanning().value());
}

}  // namespace
}  // namespace dravik::test

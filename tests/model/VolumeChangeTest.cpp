// What each part of the model keeps of a volume: switching to another
// volume leaves none of it behind, whatever the part held.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FixtureModel.h"
#include "ModelQueues.h"

namespace dravik::test {
namespace {

constexpr const char* kStartupID = FixtureModel::kStartupID;
constexpr const char* kDataID = FixtureModel::kDataID;

// The first item of the scan that may go into a cleanup.
const ScanCandidate& safeCandidate(const ScanSnapshot& s) {
    // Takes the first match in scan order. The result refers into s, so it must not be used once
    // that snapshot is replaced; the rows finish with it before the switch.
    const auto found = std::find_if(s.candidates.begin(), s.candidates.end(),
                                    [](const ScanCandidate& c) { return c.safety == SafetyLevel::safe; });
    EXPECT_NE(found, s.candidates.end()) << "the home lays out no safe item";
    return *found;
}

TEST(VolumeChange, LeavesNoneOfThePreviousVolumesStateInAnyPart) {
    // What the part holds on the startup volume, reached through its own
    // operations, and what must be true of it on the data volume: at once
    // after the switch, and again once what the switch started has settled.
    // Work a row holds in flight is let go between the two.
    std::function<void()> letGo = [] {};
    // arrange asserts that its part really holds something, since an empty part would pass check
    // without proving anything. check sees only the model and runs twice, so it may state only
    // what is true both before and after the new volume's loads land.
    struct Row {
        const char* part;
        std::function<void(FixtureModel&, TessikModel&)> arrange;
        std::function<void(TessikModel&)> check;
    };
    const std::vector<Row> rows{
        {"the working volume's services",
         [](FixtureModel&, TessikModel& m) { ASSERT_EQ(m.volume().scanVolumeID(), kStartupID); },
         [](TessikModel& m) {
             EXPECT_EQ(m.volume().scanVolumeID(), kDataID);
             EXPECT_EQ(m.volume().selectedVolume()->id, kDataID);
         }},
        {"the scan and its Make Room hand-off",
         [](FixtureModel& f, TessikModel& m) {
             const ScanSnapshot& s = f.publishScan();
             ASSERT_FALSE(s.candidates.empty());
             m.volume().session().aggressiveMakeRoomSnapshotID.set(s.id);
             m.scan().setRequestedMakeRoomTargetBytes(5'000'000'000);
         },
         [](TessikModel& m) {
             // The snapshot is not missing after a switch; it is an empty one that already belongs
             // to the data volume.
             EXPECT_EQ(m.scan().snapshot()->volumeID, kDataID);
             EXPECT_TRUE(m.scan().snapshot()->candidates.empty());
             EXPECT_FALSE(m.scan().scanProgress().value());
             EXPECT_FALSE(m.scan().aggressiveMakeRoomSnapshotID().value());
             EXPECT_FALSE(m.scan().requestedMakeRoomTargetBytes().value());
             EXPECT_FALSE(m.scan().isRefreshingCleanupResults().value());
             EXPECT_EQ(m.scan().scanPurpose(), ScanPurpose::manual());
             EXPECT_TRUE(m.volume().session()->scanSelectionOverrides.empty());
         }},
        {"the selection and the inspected item",
         [](FixtureModel& f, TessikModel& m) {
             const ScanCandidate& c = safeCandidate(f.publishScan());
             m.selection().toggleSelection(c);
             m.selection().setInspectedCandidateID(c.id);
             ASSERT_FALSE(m.selection().selectedCandidateIDs()->empty());
         },
         [](TessikModel& m) {
             EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());
             EXPECT_FALSE(m.selection().inspectedCandidateID().value());
         }},
        {"the review's outcome, proposal and Make Room draft",
         [](FixtureModel& f, TessikModel& m) {
             const ScanSnapshot& s = f.publishScan();
             // A plan that ran, its outcome on the sheet.
             const CleanupPlan plan = m.volume().planner()->makePlan(s, {safeCandidate(s).id}, CleanupOrigin::manual);
             m.review().setActivePlan(plan);
             CleanupRecord done;
             done.id = Uuid::random();
             // The record names the plan it came from, which ties the outcome to the plan on the
             // sheet. The active plan is closed only after that, and the sheet goes on presenting
             // it.
             done.planID = plan.id;
             done.volumeID = kStartupID;
             m.review().setLatestCleanup(done);
             m.review().setActivePlan(std::nullopt);
             ASSERT_TRUE(m.review().presentedCleanupSheetPlan());
             m.review().setScheduledCleanupReviewID(Uuid::random());
             m.review().setTrashEmptyingResult(TrashEmptyingResult::emptied());
             m.review().makeRoomDraft().setTargetGigabyteInput("77");
         },
         [](TessikModel& m) {
             EXPECT_FALSE(m.review().activePlan().value());
             EXPECT_FALSE(m.review().latestCleanup().value());
             EXPECT_FALSE(m.review().scheduledCleanupReviewID().value());
             EXPECT_FALSE(m.review().trashEmptyingResult().value());
             EXPECT_EQ(m.review().presentedCleanupSheetPlan(), std::nullopt);
             // Only the leftover value is ruled out here, not which default takes its place.
             EXPECT_NE(m.review().makeRoomDraft().targetGigabyteInput().value(), "77");
         }},
        {"the review sheet's plan and the page it was opened from",
         [](FixtureModel& f, TessikModel& m) {
             const ScanSnapshot& s = f.publishScan();
             m.review().setActivePlan(
                 m.volume().planner()->makePlan(s, {safeCandidate(s).id}, CleanupOrigin::manual));
             // Set after the plan, because opening a plan clears this page.
             m.review().setCleanupReviewOpenedFrom(AppSection::explore);
             m.review().setActivePlan(std::nullopt);  // the sheet goes on showing it
             ASSERT_TRUE(m.review().cleanupSheetPlan().value());
         },
         [](TessikModel& m) {
             EXPECT_FALSE(m.review().cleanupSheetPlan().value());
             EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), std::nullopt);
         }},
        {"the items picked on the map and still being measured",
         [&letGo](FixtureModel& f, TessikModel& m) {
             const std::string report = f.home.file("Documents/report.pdf", 64 * 1024, 5);
             f.publishScan();
             // With the scanner queue held, the measurement cannot finish, so the pick is certain
             // to be in flight at the switch. Its result comes after the first check, and the
             // second check proves that it does not bring the pick back.
             letGo = holdQueue(*m.environment().scannerQueue);
             m.picks().pickForCleanup(report);
             ASSERT_FALSE(m.picks().measuringPickIDs()->empty());
         },
         [](TessikModel& m) { EXPECT_TRUE(m.picks().measuringPickIDs()->empty()); }},
        {"the plan to delete for good after its run",
         [](FixtureModel& f, TessikModel& m) {
             const ScanSnapshot& s = f.publishScan();
             // A plan refused at the start keeps its delete-for-good mark.
             CleanupPlan plan = m.volume().planner()->makePlan(s, {safeCandidate(s).id}, CleanupOrigin::manual);
             // The plan now names a snapshot other than the published one, so executeActivePlan()
             // refuses it. Nothing runs, and the mark stays for the switch to clear.
             plan.snapshotID = Uuid::random();
             m.review().setActivePlan(plan);
             m.cleanup().executeActivePlan(true);
             ASSERT_EQ(m.cleanup().pendingDeleteForGoodPlanID(), plan.id);
         },
         [](TessikModel& m) { EXPECT_EQ(m.cleanup().pendingDeleteForGoodPlanID(), std::nullopt); }},
        {"the receipt on show",
         [](FixtureModel&, TessikModel& m) {
             CleanupRecord r;
             r.id = Uuid::random();
             r.volumeID = kStartupID;
             r.movedItemCount = 1;
             // The receipt goes into the history before it is selected by ID. After the switch the
             // history still holds it, but the list for the selected volume leaves it out because
             // it belongs to the startup volume.
             m.receipts().setHistory({r});
             m.receipts().setSelectedHistoryID(r.id);
         },
         [](TessikModel& m) {
             EXPECT_FALSE(m.receipts().selectedHistoryID().value());
             EXPECT_TRUE(m.receipts().selectedVolumeReceipts().empty());
             EXPECT_EQ(m.receipts().history()->size(), 1u) << "receipts of other volumes are kept";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        FixtureModel f;
        // The files must exist before a row publishes a scan, or safeCandidate() has nothing to
        // find.
        f.home.layOutEverything();
        // Whatever way the row ends, before the model goes.
        struct LetGo {
            // A reference to the function outside the loop, so what arrange stores there later is
            // what gets called. The call then puts an empty function in its place, which makes a
            // second call harmless.
            std::function<void()>& held;
            void operator()() {
                held();
                held = [] {};
            }
            // Declared after the fixture, the guard is destroyed before it. A row that stops early
            // therefore still frees the queue while the model exists.
            ~LetGo() { (*this)(); }
        } letGoHeld{letGo};
        TessikModel& m = f.make();
        f.settle();
        row.arrange(f, m);
        // A failed ASSERT inside arrange only leaves that lambda, so the loop has to look for the
        // failure itself before it goes on to the switch.
        if (::testing::Test::HasFatalFailure()) continue;

        m.volume().selectVolume(kDataID);
        ASSERT_EQ(m.volume().selectedVolume()->id, kDataID);
        row.check(m);
        // Held work is released only after the first check, so its late result reaches a model
        // that already manages the other volume.
        letGoHeld();
        f.settle();
        row.check(m);
    }
}

}  // namespace
}  // namespace dravik::test

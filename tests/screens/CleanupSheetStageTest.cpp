/*
 * Checks how the sheet works out its stage from the model's state, and how it gathers the inputs
 * for that. The stage isn't stored: it is derived from the active plan, the latest receipt, the
 * running activity, the emptying result and the progress, so the order in which these are
 * consulted decides conflicts. The remaining tests cover when the sheet may be closed, how much
 * earlier cleanups still hold in a disk's Trash, and the reading of the inputs from the port.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CleanupSheetFixtures.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;

TEST(CleanupSheetStage, FollowsTheModelThroughEveryStage) {
    const CleanupPlan plan = test::planOf({100, 200});
    CleanupRecord mine = test::receiptOf(plan, 300);
    CleanupRecord restored = mine;
    restored.recoveryState = RecoveryState::restored;
    CleanupRecord purged = mine;
    // Nothing left to recover plus a count of removed items means deleted for good. The two
    // variants below each lack one half of that: one still has items to recover, the other has no
    // removals recorded. Both must stay in the Trash stage.
    purged.recoveryItems.clear();
    purged.permanentlyRemovedItemCount = 2;
    CleanupRecord partlyPurged = mine;
    partlyPurged.permanentlyRemovedItemCount = 1;
    CleanupRecord allFailed = mine;
    allFailed.recoveryItems.clear();
    CleanupRecord allFailedRestored = allFailed;
    allFailedRestored.recoveryState = RecoveryState::restored;
    // A receipt for a different plan, which must not give this plan a stage.
    CleanupRecord other = test::receiptOf(test::planOf({5}), 5);
    CleanupProgressState progress;
    // More than the plan's two items on purpose: the key repeats the reported count as it is,
    // giving "moving-7".
    progress.completedPlanItems = 7;
    using R = TrashEmptyingResult;

    struct Case {
        const char* name;
        std::optional<Uuid> active;
        std::optional<CleanupRecord> latest;
        CleanupActivity activity;
        std::optional<R> emptying;
        std::optional<CleanupProgressState> progress;
        std::optional<Kind> kind;
        std::string key;
    };
    // The cases fix the precedence. An active ID equal to the plan's means review, even with a
    // receipt. Next comes the plan's own receipt, which beats an executing activity, and moving
    // applies when there is no such receipt. With a receipt, a running restore, purge or emptying
    // names the stage, then a successful emptying wins over a restored record. Other emptying
    // results leave the decision to the record.
    const Case cases[] = {
        {"under review", plan.id, std::nullopt, CleanupActivity::idle, {}, {}, Kind::review, "review"},
        {"review beats an older receipt of the plan", plan.id, mine, CleanupActivity::idle, {}, {}, Kind::review,
         "review"},
        {"moving before any report", {}, other, CleanupActivity::executing, {}, {}, Kind::moving, "moving-0"},
        {"moving with a report", {}, std::nullopt, CleanupActivity::executing, {}, progress, Kind::moving, "moving-7"},
        {"the receipt beats executing", {}, mine, CleanupActivity::executing, {}, progress, Kind::inTrash, "trash"},
        {"in the Trash", {}, mine, CleanupActivity::idle, {}, {}, Kind::inTrash, "trash"},
        {"restoring", {}, mine, CleanupActivity::restoring, {}, {}, Kind::undoing, "undoing"},
        {"purging", {}, mine, CleanupActivity::purging, {}, {}, Kind::deleting, "deleting"},
        {"emptying", {}, mine, CleanupActivity::emptyingTrash, {}, {}, Kind::emptying, "emptying"},
        {"emptied", {}, mine, CleanupActivity::idle, R::emptied(), {}, Kind::freed, "freed"},
        {"emptied beats restored", {}, restored, CleanupActivity::idle, R::emptied(), {}, Kind::freed, "freed"},
        {"cancelled: the record decides", {}, mine, CleanupActivity::idle, R::cancelled(), {}, Kind::inTrash, "trash"},
        {"failed: the record decides", {}, restored, CleanupActivity::idle, R::failed("no"), {}, Kind::undone,
         "undone"},
        {"items left: the record decides", {}, mine, CleanupActivity::idle, R::remainingItems(), {}, Kind::inTrash,
         "trash"},
        {"deleted for good", {}, purged, CleanupActivity::idle, {}, {}, Kind::freed, "freed"},
        {"partly deleted for good", {}, partlyPurged, CleanupActivity::idle, {}, {}, Kind::inTrash, "trash"},
        {"every item failed", {}, allFailed, CleanupActivity::idle, {}, {}, Kind::inTrash, "trash"},
        {"every item failed, restored", {}, allFailedRestored, CleanupActivity::idle, {}, {}, Kind::undone, "undone"},
        {"undone", {}, restored, CleanupActivity::idle, {}, {}, Kind::undone, "undone"},
        {"nothing", {}, std::nullopt, CleanupActivity::idle, {}, {}, std::nullopt, ""},
        {"replaced by a newer receipt", {}, other, CleanupActivity::idle, {}, {}, std::nullopt, ""},
        {"another plan under review", Uuid::random(), other, CleanupActivity::idle, {}, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupSheetInputs in;
        in.activePlanID = c.active;
        in.latestCleanup = c.latest;
        in.cleanupActivity = c.activity;
        in.trashEmptyingResult = c.emptying;
        in.cleanupProgress = c.progress;
        const std::optional<CleanupSheetStage> stage = CleanupSheetStage::of(in, plan);
        // An assertion that ends the test, because going on after a mismatch could read a stage or
        // a kind that isn't there.
        ASSERT_EQ(stage.has_value(), c.kind.has_value());
        if (!stage) continue;
        EXPECT_EQ(stage->kind(), *c.kind);
        EXPECT_EQ(stage->key(), c.key);
        // Review and moving have no receipt to offer, so callers must expect a null record there;
        // the other stages carry one.
        EXPECT_EQ(stage->record() != nullptr, *c.kind != Kind::review && *c.kind != Kind::moving);
    }
}

TEST(CleanupSheetStage, DismissalOnlyWhileNothingRuns) {
    // A default record will do, since the answer is expected to depend on the kind alone.
    const CleanupRecord record;
    EXPECT_TRUE(CleanupSheetStage::review().allowsDismissal());
    EXPECT_FALSE(CleanupSheetStage::moving(std::nullopt).allowsDismissal());
    for (Kind kind : {Kind::emptying, Kind::deleting, Kind::undoing})
        EXPECT_FALSE(CleanupSheetStage::withRecord(kind, record).allowsDismissal());
    for (Kind kind : {Kind::inTrash, Kind::freed, Kind::undone})
        EXPECT_TRUE(CleanupSheetStage::withRecord(kind, record).allowsDismissal());
}

TEST(CleanupSheetDisk, HeldInTrashCountsEarlierCleanupsOfThisDiskOnly) {
    const CleanupPlan plan = test::planOf({1});
    CleanupRecord own = test::receiptOf(plan, 1);
    own.volumeID = "startup";
    CleanupRecord earlier = test::receiptOf(test::planOf({100, 20}), 120);
    earlier.volumeID = "startup";
    // No volume ID is set here, so this receipt is counted toward the startup disk.
    CleanupRecord volumeless = test::receiptOf(test::planOf({3'000}), 3'000);
    CleanupRecord elsewhere = test::receiptOf(test::planOf({50'000}), 50'000);
    elsewhere.volumeID = "data";
    const std::vector<CleanupRecord> history{own, earlier, volumeless, elsewhere};

    StorageVolume startup = test::startupDisk(1000, 400);
    // The plan's own receipt is left out and the one on the data disk doesn't belong: 100 + 20 +
    // 3,000 = 3,120.
    EXPECT_EQ(CleanupSheetDisk::of(startup, history, plan.id), (CleanupSheetDisk{"Computer", 1000, 400, 3'120}));

    StorageVolume data = startup;
    data.id = "data";
    data.isStartup = false;
    // On a disk that isn't the startup one, the receipt without a volume drops out and the
    // matching 50,000 remains.
    EXPECT_EQ(CleanupSheetDisk::of(data, history, plan.id).heldInTrash, 50'000);

    // A damaged receipt: the sum holds at the limit.
    CleanupRecord huge = test::receiptOf(test::planOf({std::numeric_limits<std::int64_t>::max() - 5, 100}), 0);
    EXPECT_EQ(CleanupSheetDisk::of(startup, {huge, earlier}, plan.id).heldInTrash,
              std::numeric_limits<std::int64_t>::max());
}

TEST(CleanupSheetInputs, ReadsThePortAndTheAgentSource) {
    test::RecordingCleanupScreensPort model;
    const CleanupPlan plan = test::planOf({1, 2});
    model.active = plan;
    // Carries the plan's ID, as the header ignores a floor review made for another plan.
    model.floor = FreeSpaceFloorReview{plan.id, 10, 5, 20};
    CleanupSheetAgentValues agent;
    agent.waitingClientNames = {"Codex"};
    const CleanupSheetInputs in = CleanupSheetInputs::read(model, agent, plan.id, "/home/me");
    EXPECT_EQ(in.activePlanID, plan.id);
    EXPECT_EQ(in.disk.name, "Computer");
    EXPECT_EQ(in.floorReview, model.floor);
    EXPECT_EQ(in.agent, agent);
    EXPECT_EQ(in.home, "/home/me");
    // The inputs just read go straight into the stage: the active plan is this one, so it is under
    // review.
    EXPECT_EQ(CleanupSheetStage::of(in, plan)->kind(), Kind::review);
}

}  // namespace
}  // namespace dravik

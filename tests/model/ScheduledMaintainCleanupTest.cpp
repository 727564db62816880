// The person's answers to an announced automatic cleanup on the real model:
// review, run now, skip, and the withdrawal when a setting behind it changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MaintainSettingsFixture.h"
#include "maintain/MaintainModePolicy.h"

namespace dravik::test {
namespace {

using Fixture = MaintainSettingsFixture;

constexpr double kDay = 86'400;
// The busy refusals share this text and arrive as a notice, whereas the refusals over a volume
// arrive as an error message.
constexpr const char* kWait = "Wait for the current operation to finish.";

enum class Answer { review, runNow, skip };

// Goes through the hooks of the maintain part, so the tests meet the same entry points for all
// three answers.
void call(TessikModel& m, Answer answer) {
    switch (answer) {
        case Answer::review: return m.maintain().hooks().reviewPendingMaintainCleanup();
        case Answer::runNow: return m.maintain().hooks().runPendingMaintainCleanupNow();
        case Answer::skip: return m.maintain().hooks().skipPendingMaintainCleanup();
    }
}

// With the next check three days off, no check is due by itself. A wake-up or date that moves
// afterwards was moved by the call under test.
void onAndDueInThreeDays(Fixture& h) {
    h.set([&](MaintainModePreferences& p) {
        p.enabled = true;
        p.operation = MaintainModeOperation::automaticAfterNotice;
        p.nextEvaluationAt = h.clock().now() + 3 * kDay;
    });
}

// An answer that is refused, or that finds nothing to answer, may leave a message but must not
// save, scan, change the page or move the wake-up. Each row is compared with a record taken just
// before the call.
TEST(ScheduledMaintainCleanup, RefusalsAndNothingPendingLeaveEverythingAsItWas) {
    // The volumeID and volumeName describe the proposal, not the selected volume. They have no
    // effect in rows where pending is false.
    struct Row {
        const char* name;
        Answer answer;
        bool pending;
        std::optional<std::string> volumeID;
        std::optional<std::string> volumeName;
        std::function<void(Fixture&)> before;
        std::optional<std::string> notice;
        std::optional<std::string> error;
    };
    // Selects the data volume while the proposal stays with the startup volume.
    auto external = [](Fixture& h) { h.switchTo(FixtureModel::kDataID); };
    const std::optional<std::string> startup = FixtureModel::kStartupID;
    // The selected volume is checked before the proposal: a review from an external volume is
    // refused even with nothing pending. With the startup volume selected, a missing proposal
    // makes all three answers silent.
    const std::vector<Row> rows{
        {"review from an external volume", Answer::review, true, startup, {}, external, {},
         "Select the startup volume to review this scheduled cleanup."},
        {"review from an external volume, nothing pending", Answer::review, false, startup, {}, external, {},
         "Select the startup volume to review this scheduled cleanup."},
        {"run now from an external volume", Answer::runNow, true, startup, {}, external, {},
         "Select the startup volume before running scheduled cleanup."},
        {"review of an unnamed other volume's proposal", Answer::review, true, "elsewhere", {}, {}, {},
         "This proposal belongs to another volume and will not run here."},
        {"run now of a named other volume's proposal", Answer::runNow, true, "elsewhere", "Archive", {}, {},
         "This proposal belongs to Archive and will not run here."},
        {"run now while a review is open", Answer::runNow, true, startup, {},
         [](Fixture& h) { h.m().review().setActivePlan(CleanupPlan{}); }, kWait, {}},
        {"run now while a scan runs", Answer::runNow, true, startup, {},
         [](Fixture& h) { h.m().activity().setScanning(true); }, kWait, {}},
        {"run now while a restore runs", Answer::runNow, true, startup, {},
         [](Fixture& h) { h.m().activity().setCleanupActivity(CleanupActivity::restoring); }, kWait, {}},
        {"review, nothing pending", Answer::review, false, startup, {}, {}, {}, {}},
        {"run now, nothing pending", Answer::runNow, false, startup, {}, {}, {}, {}},
        {"skip, nothing pending", Answer::skip, false, startup, {}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(1);
        onAndDueInThreeDays(h);
        if (row.pending) h.pendingProposal(row.volumeID, row.volumeName);
        if (row.before) row.before(h);
        // Planned once by hand before it is recorded, so that the comparison after the answer
        // starts from a wake-up that fits the prepared state.
        h.engine->scheduleWakeup();
        const std::optional<double> wakeup = h.engine->plannedWakeupDelay();
        const MaintainModePreferences before = h.stored();
        const bool scanning = h.m().activity().isScanning().value();
        // Comes after the preparation, whose own saves would otherwise be counted against the
        // answer.
        h.forgetSaves();

        call(h.m(), row.answer);

        EXPECT_EQ(h.m().navigation().notice().value(), row.notice);
        EXPECT_EQ(h.m().navigation().errorMessage().value(), row.error);
        EXPECT_EQ(h.newSaves(), std::vector<std::string>{});
        EXPECT_EQ(h.stored(), before);
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::overview);
        EXPECT_FALSE(h.m().review().scheduledCleanupReviewID().value());
        // Compared with the value from before and not with false, because one row sets the
        // scanning flag itself.
        EXPECT_EQ(h.m().activity().isScanning().value(), scanning);
        EXPECT_EQ(h.engine->plannedWakeupDelay(), wakeup);
        // That row switched the flag on by hand and no scan will end it, so it is cleared before
        // the model settles.
        h.m().activity().setScanning(false);
        h.settle();
        // The announcement must outlive a refused answer, since the proposal is still waiting, and
        // must not appear where none was pending.
        EXPECT_EQ(h.showing(Fixture::kProposalID), row.pending);
    }
}

TEST(ScheduledMaintainCleanup, ReviewShowsTheProposalOnTheMaintainPage) {
    // A proposal without a volume is accepted on the startup volume just like one that names it.
    for (const std::optional<std::string>& volumeID : {std::optional<std::string>(FixtureModel::kStartupID),
                                                        std::optional<std::string>()}) {
        SCOPED_TRACE(volumeID.value_or("no volume"));
        Fixture h(0);
        onAndDueInThreeDays(h);
        const MaintainProposal proposal = h.pendingProposal(volumeID);
        h.engine->scheduleWakeup();
        const std::optional<double> wakeup = h.engine->plannedWakeupDelay();
        h.forgetSaves();

        h.m().maintain().hooks().reviewPendingMaintainCleanup();

        EXPECT_EQ(h.m().navigation().section().value(), AppSection::maintain);
        EXPECT_EQ(h.m().review().scheduledCleanupReviewID().value(), proposal.id);
        // Reviewing only opens the page and marks the proposal for it. The proposal stays pending
        // and the wake-up stays planned, so looking at it neither delays nor cancels the cleanup.
        EXPECT_EQ(h.newSaves(), std::vector<std::string>{});
        EXPECT_EQ(h.stored().pendingProposal, proposal);
        EXPECT_EQ(h.engine->plannedWakeupDelay(), wakeup);
        EXPECT_FALSE(h.m().navigation().notice().value());
        EXPECT_FALSE(h.m().navigation().errorMessage().value());
        h.settle();
        EXPECT_TRUE(h.showing(Fixture::kProposalID));
    }
}

// Running now starts a safety scan and moves nothing itself. What happens to the files is settled
// at the scan's end, by comparing what it finds with the proposal.
TEST(ScheduledMaintainCleanup, RunNowScansAtOnceAndTheScansEndDecidesWhatMoves) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the cache changed meanwhile" : "unchanged");
        Fixture h(1);
        const MaintainProposal proposal = h.propose();
        ASSERT_TRUE(h.showing(Fixture::kProposalID));
        // A new proposal gives a day's notice: the wake-up is 86,400 seconds away until the person
        // answers.
        ASSERT_EQ(h.engine->plannedWakeupDelay(), 24 * 3'600.0);
        // The added file changes the cache after it was proposed. The scan must notice this,
        // because the person was told of other contents.
        if (changed) h.f.home.file("Library/Caches/com.app0/grown", 1, 0);
        h.forgetSaves();

        h.m().maintain().hooks().runPendingMaintainCleanupNow();

        // No wake-up until the safety scan's end plans one.
        EXPECT_FALSE(h.engine->plannedWakeupDelay());
        // The scan carries the proposal's id, which ties its end to this cleanup and tells it
        // apart from an ordinary or an evaluation scan.
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainExecution(proposal.id));
        EXPECT_TRUE(h.m().activity().maintainIsWorking().value());
        EXPECT_EQ(h.m().navigation().section().value(), AppSection::overview) << "the scan stays off the person's page";
        // Nothing is stored at the start: the proposal leaves the preferences when the scan has
        // ended.
        EXPECT_EQ(h.newSaves(), std::vector<std::string>{});
        h.settle();

        EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
        // The proposal is used up whether or not anything moved, and the next check waits a full
        // step, so a skipped run is not tried again at once.
        EXPECT_FALSE(h.stored().pendingProposal);
        EXPECT_FALSE(h.showing(Fixture::kProposalID));
        ASSERT_TRUE(h.engine->plannedWakeupDelay());
        // Seven days are 604,800 seconds, and the margin accepts an hour more or less.
        EXPECT_NEAR(*h.engine->plannedWakeupDelay(), 7 * kDay, 3'600);
        // The file keeps dates to the whole second.
        MaintainModePreferences filed = h.filed();
        // The dates may differ by the fraction that the file drops. Once they are found to be less
        // than a second apart, one is copied over so that the comparison below can test the other
        // fields exactly. If just one side has a date, that comparison fails.
        if (filed.lastAutomaticCleanupAt && h.stored().lastAutomaticCleanupAt) {
            EXPECT_LT(std::abs(filed.lastAutomaticCleanupAt->timeIntervalSince(*h.stored().lastAutomaticCleanupAt)), 1);
            filed.lastAutomaticCleanupAt = h.stored().lastAutomaticCleanupAt;
        }
        EXPECT_EQ(filed, h.stored());
        if (changed) {
            // The one proposed cache has changed, so nothing moves and no receipt is written. The
            // notice gives the reason.
            EXPECT_TRUE(h.moved().empty());
            EXPECT_TRUE(h.m().receipts().history()->empty());
            EXPECT_EQ(h.m().navigation().notice().value(),
                      "Automatic cleanup was skipped because every scheduled item changed or disappeared.");
        } else {
            EXPECT_EQ(h.moved(), h.paths);
            ASSERT_EQ(h.m().receipts().history()->size(), 1u);
            // The origin marks the receipt as the work of Maintain Mode and not of a cleanup
            // started by the person.
            EXPECT_EQ(h.m().receipts().history()->front().origin, CleanupOrigin::maintainMode);
            ASSERT_TRUE(h.m().navigation().notice().value());
            // Only the fixed end of the sentence is looked for, so the wording before it may vary.
            EXPECT_NE(h.m().navigation().notice().value()->find(" moved to Trash by Maintain Mode."), std::string::npos);
        }
    }
}

// Skipping drops this one proposal, moves no files and leaves the mode on, with the next check a
// cadence step away.
TEST(ScheduledMaintainCleanup, SkipDropsTheProposalOnceAndWaitsACadenceStep) {
    Fixture h(0);
    onAndDueInThreeDays(h);
    // Replaces the date three days ahead with one that is a day overdue, so that skipping has to
    // set a new one and cannot leave the old.
    h.set([&](MaintainModePreferences& p) {
        p.cadence = MaintainModeCadence::daily;
        p.nextEvaluationAt = h.clock().now() - kDay;  // a check was due
    });
    h.pendingProposal();
    // Skipping looks neither at the volume nor at running work.
    h.switchTo(FixtureModel::kDataID);
    h.m().activity().setScanning(true);
    h.forgetSaves();

    h.m().maintain().hooks().skipPendingMaintainCleanup();

    const Date now = h.clock().now();
    // The proposal is removed first and the date is set second, in two saves.
    EXPECT_EQ(h.newSaves(), (std::vector<std::string>{"pendingProposal", "nextEvaluationAt"}));
    EXPECT_FALSE(h.stored().pendingProposal);
    // The step counts from now. Counted from the overdue date, a daily cadence would make the next
    // check due at this very moment.
    EXPECT_EQ(h.stored().nextEvaluationAt, nextDate(MaintainModeCadence::daily, now));
    EXPECT_EQ(h.m().navigation().notice().value(), "This automatic cleanup was skipped. No files were moved.");
    ASSERT_TRUE(h.engine->plannedWakeupDelay());
    EXPECT_NEAR(*h.engine->plannedWakeupDelay(), kDay, 3'600);
    EXPECT_EQ(h.filed(), h.stored());
    h.settle();
    EXPECT_FALSE(h.showing(Fixture::kProposalID));

    // The first notice is cleared so that a second one would show. With no proposal left, skipping
    // again neither saves nor speaks, and in particular does not push the next check further away.
    h.m().navigation().setNotice(std::nullopt);
    h.m().maintain().hooks().skipPendingMaintainCleanup();
    EXPECT_EQ(h.newSaves(), std::vector<std::string>{});
    EXPECT_FALSE(h.m().navigation().notice().value());
    // The flag was set by hand without a scan behind it, so it is taken back by hand.
    h.m().activity().setScanning(false);
}

// A proposal was made under the old settings, so a change behind it withdraws it and asks for a
// new check. No notice is given, unlike when the person skips.
TEST(ScheduledMaintainCleanup, ChangedSettingsDropTheProposalAndMakeACheckDue) {
    struct Row {
        const char* name;
        bool enabled;
        bool pending;
        std::function<void(TessikModel&)> change;
        std::vector<std::string> saves;
    };
    // The saves have a fixed order: the setting first, then the proposal, then the date. All three
    // steps are taken even where the category was already included or nothing was pending.
    const std::vector<Row> rows{
        {"a category left out", true, true,
         [](TessikModel& m) { m.maintain().hooks().setMaintainCategory(MaintainModeCategory::oldInstallers, false); },
         {"categories", "pendingProposal", "nextEvaluationAt"}},
        {"a category already included", true, true,
         [](TessikModel& m) { m.maintain().hooks().setMaintainCategory(MaintainModeCategory::applicationCaches, true); },
         {"", "pendingProposal", "nextEvaluationAt"}},
        {"the per-run limit", true, true,
         [](TessikModel& m) {
             // Editing the preferences does not withdraw the proposal by itself, so the call below
             // has to follow. The category hook does both in one call.
             m.settings().editPreferences(
                 [](AppPreferences& p) { p.maintainMode.automaticLimit = MaintainAutomaticLimit::fiveGB; });
             m.maintain().hooks().invalidatePendingMaintainProposal();
         },
         {"automaticLimit", "pendingProposal", "nextEvaluationAt"}},
        {"a category left out, nothing pending", true, false,
         [](TessikModel& m) { m.maintain().hooks().setMaintainCategory(MaintainModeCategory::oldLogs, false); },
         {"categories", "", "nextEvaluationAt"}},
        {"a category left out while off", false, true,
         [](TessikModel& m) { m.maintain().hooks().setMaintainCategory(MaintainModeCategory::oldLogs, false); },
         {"categories", "pendingProposal", "nextEvaluationAt"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(1);
        onAndDueInThreeDays(h);
        // Overrides the enabled flag from the preparation above, while the date three days ahead
        // stays, so the row with the mode off has a date to lose.
        h.set([&](MaintainModePreferences& p) { p.enabled = row.enabled; });
        if (row.pending) h.pendingProposal();
        h.forgetSaves();

        row.change(h.m());

        EXPECT_EQ(h.newSaves(), row.saves);
        EXPECT_FALSE(h.stored().pendingProposal);
        EXPECT_FALSE(h.m().navigation().notice().value());
        EXPECT_EQ(h.filed(), h.stored());
        h.settle();
        EXPECT_FALSE(h.showing(Fixture::kProposalID));
        // With the mode off the proposal is dropped too, but the date is removed and not set to
        // now, so no check is planned.
        if (!row.enabled) {
            EXPECT_FALSE(h.stored().nextEvaluationAt);
            EXPECT_FALSE(h.engine->plannedWakeupDelay());
            continue;
        }
        // The check runs under the new settings as soon as the model is free.
        EXPECT_EQ(h.stored().nextEvaluationAt, h.clock().now());
        // The check is due at once, yet the wake-up is planned a second ahead and does not run
        // inside the change itself.
        EXPECT_EQ(h.engine->plannedWakeupDelay(), 1.0);
        h.wake();
        // The wake-up starts an evaluation, which looks for a new proposal, and not the execution
        // of the one that was withdrawn.
        EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation());
        h.settle();
    }
}

}  // namespace
}  // namespace dravik::test

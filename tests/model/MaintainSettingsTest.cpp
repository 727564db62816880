// The person's changes to Maintain Mode on the real model: each field saved
// on its own into the real defaults file, the permission answers that still
// count, and the work that turning off stops.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MaintainSettingsFixture.h"
#include "maintain/MaintainModePolicy.h"

namespace dravik::test {
namespace {

using Fixture = MaintainSettingsFixture;
using Auth = MaintainNotificationAuthorization;
using Status = NotificationAuthorizationStatus;

// Seconds in a day, the unit in which dates are shifted and wake-up delays are compared here: 3 *
// kDay is 259,200 seconds.
constexpr double kDay = 86'400;
constexpr const char* kStartupOnly =
    "Maintain Mode works on the startup disk only. Other disks are never cleaned automatically.";
constexpr const char* kOff = "Maintain Mode is off. Existing items in Trash were not changed.";
constexpr const char* kAutomaticAuthorized =
    "Automatic cleanup is authorized only for unchanged, safe caches and logs within the selected limit.";
constexpr const char* kAutomaticDenied =
    "Desktop notifications are off for Dravik: no notification service answers. Start one, or turn notifications on "
    "in your desktop’s settings, before authorizing automatic cleanup. Maintain Mode remains on in reminders-only "
    "mode.";

// Starting point with the most to undo: mode on, automatic operation, final removal allowed and a
// proposal pending. The next check is three days off, so a test can tell a check made due now from
// a schedule left alone.
void automaticWithFinalRemoval(Fixture& h) {
    h.set([&](MaintainModePreferences& p) {
        p.enabled = true;
        p.operation = MaintainModeOperation::automaticAfterNotice;
        p.permanentlyRemoveStagedItems = true;
        p.nextEvaluationAt = h.clock().now() + 3 * kDay;
    });
    h.pendingProposal();
}

// True when the log holds an entry that is exactly "request". The log is kept in one local so that
// both iterators belong to the same container.
bool requested(const Fixture& h) {
    const auto log = h.center->log();
    return std::find(log.begin(), log.end(), "request") != log.end();
}

// Each row runs on its own fixture and flips the mode once. Turning on goes through enabled,
// operation, final removal, proposal and next check, one save each, and a save that leaves its
// field as it was still has its place in the list. Turning off saves the first four and leaves the
// schedule alone. Turning on is refused on an external volume, while turning off works there.
TEST(MaintainSettings, TurningOnAndOffWritesEachFieldInOrder) {
    struct Row {
        const char* name;
        std::function<void(Fixture&)> before;
        bool enable;
        // Compared as a whole, so an extra, missing or reordered save fails the row.
        std::vector<std::string> saves;
        std::optional<std::string> notice;
        std::optional<std::string> error;
        // Delay in seconds expected right after the call, before any queued work has been settled.
        std::optional<double> wakeup;
        // Whether the call itself started the read-only check. It stays false when a scan is
        // already running or the change is refused.
        bool checkStarted;
        bool withdrawn;  // the proposal, reminder and floor notifications, pending and delivered
    };
    const std::vector<Row> rows{
        {"off to on", {}, true, {"enabled", "", "", "", "nextEvaluationAt"},
         "Maintain Mode is on in reminders-only mode. Dravik will run a read-only check now.", std::nullopt,
         std::nullopt, true, false},
        {"on without permission",
         [](Fixture& h) { h.m().maintain().setNotificationAuthorization(Auth::notDetermined); }, true,
         {"enabled", "", "", "", "nextEvaluationAt"},
         "Maintain Mode is on in reminders-only mode. Reminders will appear in Dravik until notifications are "
         "allowed.",
         std::nullopt, std::nullopt, true, false},
        {"on again from automatic with final removal, while a scan runs",
         [](Fixture& h) {
             // The mode is already on here, so turning it on again must take away the automatic
             // operation, the final removal and the proposal. With a scan marked as running, the
             // check can't start at once and a wake-up is planned 900 seconds ahead instead.
             automaticWithFinalRemoval(h);
             h.m().activity().setScanning(true);
         },
         true, {"", "operation", "permanentlyRemoveStagedItems", "pendingProposal", "nextEvaluationAt"},
         "Dravik will check Maintain Mode after the current operation finishes.", std::nullopt, 900.0, false, false},
        {"on with an external volume selected",
         [](Fixture& h) { h.switchTo(FixtureModel::kDataID); }, true, {},
         std::nullopt, kStartupOnly, std::nullopt, false, false},
        {"off from automatic with final removal, on an external volume",
         [](Fixture& h) {
             // Two notifications and a wake-up are set up first, so that their absence at the end
             // means they were withdrawn. The move to the external volume comes last, which shows
             // that the selected volume doesn't block turning off.
             automaticWithFinalRemoval(h);
             h.showAndPostAgain(Fixture::kReminderID);
             h.showAndPostAgain(Fixture::kFloorID);
             h.engine->scheduleWakeup();
             h.switchTo(FixtureModel::kDataID);
         },
         false, {"enabled", "operation", "permanentlyRemoveStagedItems", "pendingProposal"}, kOff, std::nullopt,
         std::nullopt, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(1);
        // A row without preparation holds an empty function, and calling that would throw.
        if (row.before) row.before(h);
        // The preparation saves preferences too, so the record is cleared here and newSaves()
        // reports the tested call alone.
        h.forgetSaves();
        // Taken before the call so that it can stand for the permission an earlier cleanup was
        // started with.
        const std::uint64_t generation = h.m().maintain().maintainAuthorizationGeneration();
        const std::optional<Date> nextBefore = h.stored().nextEvaluationAt;

        h.m().maintain().hooks().setMaintainModeEnabled(row.enable);

        EXPECT_EQ(h.newSaves(), row.saves);
        EXPECT_EQ(h.filed(), h.stored());
        EXPECT_EQ(h.m().navigation().notice().value(), row.notice);
        EXPECT_EQ(h.m().navigation().errorMessage().value(), row.error);
        // The generation rises by one in every row, even the refused one that saves nothing.
        EXPECT_EQ(h.m().maintain().maintainAuthorizationGeneration(), generation + 1);
        EXPECT_EQ(h.engine->plannedWakeupDelay(), row.wakeup);
        EXPECT_EQ(h.m().scan().scanPurpose() == ScanPurpose::maintainEvaluation(), row.checkStarted);
        // A cleanup still running under the old generation moves nothing more.
        CleanupPlanItem item;
        item.path = h.paths[0];
        // The answer is the same whether the row turned the mode on or off: what counts is that
        // the item is offered with the generation from before the call.
        EXPECT_EQ(h.engine->authority().refusal(item, generation), MaintainAuthority::kTurnedOff);
        // Turning on makes the check due now; turning off keeps the schedule.
        const bool dueNow = row.enable && !row.saves.empty();
        EXPECT_EQ(h.stored().nextEvaluationAt, dueNow ? std::optional(h.clock().now()) : nextBefore);

        // Drops the scanning flag that the third row set by hand, as no real scan is there to
        // clear it: true && false gives false. Where a check did start, true && true leaves the
        // flag alone.
        h.m().activity().setScanning(h.m().activity().isScanning().value() && row.checkStarted);
        h.settle();
        if (row.withdrawn) {
            for (const char* id : {Fixture::kProposalID, Fixture::kReminderID, Fixture::kFloorID})
                EXPECT_FALSE(h.showing(id)) << id;
            // Looked at once more after settling, since work that was still queued could have
            // planned a new wake-up.
            EXPECT_FALSE(h.engine->plannedWakeupDelay());
        }
    }
}

// Covers the stage between accepting a proposal and the first move, when the run is only scanning
// again. Turning off there must leave no moved item, no receipt, no proposal, no notification and
// no planned wake-up.
TEST(MaintainSettings, TurningOffStopsTheSafetyScanAndMovesNothing) {
    Fixture h(2);
    // The proposal is kept because its id is part of the scan purpose checked below, which ties
    // the running scan to this very proposal.
    const MaintainProposal proposal = h.propose();
    h.showAndPostAgain(Fixture::kReminderID);
    h.showAndPostAgain(Fixture::kFloorID);
    h.m().maintain().hooks().runPendingMaintainCleanupNow();
    // Both conditions are fatal if not met: without a run in its scan stage, the checks after
    // turning off would pass with nothing having been stopped.
    ASSERT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainExecution(proposal.id));
    ASSERT_TRUE(h.m().activity().maintainIsWorking().value());

    h.m().maintain().hooks().setMaintainModeEnabled(false);
    // Checked before settle() as well as after it: the working flag drops during the call, not
    // when the scan winds down.
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    EXPECT_EQ(h.m().navigation().notice().value(), kOff);
    h.settle();
    EXPECT_FALSE(h.m().activity().isScanning().value());
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    // Neither a moved item nor a history entry may exist, so a run stopped this early leaves no
    // trace of a cleanup.
    EXPECT_TRUE(h.moved().empty());
    EXPECT_TRUE(h.m().receipts().history()->empty());
    EXPECT_FALSE(h.stored().enabled);
    EXPECT_FALSE(h.stored().pendingProposal);
    EXPECT_EQ(h.filed(), h.stored());
    for (const char* id : {Fixture::kProposalID, Fixture::kReminderID, Fixture::kFloorID})
        EXPECT_FALSE(h.showing(id)) << id;
    EXPECT_FALSE(h.engine->plannedWakeupDelay());
}

// Covers the later stage, when a move is already under way. An item that has reached the gate is
// allowed to finish and is recorded, and no other item follows it.
TEST(MaintainSettings, TurningOffDuringTheAutomaticCleanupStopsItAfterTheItemInHand) {
    Fixture h(3, true);
    h.propose();
    h.m().maintain().hooks().runPendingMaintainCleanupNow();
    // Each try first runs the executor's pending work, so that steps queued there can carry the
    // run forward, and then looks whether a move has arrived at the gate.
    ASSERT_TRUE(eventually([&] {
        h.f.executor->runPending();
        return h.gate.arrivals() > 0;
    }));
    ASSERT_EQ(h.m().activity().cleanupActivity().value(), CleanupActivity::executing);

    h.m().maintain().hooks().setMaintainModeEnabled(false);
    // The mode reports that it is no longer working even though one move is still held at the
    // gate.
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    // Far more permits than the one move expected. A second move would therefore pass the gate and
    // show up in moved() instead of being held back unseen.
    h.gate.permit(10);
    h.settle();
    EXPECT_EQ(h.moved().size(), 1u) << "only the item already on its way";
    EXPECT_EQ(h.m().activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    // A run cut short still gets its receipt, with the one item that can be recovered. The size
    // check is fatal because front() on an empty history would be undefined.
    ASSERT_EQ(h.m().receipts().history()->size(), 1u);
    EXPECT_EQ(h.m().receipts().history()->front().origin, CleanupOrigin::maintainMode);
    EXPECT_EQ(h.m().receipts().history()->front().recoveryItems.size(), 1u);
    EXPECT_FALSE(h.engine->plannedWakeupDelay());
}

// The request and its answer are two separate steps, and each row puts something different before
// or between them. The answer is used only if the mode is still on, the startup disk is selected
// with the same services, and nothing newer has raised the generation. A usable answer other than
// "allowed" falls back to reminders only.
TEST(MaintainSettings, AuthorizingAutomaticCleanupKeepsOnlyACurrentAnswer) {
    struct Row {
        const char* name;
        Status status;
        // Matters only when the person is really asked. "already allowed" pairs an authorized
        // status with a denied answer, so a needless question would show up as a wrong result.
        Status answer;  // the person's answer when asked
        std::function<void(Fixture&)> before;
        // Runs after the request has been made and before settle() lets the answer take effect.
        std::function<void(Fixture&)> beforeTheAnswer;
        MaintainModeOperation operation;
        Auth authorization;
        std::vector<std::string> saves;
        std::optional<std::string> notice;
        std::optional<std::string> error;
        bool asked;
    };
    // Gives the refused answer something to take back: its row expects both the final removal and
    // the proposal to be cleared, in that order.
    auto proposalWithFinalRemoval = [](Fixture& h) {
        h.set([](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = true; });
        h.pendingProposal();
    };
    using Op = MaintainModeOperation;
    const std::vector<Row> rows{
        {"already allowed", Status::authorized, Status::denied, {}, {}, Op::automaticAfterNotice, Auth::authorized,
         {"operation", "nextEvaluationAt"}, kAutomaticAuthorized, std::nullopt, false},
        {"asked and granted", Status::notDetermined, Status::authorized, {}, {}, Op::automaticAfterNotice,
         Auth::authorized, {"operation", "nextEvaluationAt"}, kAutomaticAuthorized, std::nullopt, true},
        {"asked and refused", Status::notDetermined, Status::denied, proposalWithFinalRemoval, {}, Op::remindersOnly,
         Auth::denied, {"", "permanentlyRemoveStagedItems", "pendingProposal"}, std::nullopt, kAutomaticDenied, true},
        {"asking failed", Status::notDetermined, Status::notDetermined, {}, {}, Op::remindersOnly, Auth::denied,
         {"", "", ""}, std::nullopt, kAutomaticDenied, true},
        {"an external volume selected before the answer", Status::authorized, Status::denied, {},
         [](Fixture& h) { h.m().volume().selectVolume(FixtureModel::kDataID); }, Op::remindersOnly, Auth::notDetermined, {},
         "Now managing Data. Nothing has been scanned or changed.", std::nullopt, false},
        {"turned on from an external volume before the answer", Status::authorized, Status::denied, {},
         [](Fixture& h) {
             // Turning on while away is refused with kStartupOnly but still raises the generation.
             // The startup disk is selected again at the end, so the selected volume can't be what
             // makes the old answer void.
             h.switchTo(FixtureModel::kDataID);
             h.m().maintain().hooks().setMaintainModeEnabled(true);
             h.switchTo(FixtureModel::kStartupID);
         },
         Op::remindersOnly, Auth::notDetermined, {}, std::nullopt, kStartupOnly, false},
        {"the volume's services replaced before the answer", Status::authorized, Status::denied, {},
         [](Fixture& h) {
             // Away and back: the startup volume's services are built again.
             h.switchTo(FixtureModel::kDataID);
             h.switchTo(FixtureModel::kStartupID);
         },
         Op::remindersOnly, Auth::notDetermined, {}, std::nullopt, std::nullopt, false},
        {"turned off before the answer", Status::authorized, Status::denied, {},
         [](Fixture& h) { h.set([](MaintainModePreferences& p) { p.enabled = false; }); }, Op::remindersOnly,
         Auth::notDetermined, {}, std::nullopt, std::nullopt, false},
        {"while off", Status::notDetermined, Status::authorized,
         [](Fixture& h) { h.set([](MaintainModePreferences& p) { p.enabled = false; }); }, {}, Op::remindersOnly,
         Auth::notDetermined, {}, std::nullopt, std::nullopt, false},
        {"on an external volume", Status::authorized, Status::denied,
         [](Fixture& h) { h.switchTo(FixtureModel::kDataID); }, {},
         Op::remindersOnly, Auth::notDetermined, {}, std::nullopt,
         "Switch to the startup disk before changing Maintain Mode.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(1);
        // Common starting point for the rows; row.before runs later and may override it, as "while
        // off" does with enabled.
        h.set([&](MaintainModePreferences& p) {
            p.enabled = true;
            p.nextEvaluationAt = h.clock().now() + 3 * kDay;
        });
        h.center->setStatus(row.status, row.answer);
        // The model starts out knowing nothing about the permission. A row that still ends at
        // notDetermined although the status is authorized proves that the answer was dropped and
        // not merely found unfavourable.
        h.m().maintain().setNotificationAuthorization(Auth::notDetermined);
        if (row.before) row.before(h);
        const std::uint64_t generation = h.m().maintain().maintainAuthorizationGeneration();
        h.forgetSaves();

        h.m().maintain().hooks().setMaintainModeOperation(MaintainModeOperation::automaticAfterNotice);
        // Asking for the automatic operation raises the generation at once, even when the request
        // is turned down because the mode is off or an external volume is selected.
        EXPECT_EQ(h.m().maintain().maintainAuthorizationGeneration(), generation + 1);
        EXPECT_TRUE(h.newSaves().empty()) << "nothing changes before the answer";
        // What happens in between may save preferences of its own. Those saves are forgotten, so
        // the list below holds only what the answer itself wrote.
        if (row.beforeTheAnswer) {
            row.beforeTheAnswer(h);
            h.forgetSaves();
        }
        h.settle();

        EXPECT_EQ(h.newSaves(), row.saves);
        EXPECT_EQ(h.stored().operation, row.operation);
        EXPECT_EQ(h.m().maintain().maintainNotificationAuthorization().value(), row.authorization);
        EXPECT_EQ(h.m().navigation().notice().value(), row.notice);
        EXPECT_EQ(h.m().navigation().errorMessage().value(), row.error);
        EXPECT_EQ(requested(h), row.asked);
        // False in every row, including the refused one that began with final removal allowed.
        EXPECT_FALSE(h.stored().permanentlyRemoveStagedItems);
        EXPECT_EQ(h.filed(), h.stored());
        // Only a granted request gets here. Its next check moved from three days ahead to the
        // present moment.
        if (row.operation == MaintainModeOperation::automaticAfterNotice) {
            // The check is due now: the wake-up runs it.
            EXPECT_EQ(h.stored().nextEvaluationAt, h.clock().now());
            // A check that is due now is still planned one second ahead, not with a delay of zero.
            EXPECT_EQ(h.engine->plannedWakeupDelay(), 1.0);
            h.wake();
            EXPECT_EQ(h.m().scan().scanPurpose(), ScanPurpose::maintainEvaluation());
            h.settle();
        }
    }
}

// Two ways to learn the permission: the person's request, which may ask, and a reread, which must
// not. Neither may switch on the automatic operation. Finding the permission gone while the
// operation is automatic drops it to reminders only, together with the final removal, the proposal
// and its notification, even if the mode is off.
TEST(MaintainSettings, AllowingAndRereadingNotifications) {
    struct Row {
        const char* name;
        // Selects the call under test; a reread never asks, not even when the status is
        // notDetermined.
        bool refresh;  // else "Allow notifications…"
        Status status;
        Status answer;
        MaintainModeOperation operation;
        bool enabled;
        bool finalRemoval;
        Auth authorization;
        std::optional<std::string> notice;
        bool asked;
        // Set only where the operation was automatic and the permission is missing. Reminders with
        // final removal and a denied permission lose nothing.
        bool droppedToReminders;
    };
    using Op = MaintainModeOperation;
    constexpr const char* kAllowed = "Dravik notifications are allowed. Automatic cleanup can now be authorized separately.";
    constexpr const char* kRefused =
        "The desktop did not allow notifications. Maintain Mode will continue with in-app reminders only.";
    const std::string lost = MaintainAccess::kNotificationPermissionLostNotice;
    const std::vector<Row> rows{
        {"allow: asked and granted", false, Status::notDetermined, Status::authorized, Op::remindersOnly, true, false,
         Auth::authorized, kAllowed, true, false},
        {"allow: asked and refused", false, Status::notDetermined, Status::denied, Op::remindersOnly, true, false,
         Auth::denied, kRefused, true, false},
        {"allow: already denied", false, Status::denied, Status::authorized, Op::remindersOnly, false, false,
         Auth::denied, kRefused, false, false},
        {"refresh: automatic, now not determined", true, Status::notDetermined, Status::authorized,
         Op::automaticAfterNotice, true, true, Auth::notDetermined, lost, false, true},
        {"refresh: automatic while off, denied", true, Status::denied, Status::authorized, Op::automaticAfterNotice,
         false, true, Auth::denied, lost, false, true},
        {"refresh: reminders with final removal, denied", true, Status::denied, Status::authorized,
         Op::remindersOnly, true, true, Auth::denied, std::nullopt, false, false},
        {"refresh: automatic, still allowed", true, Status::authorized, Status::authorized, Op::automaticAfterNotice,
         true, true, Auth::authorized, std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(0);
        // Every row gets a proposal as well, so both keeping it and losing it can be observed.
        h.set([&](MaintainModePreferences& p) {
            p.enabled = row.enabled;
            p.operation = row.operation;
            p.permanentlyRemoveStagedItems = row.finalRemoval;
        });
        h.pendingProposal();
        h.center->setStatus(row.status, row.answer);
        const std::uint64_t generation = h.m().maintain().maintainAuthorizationGeneration();

        if (row.refresh)
            h.m().maintain().refreshMaintainNotificationAuthorization();
        else
            h.m().maintain().hooks().requestMaintainNotificationPermission();
        h.settle();

        EXPECT_EQ(h.m().maintain().maintainNotificationAuthorization().value(), row.authorization);
        EXPECT_EQ(h.m().navigation().notice().value(), row.notice);
        EXPECT_EQ(requested(h), row.asked);
        EXPECT_EQ(h.stored().enabled, row.enabled);
        EXPECT_EQ(h.stored().operation, row.droppedToReminders ? Op::remindersOnly : row.operation)
            << "allowing notifications never turns automatic cleanup on";
        // Final removal goes only together with the automatic operation. In the denied reminders
        // row, true && !false is true, so it stays stored.
        EXPECT_EQ(h.stored().permanentlyRemoveStagedItems, row.finalRemoval && !row.droppedToReminders);
        EXPECT_EQ(h.stored().pendingProposal.has_value(), !row.droppedToReminders);
        EXPECT_EQ(h.showing(Fixture::kProposalID), !row.droppedToReminders);
        // The generation rises only when the automatic operation is lost, so merely allowing or
        // refusing notifications doesn't void a running cleanup's permission.
        EXPECT_EQ(h.m().maintain().maintainAuthorizationGeneration(), generation + (row.droppedToReminders ? 1 : 0));
        EXPECT_EQ(h.filed(), h.stored());
    }
}

// Turning final removal on needs an authorized permission, while turning it off works even when
// notifications are denied. A refusal shows an error and leaves the preferences and the wake-up
// untouched.
TEST(MaintainSettings, FinalRemovalNeedsPermissionAndQuotesTheGraceDays) {
    struct Row {
        const char* name;
        Auth authorization;
        std::int64_t graceDays;
        bool enable;
        bool stored;
        std::optional<std::string> notice;
        std::optional<std::string> error;
    };
    constexpr const char* kNeedsPermission =
        "Allow Dravik notifications before authorizing final removal. Maintain Mode remains in reminders-only mode.";
    const std::vector<Row> rows{
        {"on while denied", Auth::denied, 7, true, false, std::nullopt, kNeedsPermission},
        {"on while not determined", Auth::notDetermined, 7, true, false, std::nullopt, kNeedsPermission},
        {"on after 7 days", Auth::authorized, 7, true, true,
         "Exact Maintain Mode items may be permanently removed after 7 days in Trash. Changed or substituted items "
         "fail closed.",
         std::nullopt},
        {"on after 30 days", Auth::authorized, 30, true, true,
         "Exact Maintain Mode items may be permanently removed after 30 days in Trash. Changed or substituted items "
         "fail closed.",
         std::nullopt},
        {"off while denied", Auth::denied, 7, false, false,
         "Automatic permanent removal is off. Maintain Mode items will remain in Trash until you act.", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture h(0);
        h.set([&](MaintainModePreferences& p) {
            p.enabled = true;
            p.trashGraceDays = row.graceDays;
            // Starts at the opposite of what is asked for, so that an accepted change is a real
            // one and gets saved under its name.
            p.permanentlyRemoveStagedItems = !row.enable;
            p.nextEvaluationAt = h.clock().now() + 2 * kDay;
        });
        h.m().maintain().setNotificationAuthorization(row.authorization);
        const std::uint64_t generation = h.m().maintain().maintainAuthorizationGeneration();
        h.forgetSaves();

        h.m().maintain().hooks().setPermanentRemovalEnabled(row.enable);

        const bool refused = row.error.has_value();
        EXPECT_EQ(h.newSaves(), refused ? std::vector<std::string>{}
                                        : std::vector<std::string>{"permanentlyRemoveStagedItems"});
        EXPECT_EQ(h.stored().permanentlyRemoveStagedItems, row.stored);
        EXPECT_EQ(h.m().navigation().notice().value(), row.notice);
        EXPECT_EQ(h.m().navigation().errorMessage().value(), row.error);
        // Unlike turning the mode on or off, this change leaves the generation as it was, whether
        // accepted or refused.
        EXPECT_EQ(h.m().maintain().maintainAuthorizationGeneration(), generation);
        // Setting the date above plans nothing by itself. An accepted change plans the wake-up for
        // that date, 2 * 86,400 = 172,800 seconds away, and a refusal leaves none.
        EXPECT_EQ(h.engine->plannedWakeupDelay(), refused ? std::nullopt : std::optional(2 * kDay));
        EXPECT_EQ(h.filed(), h.stored());
    }
}

// A new cadence replaces an overdue date with one step counted from the present. The date is
// stored even while the mode is off, but a wake-up is planned only while it is on.
TEST(MaintainSettings, CadenceCountsOneStepFromNowEvenWhenACheckWasDue) {
    struct Row {
        MaintainModeCadence cadence;
        bool enabled;
        std::vector<std::string> saves;
    };
    const std::vector<Row> rows{
        {MaintainModeCadence::daily, true, {"cadence", "nextEvaluationAt"}},
        {MaintainModeCadence::weekly, true, {"", "nextEvaluationAt"}},
        {MaintainModeCadence::monthly, true, {"cadence", "nextEvaluationAt"}},
        {MaintainModeCadence::monthly, false, {"cadence", "nextEvaluationAt"}},
    };
    for (const Row& row : rows) {
        // The rows have no names, so the label is computed: doubling the cadence leaves room for
        // the enabled bit, and the two monthly rows get labels that differ by one.
        SCOPED_TRACE(static_cast<int>(row.cadence) * 2 + row.enabled);
        Fixture h(0);
        // One day overdue on purpose. A daily step counted from this date would land at about the
        // present moment, not a day ahead.
        const Date overdue = h.clock().now() - kDay;
        h.set([&](MaintainModePreferences& p) {
            p.enabled = row.enabled;
            p.nextEvaluationAt = overdue;
        });
        h.forgetSaves();

        h.m().maintain().hooks().setMaintainCadence(row.cadence);

        const Date now = h.clock().now();
        EXPECT_EQ(h.newSaves(), row.saves);
        EXPECT_EQ(h.stored().cadence, row.cadence);
        EXPECT_EQ(h.stored().nextEvaluationAt, nextDate(row.cadence, now));
        EXPECT_GT(*h.stored().nextEvaluationAt, now);
        EXPECT_EQ(h.m().navigation().notice().value(), std::nullopt);
        EXPECT_EQ(h.filed(), h.stored());
        if (row.enabled) {
            // Fatal when no wake-up is planned, because the next line reads the value. The delay
            // may differ by up to a second from the exact interval.
            ASSERT_TRUE(h.engine->plannedWakeupDelay());
            EXPECT_NEAR(*h.engine->plannedWakeupDelay(), nextDate(row.cadence, now).timeIntervalSince(now), 1);
        } else {
            EXPECT_FALSE(h.engine->plannedWakeupDelay());
        }
    }
}

// Follows the check to its end with real items present: it reports what it found and shows a
// reminder, but moves nothing, writes no history and makes no proposal.
TEST(MaintainSettings, TurningOnRunsAReadOnlyCheckOfTheHome) {
    Fixture h(2);
    h.m().maintain().hooks().setMaintainModeEnabled(true);
    ASSERT_TRUE(h.m().activity().maintainIsWorking().value());
    h.settle();

    const Date now = h.clock().now();
    EXPECT_EQ(h.moved(), std::vector<std::string>{});
    EXPECT_TRUE(h.m().receipts().history()->empty());
    // The history file must not even have been created, which an empty list in memory alone
    // wouldn't show.
    EXPECT_FALSE(pathExistsNoFollow(h.f.storeFolder.root() + "/cleanup-history.json"));
    EXPECT_FALSE(h.m().activity().maintainIsWorking().value());
    ASSERT_TRUE(h.m().navigation().notice().value());
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the rest of the notice open.
    EXPECT_EQ(h.m().navigation().notice().value()->rfind("Maintain Mode found ", 0), 0u) << *h.m().navigation().notice().value();
    EXPECT_TRUE(h.showing(Fixture::kReminderID));

    // The result is read back from the file, so these checks cover what was really saved; the last
    // one compares it with the preferences in memory.
    const MaintainModePreferences filed = h.filed();
    EXPECT_TRUE(filed.enabled);
    EXPECT_EQ(filed.operation, MaintainModeOperation::remindersOnly);
    // The finished check records the present as its time and plans the next one a weekly step
    // later, the cadence in force when none has been chosen.
    EXPECT_EQ(filed.lastEvaluationAt, now);
    EXPECT_EQ(filed.nextEvaluationAt, nextDate(MaintainModeCadence::weekly, now));
    EXPECT_FALSE(filed.pendingProposal);
    EXPECT_EQ(filed, h.stored());
}

}  // namespace
}  // namespace dravik::test

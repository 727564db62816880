/*
 * Checks the texts, cards and buttons of the Maintain page, which present() computes from a
 * MaintainPageInputs value without any window. Most tests take on(), the defaults with Maintain
 * Mode enabled, change a few fields, call the object to get a fresh presentation, and compare it
 * with literal values. The inputs hold a pointer to the scan, which Inputs renews at every call.
 * The last two tests go the other way: they perform page actions or write a setting on a recording
 * port and compare the calls that arrive there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingMaintainPort.h"
#include "core/DateStyles.h"
#include "maintain/MaintainPagePresentation.h"

namespace dravik {
namespace {

// 08:00 on 15 January 2027 in UTC. The date texts expected below are literal, so they hold only
// where dates are formatted at that offset.
const Date kNow = Date::since1970(1'800'000'000);
using State = MaintainJourneyPresentation::State;
using NextKind = MaintainJourneyPresentation::NextCheck::Kind;
using Card = MaintainCard;
using Action = MaintainPageAction;

// Each call makes a new random ID, so two proposals from here differ even with equal sizes. The
// cleanup is due one hour after kNow, which reads 9:00 in the schedule line.
MaintainProposal proposal(std::vector<std::int64_t> sizes) {
    MaintainProposal p;
    p.id = Uuid::random();
    p.scheduledFor = kNow + 3600;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        p.items.push_back({"/home/user/.cache/item" + std::to_string(i), ScanCategory::caches, sizes[i], {}, {}});
    return p;
}

// A complete scan of the startup volume, a minute old so that it counts as fresh. Each candidate
// has 1,500,000 bytes, so two add up to 3 MB, and zero items still means a finished check.
ScanSnapshot readyScan(int cacheItems) {
    ScanSnapshot s;
    s.status = ScanStatus::ready;
    s.completedAt = kNow - 60;
    s.volumeID = "startup-id";
    for (int i = 0; i < cacheItems; ++i) {
        ScanCandidate c;
        c.path = "/home/user/.cache/c" + std::to_string(i);
        c.category = ScanCategory::caches;
        c.size = 1'500'000;
        s.candidates.push_back(c);
    }
    return s;
}

// The startup volume, connected, Maintain Mode at its defaults and off.
struct Inputs : MaintainPageInputs {
    ScanSnapshot scan = ScanSnapshot::empty();
    Inputs() {
        volume = {"startup-id", "Computer", true, true};
        authorization = MaintainNotificationAuthorization::authorized;
        now = kNow;
        home = "/home/user";
        snapshot = &scan;
    }
    MaintainPagePresentation operator()() {
        // A copied or moved Inputs still points at the scan of the object it came from. Setting
        // the pointer again makes every presentation use this object's own scan, including changes
        // a test made since.
        snapshot = &scan;
        return present(*this);
    }
};

Inputs on() {
    Inputs in;
    in.maintain.enabled = true;
    return in;
}

TEST(MaintainPagePresentation, JourneyAndNextCheckTakeTheFirstRuleThatHolds) {
    // set changes the inputs from on(). state and next are compared apart because they follow
    // separate rules: without categories the state is chooseCategories either way, while the next
    // check is due with the mode on and off with it off.
    struct Case {
        const char* name;
        std::function<void(Inputs&)> set;
        State state;
        NextKind next;
    };
    // Some rows set the conditions of two rules at once to show which one wins, as with working
    // and scanning. The two active rows test the limit: a date equal to kNow is already due, one
    // second later is scheduled.
    const std::vector<Case> cases{
        {"another volume", [](Inputs& i) { i.volume.isStartup = false; }, State::externalVolume, NextKind::paused},
        {"disconnected", [](Inputs& i) { i.volume.isConnected = false; }, State::disconnected, NextKind::paused},
        {"working beats busy", [](Inputs& i) { i.maintainIsWorking = i.isScanning = true; }, State::working,
         NextKind::checking},
        {"scanning", [](Inputs& i) { i.isScanning = true; }, State::waiting, NextKind::afterCurrentTask},
        {"cleanup activity", [](Inputs& i) { i.activity = MaintainPageActivity::other; }, State::waiting,
         NextKind::afterCurrentTask},
        {"open plan", [](Inputs& i) { i.hasActivePlan = true; }, State::waiting, NextKind::afterCurrentTask},
        {"no categories while on", [](Inputs& i) { i.maintain.categories.clear(); }, State::chooseCategories,
         NextKind::due},
        {"no categories while off",
         [](Inputs& i) {
             // Both conditions hold: the missing categories decide the state, the switched-off
             // mode decides the next check.
             i.maintain.categories.clear();
             i.maintain.enabled = false;
         },
         State::chooseCategories, NextKind::off},
        {"off", [](Inputs& i) { i.maintain.enabled = false; }, State::off, NextKind::off},
        {"automatic without notifications beats pending",
         [](Inputs& i) {
             // Automatic mode with notifications denied comes before the pending proposal in the
             // state, but the next check still waits for that proposal.
             i.maintain.operation = MaintainModeOperation::automaticAfterNotice;
             i.authorization = MaintainNotificationAuthorization::denied;
             i.maintain.pendingProposal = proposal({1});
         },
         State::needsNotifications, NextKind::afterPendingCleanup},
        {"pending", [](Inputs& i) { i.maintain.pendingProposal = proposal({1}); }, State::pending,
         NextKind::afterPendingCleanup},
        {"active, past date", [](Inputs& i) { i.maintain.nextEvaluationAt = kNow; }, State::active, NextKind::due},
        {"active, future date", [](Inputs& i) { i.maintain.nextEvaluationAt = kNow + 1; }, State::active,
         NextKind::scheduled},
    };
    for (const auto& c : cases) {
        Inputs in = on();
        c.set(in);
        const auto p = in();
        EXPECT_EQ(p.journey.state, c.state) << c.name;
        EXPECT_EQ(p.journey.nextCheck.kind, c.next) << c.name;
    }
}

TEST(MaintainPagePresentation, CardsFollowVolumeModeAndWork) {
    CleanupRecord receipt;
    // The receipt card takes records of this origin and passes over manual ones.
    receipt.origin = CleanupOrigin::maintainMode;
    struct Case {
        const char* name;
        std::function<void(Inputs&)> set;
        std::vector<Card> cards;
        bool settingsEnabled;
    };
    // cards is compared in order, so a row also fixes the sequence on the page. An unusable volume
    // leaves no cards, and the flag in such an empty row is not checked below. The permission card
    // needs the mode to be on.
    const std::vector<Case> cases{
        {"another volume", [](Inputs& i) { i.volume.isStartup = false; }, {}, true},
        {"disconnected", [](Inputs& i) { i.volume.isConnected = false; }, {}, true},
        {"off with a receipt",
         [&](Inputs& i) {
             i.maintain.enabled = false;
             i.history = {receipt};
             i.scan = readyScan(2);
         },
         {Card::receipt, Card::schedule, Card::includedItems}, true},
        {"on with findings", [](Inputs& i) { i.scan = readyScan(2); },
         {Card::findings, Card::schedule, Card::includedItems, Card::permission}, true},
        {"on without a scan", [](Inputs&) {}, {Card::schedule, Card::includedItems, Card::permission}, true},
        {"pending replaces findings",
         [](Inputs& i) {
             i.scan = readyScan(2);
             i.maintain.pendingProposal = proposal({1});
         },
         {Card::pendingCleanup, Card::schedule, Card::includedItems, Card::permission}, true},
        {"no categories, no findings",
         [](Inputs& i) {
             i.scan = readyScan(2);
             i.maintain.categories.clear();
         },
         {Card::schedule, Card::includedItems, Card::permission}, true},
        {"working hides pending and findings",
         [&](Inputs& i) {
             // A scan with findings and a proposal are both present, and both cards give way while
             // Maintain works. The receipt stays.
             i.scan = readyScan(2);
             i.maintain.pendingProposal = proposal({1});
             i.maintainIsWorking = true;
             i.history = {receipt};
         },
         {Card::receipt, Card::schedule, Card::includedItems, Card::permission}, false},
        {"busy disables", [](Inputs& i) { i.hasActivePlan = true; },
         {Card::schedule, Card::includedItems, Card::permission}, false},
    };
    for (const auto& c : cases) {
        Inputs in = on();
        c.set(in);
        const auto p = in();
        EXPECT_EQ(p.cards, c.cards) << c.name;
        if (p.shows(Card::schedule)) {
            EXPECT_EQ(p.schedule.enabled, c.settingsEnabled) << c.name;
            EXPECT_EQ(p.includedItems.enabled, c.settingsEnabled) << c.name;
        }
        if (p.permission) {
            EXPECT_EQ(p.permission->enabled, c.settingsEnabled) << c.name;
        }
        if (p.pending) {
            EXPECT_EQ(p.pending->enabled, c.settingsEnabled) << c.name;
        }
        // "View receipt" has no enabled flag: it is never disabled.
        if (p.receipt) {
            EXPECT_EQ(p.receipt->row.control->action, Action::viewReceipt);
        }
    }
}

TEST(MaintainPagePresentation, StatusTextsByState) {
    // action is the title of the main button, or nullopt for no button. checkLines covers the
    // next-check line alone.
    struct Case {
        const char* name;
        std::function<void(Inputs&)> set;
        std::string icon, title, detail;
        std::optional<std::string> action;
        bool turnOff;
        bool checkLines;
    };
    // The detail depends on more than the state: waiting names the scan or the review, whichever
    // is the cause, and working splits into checking, rechecking, moving and purging. The turn-off
    // button is absent when the mode is off or another volume is selected, but stays for a
    // disconnected startup volume, where just the check line is dropped.
    const std::vector<Case> cases{
        {"weekly at the defaults", [](Inputs&) {}, "clock.badge.checkmark", "Reminders are on",
         "Weekly checks. Nothing moves without you.", "Check now", true, true},
        {"off", [](Inputs& i) { i.maintain.enabled = false; }, "calendar.badge.clock", "Keep routine clutter in check",
         "Read-only checks. You approve every cleanup.", "Turn on reminders", false, false},
        {"external while on", [](Inputs& i) { i.volume = {"usb", "Backup Disk", false, true}; },
         "externaldrive.badge.exclamationmark", "Maintain runs on your startup volume",
         "Your routine is saved. Checks wait while Backup Disk is selected.", "Use startup volume", false, false},
        {"external while off",
         [](Inputs& i) {
             i.volume = {"usb", "Backup Disk", false, true};
             i.maintain.enabled = false;
         },
         "externaldrive.badge.exclamationmark", "Maintain runs on your startup volume",
         "Select your startup disk to set up a routine.", "Use startup volume", false, false},
        {"disconnected", [](Inputs& i) { i.volume.isConnected = false; }, "externaldrive.badge.exclamationmark",
         "The startup volume is unavailable", "Reconnect it to check. Your routine is saved.", "Check connection",
         true, false},
        {"no categories", [](Inputs& i) { i.maintain.categories.clear(); }, "checklist", "Choose what to check",
         "Pick at least one item below.", "Choose included items", true, true},
        {"waiting on a scan", [](Inputs& i) { i.isScanning = true; }, "clock", "Waiting for the current task",
         "Checks retry when the current task finishes.", "View current task", true, true},
        {"waiting on a review", [](Inputs& i) { i.hasActivePlan = true; }, "clock", "Waiting for the current task",
         "Finish or close your cleanup review first.", std::nullopt, true, true},
        {"checking",
         [](Inputs& i) {
             i.maintainIsWorking = i.isScanning = true;
         },
         "arrow.triangle.2.circlepath", "Checking for routine clutter", "You can leave this page.", std::nullopt, true,
         true},
        {"rechecking",
         [](Inputs& i) {
             // The one difference from the row before is the pending proposal, which turns
             // "Checking" into "Rechecking".
             i.maintainIsWorking = i.isScanning = true;
             i.maintain.pendingProposal = proposal({1});
         },
         "arrow.triangle.2.circlepath", "Rechecking scheduled items", "You can leave this page.", std::nullopt, true,
         true},
        {"moving",
         [](Inputs& i) {
             i.maintainIsWorking = true;
             i.activity = MaintainPageActivity::executing;
         },
         "arrow.triangle.2.circlepath", "Moving approved items to Trash",
         "You can leave this page. Results go to Cleanup Receipts.", std::nullopt, true, true},
        {"purging",
         [](Inputs& i) {
             // The pending proposal is set to show that purging is named first and the title does
             // not become "Rechecking".
             i.maintainIsWorking = true;
             i.activity = MaintainPageActivity::purging;
             i.maintain.pendingProposal = proposal({1});
         },
         "arrow.triangle.2.circlepath", "Finishing the Trash grace period",
         "You can leave this page. Results go to Cleanup Receipts.", std::nullopt, true, true},
        {"pending", [](Inputs& i) { i.maintain.pendingProposal = proposal({1}); }, "clock.badge.checkmark",
         "Automatic cleanup is pending", "Review or skip it before it runs.", std::nullopt, true, true},
        {"needs notifications",
         [](Inputs& i) {
             i.maintain.operation = MaintainModeOperation::automaticAfterNotice;
             i.authorization = MaintainNotificationAuthorization::notDetermined;
         },
         "bell.badge", "Automatic cleanup needs notifications", "Allow notifications to get advance notice.",
         "Allow notifications…", true, true},
        {"automatic", [](Inputs& i) { i.maintain.operation = MaintainModeOperation::automaticAfterNotice; },
         "clock.badge.checkmark", "Automatic cleanup is authorized",
         "Safe caches and logs move to Trash after 24 hours’ notice, up to 10 GB.", "Check now", true, true},
        {"automatic, installers only",
         [](Inputs& i) {
             // Old installers are review only, so automatic mode has nothing it may move. The
             // title stays the same and the detail says what to include.
             i.maintain.operation = MaintainModeOperation::automaticAfterNotice;
             i.maintain.categories = {MaintainModeCategory::oldInstallers};
         },
         "clock.badge.checkmark", "Automatic cleanup is authorized",
         "Your items need review. Include caches or logs to automate.", "Check now", true, true},
    };
    for (const auto& c : cases) {
        Inputs in = on();
        c.set(in);
        const auto s = in().status;
        EXPECT_EQ(s.icon, c.icon) << c.name;
        EXPECT_EQ(s.title, c.title) << c.name;
        EXPECT_EQ(s.detail, c.detail) << c.name;
        EXPECT_EQ(s.action ? std::optional(s.action->title) : std::nullopt, c.action) << c.name;
        EXPECT_EQ(s.showsTurnOff, c.turnOff) << c.name;
        EXPECT_EQ(s.nextCheckLine.has_value(), c.checkLines) << c.name;
    }
}

TEST(MaintainPagePresentation, StatusProgressAndCheckLines) {
    Inputs in = on();
    in.maintainIsWorking = in.isScanning = true;
    ScanProgressState progress;
    progress.completedCategories = 1;
    progress.totalCategories = 4;
    progress.category = ScanCategory::logs;
    in.scanProgress = progress;
    auto s = in().status;
    EXPECT_EQ(s.progress, MaintainStatusCard::Progress::determinate);
    // One category of four is done, so the bar stands at 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(s.progressValue, 0.25);
    EXPECT_EQ(s.progressHeadline, "Reading old logs and diagnostics");
    EXPECT_EQ(s.nextCheckLine, "Next check · In progress");
    EXPECT_FALSE(s.lastCheckLine);

    // A total of zero must give 0.0 and not a division by zero.
    in.scanProgress->totalCategories = 0;
    EXPECT_DOUBLE_EQ(in().status.progressValue, 0.0);
    // The progress values are still set, but with no scan running the bar cannot show a share and
    // becomes indeterminate.
    in.isScanning = false;
    EXPECT_EQ(in().status.progress, MaintainStatusCard::Progress::indeterminate);

    Inputs idle = on();
    // 86,400 seconds are one day, so the lines show the same 8:00 on the day after and the day
    // before kNow.
    idle.maintain.nextEvaluationAt = kNow + 86'400;
    idle.maintain.lastEvaluationAt = kNow - 86'400;
    s = idle().status;
    EXPECT_EQ(s.progress, MaintainStatusCard::Progress::none);
    EXPECT_EQ(s.nextCheckLine, "Next check · Jan 16, 2027, 8:00\u202FAM");
    EXPECT_EQ(s.lastCheckLine, "Last check · Jan 14, 2027, 8:00\u202FAM");
}

TEST(MaintainPagePresentation, FindingsAndPendingTexts) {
    Inputs in = on();
    in.scan = readyScan(1);
    auto p = in();
    EXPECT_EQ(p.findingsCard->row.title, "1 finding · 1.5 MB");
    EXPECT_EQ(p.findingsCard->row.detail, "They are listed in Cleanup.");
    in.scan = readyScan(2);
    EXPECT_EQ(in().findingsCard->row.title, "2 findings · 3 MB");
    in.scan = readyScan(0);
    p = in();
    EXPECT_EQ(p.findingsCard->row.title, "No matching items in checked locations");
    EXPECT_TRUE(p.findingsCard->controls.empty());
    // 90,000 seconds are 25 hours, so the scan counts as out of date although its status is still
    // ready.
    in.scan.completedAt = kNow - 90'000;
    EXPECT_EQ(in().findingsCard->row.title, "A fresh check is needed");

    // Incomplete: "Open Cleanup" only with items and usable results.
    in.scan = readyScan(1);
    in.scan.status = ScanStatus::partial;
    // Presents the inputs again at every call, so it sees the changes made between the
    // expectations.
    auto titles = [&] {
        std::vector<std::string> out;
        const auto p = in();
        for (const auto& c : p.findingsCard->controls) out.push_back(c.title);
        return out;
    };
    EXPECT_EQ(titles(), std::vector<std::string>{"Review scan limits"});
    EXPECT_EQ(in().findingsCard->row.detail, "Some folders couldn’t be read.");
    // The scan is unchanged; this flag alone brings in the second button, and it comes first.
    in.hasUsableResults = true;
    EXPECT_EQ(titles(), (std::vector<std::string>{"Open Cleanup", "Review scan limits"}));
    // hasUsableResults is still true from above. With no items "Open Cleanup" goes away all the
    // same, and automatic mode changes the detail from the unread folders to the need for a
    // complete check.
    in.scan = readyScan(0);
    in.scan.status = ScanStatus::partial;
    in.maintain.operation = MaintainModeOperation::automaticAfterNotice;
    EXPECT_EQ(titles(), std::vector<std::string>{"Review scan limits"});
    EXPECT_EQ(in().findingsCard->row.detail, "Automatic cleanup needs a complete check.");

    Inputs pending = on();
    pending.maintain.pendingProposal = proposal({2'000'000});
    auto card = *pending().pending;
    EXPECT_EQ(card.summary, "2 MB · 1 item");
    EXPECT_EQ(card.scheduleLine, "Scheduled for Jan 15, 2027, 9:00\u202FAM. Anything that changed is skipped.");
    // The sum of INT64_MAX and 1 does not fit into 64 bits, and signed overflow is undefined, so
    // the total cannot come from plain addition. The test fixes the item count and leaves the size
    // text open.
    pending.maintain.pendingProposal = proposal({INT64_MAX, 1});
    const auto two = pending();
    EXPECT_TRUE(two.pending->summary.ends_with(" · 2 items"));
}

TEST(MaintainPagePresentation, ReceiptIsTheLatestMaintainOneAndFirstAmongEquals) {
    // at is an age in seconds: a larger value is an earlier completion.
    auto record = [](CleanupOrigin origin, double at, std::int64_t moved, bool failed) {
        CleanupRecord r;
        r.id = Uuid::random();
        r.origin = origin;
        r.completedAt = kNow - at;
        r.movedBytes = moved;
        if (failed) r.failures.push_back({});
        return r;
    };
    Inputs in = on();
    // The manual record at age 0 is the newest but has the wrong origin. Of the three others, two
    // share age 100, and the first of them in the list, at index 1, wins over its twin and over
    // age 500.
    in.history = {record(CleanupOrigin::manual, 0, 1, false), record(CleanupOrigin::maintainMode, 100, 3'000'000'000, true),
                  record(CleanupOrigin::maintainMode, 100, 1'000'000, false),
                  record(CleanupOrigin::maintainMode, 500, 5, false)};
    const auto p = in();
    EXPECT_EQ(p.receipt->recordID, in.history[1].id);
    EXPECT_EQ(p.receipt->row.title, "3 GB moved to Trash · some items skipped");
    EXPECT_EQ(p.receipt->row.detail, DateStyles::abbreviatedDateAndShortTime(kNow - 100));
    // Removing the winner leaves the twin as first among the latest. It has no failures, so the
    // title ends after "Trash".
    in.history.erase(in.history.begin() + 1);
    EXPECT_EQ(in().receipt->row.title, "1 MB moved to Trash");
}

TEST(MaintainPagePresentation, SettingsCardsRowsAndPickers) {
    // Inputs is off by default, so the schedule card has the interval row alone and there is no
    // permission card. Picker selections count from 0, so 1 is Weekly.
    Inputs off;
    auto p = off();
    ASSERT_EQ(p.schedule.rows.size(), 1u);
    EXPECT_EQ(p.schedule.rows[0].picker->labels, (std::vector<std::string>{"Daily", "Weekly", "Monthly"}));
    EXPECT_EQ(p.schedule.rows[0].picker->selected, 1);
    EXPECT_FALSE(p.permission);

    Inputs in = on();
    in.authorization = MaintainNotificationAuthorization::denied;
    p = in();
    // Turning the mode on adds the free-space floor and the notifications row. Later checks reach
    // rows by these positions, so a new row in between would shift them.
    ASSERT_EQ(p.schedule.rows.size(), 3u);
    EXPECT_EQ(p.schedule.rows[1].picker->labels, (std::vector<std::string>{"Off", "20 GB", "50 GB", "100 GB"}));
    EXPECT_EQ(p.schedule.rows[1].picker->selected, 0);
    EXPECT_EQ(p.schedule.rows[2].title, "Notifications are off");
    EXPECT_EQ(p.schedule.rows[2].control->title, "Open Notification Settings…");
    // Reminder mode has one permission row. Its button follows the notification permission: denied
    // leads to the settings, authorized offers automatic cleanup.
    ASSERT_EQ(p.permission->rows.size(), 1u);
    EXPECT_EQ(p.permission->rows[0].title, "Reminders only");
    EXPECT_EQ(p.permission->rows[0].detail, "You approve each cleanup. Allow notifications to automate.");
    EXPECT_EQ(p.permission->rows[0].control->action, Action::openNotificationSettings);
    // A desktop without a notifications panel gets no button that opens nothing.
    in.canOpenNotificationSettings = false;
    p = in();
    EXPECT_EQ(p.schedule.rows[2].control->kind, MaintainControlKind::label);
    EXPECT_EQ(p.schedule.rows[2].control->title, "Unavailable");
    EXPECT_EQ(p.permission->rows[0].control->action, Action::none);
    in.canOpenNotificationSettings = true;

    in.authorization = MaintainNotificationAuthorization::authorized;
    p = in();
    EXPECT_EQ(p.schedule.rows[2].control->kind, MaintainControlKind::label);
    EXPECT_EQ(p.schedule.rows[2].control->title, "Allowed");
    EXPECT_EQ(p.permission->rows[0].detail, "You approve each cleanup");
    EXPECT_EQ(p.permission->rows[0].control->title, "Authorize automatic cleanup…");

    in.maintain.operation = MaintainModeOperation::automaticAfterNotice;
    in.maintain.freeSpaceFloor = MaintainFreeSpaceFloor::fiftyGB;
    p = in();
    EXPECT_EQ(p.schedule.rows[1].picker->selected, 2);
    // Automatic mode adds the per-run ceiling and the Trash row. The default ceiling is 10 GB,
    // index 1 of 5, 10 and 25.
    ASSERT_EQ(p.permission->rows.size(), 3u);
    EXPECT_EQ(p.permission->rows[0].detail, "Unchanged safe caches and logs, after 24 hours’ notice");
    EXPECT_EQ(p.permission->rows[1].picker->accessibleName, "Per-run ceiling");
    EXPECT_EQ(p.permission->rows[1].picker->labels, (std::vector<std::string>{"5 GB", "10 GB", "25 GB"}));
    EXPECT_EQ(p.permission->rows[1].picker->selected, 1);
    EXPECT_EQ(p.permission->rows[2].title, "Keep staged items in Trash");
    EXPECT_EQ(p.permission->rows[2].control->action, Action::confirmFinalRemoval);
    in.maintain.permanentlyRemoveStagedItems = true;
    p = in();
    EXPECT_EQ(p.permission->rows[2].title, "7-day Trash grace period");
    EXPECT_EQ(p.permission->rows[2].detail, "Only items Maintain moved, after 7 days");
    // Caches and logs are gone from the selection, so automatic mode has nothing to act on and its
    // row asks for them.
    in.maintain.categories = {MaintainModeCategory::oldInstallers};
    p = in();
    EXPECT_EQ(p.permission->rows[0].detail, "Include caches or logs to automate");
    EXPECT_EQ(p.includedItems.rows[2].tag, "Review only");
    EXPECT_FALSE(p.includedItems.rows[0].checked);
}

TEST(MaintainPagePresentation, ConfirmationsUseTheStoredValues) {
    Inputs in = on();
    // The stored values differ from the defaults of 24 hours, 7 days and 10 GB seen in other
    // tests, so a text with fixed numbers would fail. The plural after 1 is the expected wording.
    in.maintain.advanceNoticeHours = 1;
    in.maintain.trashGraceDays = 1;
    in.maintain.automaticLimit = MaintainAutomaticLimit::fiveGB;
    const auto p = in();
    EXPECT_EQ(p.automaticConfirmation.title, "Authorize automatic cleanup?");
    EXPECT_EQ(p.automaticConfirmation.message,
              "After 1 hours’ notice, Dravik may move only unchanged, Safe to remove application caches and old logs "
              "to Trash, up to 5 GB per run. Installers, personal files, application leftovers, Docker storage, and "
              "anything that changed remain untouched.");
    EXPECT_FALSE(p.automaticConfirmation.destructive);
    EXPECT_EQ(p.removalConfirmation.title, "Authorize permanent removal after 1 days?");
    EXPECT_TRUE(p.removalConfirmation.destructive);
}

TEST(MaintainPagePresentation, ScheduledReviewOnlyForThePendingProposalsID) {
    Inputs in = on();
    in.maintain.pendingProposal = proposal({1});
    // A pending proposal alone opens no review; the review ID has to be set as well and match.
    EXPECT_FALSE(in().scheduledReview);
    in.scheduledCleanupReviewID = Uuid::random();
    EXPECT_FALSE(in().scheduledReview);
    in.scheduledCleanupReviewID = in.maintain.pendingProposal->id;
    EXPECT_EQ(in().scheduledReview, in.maintain.pendingProposal);
    // The review ID still names the old proposal, but with the proposal gone there is nothing to
    // show.
    in.maintain.pendingProposal.reset();
    EXPECT_FALSE(in().scheduledReview);
}

TEST(MaintainPagePresentation, ActionsReachTheModel) {
    test::RecordingMaintainPort model;
    model.prefs.maintainMode.pendingProposal = proposal({1});
    CleanupRecord receipt;
    receipt.id = Uuid::random();
    receipt.origin = CleanupOrigin::maintainMode;
    model.history = {receipt};
    const auto p = present(MaintainPageInputs::read(model));
    // Each action must cause exactly one call. viewCurrentTask and openCleanup lead to the same
    // section.
    const std::vector<std::pair<Action, std::string>> cases{
        {Action::useStartupVolume, "selectStartupVolume"},
        {Action::checkConnection, "refreshVolumes"},
        {Action::viewCurrentTask, "setSection(1)"},
        {Action::openCleanup, "setSection(1)"},
        {Action::turnOnReminders, "setMaintainModeEnabled(true)"},
        {Action::turnOff, "setMaintainModeEnabled(false)"},
        {Action::checkNow, "checkMaintainModeNow"},
        {Action::allowNotifications, "requestMaintainNotificationPermission"},
        {Action::openNotificationSettings, "openNotificationSettings"},
        {Action::reviewScheduledItems, "reviewPendingMaintainCleanup"},
        {Action::recheckAndCleanNow, "runPendingMaintainCleanupNow"},
        {Action::skipThisCleanup, "skipPendingMaintainCleanup"},
        {Action::viewReceipt, "showCleanupHistory(" + receipt.id.string() + ")"},
        {Action::useRemindersOnly, "setMaintainModeOperation(remindersOnly)"},
        {Action::keepInTrash, "setPermanentRemovalEnabled(false)"},
    };
    // The expected strings spell the section as 1, so this guards them against a change in the
    // order of AppSection.
    ASSERT_EQ(static_cast<int>(AppSection::clean), 1);
    for (const auto& [action, call] : cases) {
        model.calls.clear();
        EXPECT_TRUE(performMaintainAction(model, action, p));
        EXPECT_EQ(model.calls, std::vector<std::string>{call});
    }
    // These are left to the caller: the function returns false and makes no call on the model.
    for (Action local : {Action::chooseIncludedItems, Action::reviewScanLimits, Action::confirmAutomaticCleanup,
                         Action::confirmFinalRemoval}) {
        model.calls.clear();
        EXPECT_FALSE(performMaintainAction(model, local, p));
        EXPECT_TRUE(model.calls.empty());
    }
}

TEST(MaintainPagePresentation, PerRunLimitIsWrittenThenThePendingCleanupDropped) {
    test::RecordingMaintainPort model;
    // The limit must be stored before the pending proposal is dropped: the calls are compared in
    // order, so the reverse sequence fails. The helper makes both calls itself, so its callers
    // need no second step.
    writeMaintainPerRunLimit(model, MaintainAutomaticLimit::twentyFiveGB);
    EXPECT_EQ(model.prefs.maintainMode.automaticLimit, MaintainAutomaticLimit::twentyFiveGB);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"editPreferences", "invalidatePendingMaintainProposal"}));
}

}  // namespace
}  // namespace dravik

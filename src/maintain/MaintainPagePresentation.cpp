/*
 * Turns the state of Maintain Mode into ready-to-draw text, controls and an ordered list of cards,
 * and sends pressed controls back to the model. MaintainPageInputs::read gathers the state from
 * the port, present derives the whole page from those inputs without calling the port, and
 * performMaintainAction later takes an action together with the presentation it came from. Inside
 * present the order matters: the journey and the notification control are stored in the result
 * first, because the card builders read them from there. The file-local helpers keep no state
 * between calls.
 */
#include "maintain/MaintainPagePresentation.h"

#include <algorithm>
#include <cctype>

#include "core/DateStyles.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/json/EnumTraits.h"

namespace dravik {

namespace {

using State = MaintainJourneyPresentation::State;
using NextKind = MaintainJourneyPresentation::NextCheck::Kind;
using Action = MaintainPageAction;
using Kind = MaintainControlKind;

std::string bytesText(std::int64_t count) { return SharedFormatters::shared().bytes(count); }
std::string dateText(Date date) { return DateStyles::abbreviatedDateAndShortTime(date); }
// Only appends an "s", so the noun must have a regular plural. A count of 1 is singular and 0 is
// plural: "1 item", "0 items".
std::string plural(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Reads the enumerator's name from the EnumTraits table, using its numeric value as the index. The
// table must therefore list the enumerators in value order starting at 0; an enumerator missing
// from it would shift the labels or read past the end.
template <class E>
std::string capitalizedRawValue(E value) {
    std::string raw(json::EnumTraits<E>::cases[static_cast<std::size_t>(value)].second);
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char. Only the first byte changes, so a raw value "weekly" gives "Weekly".
    if (!raw.empty()) raw[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
    return raw;
}

bool automatic(const MaintainModePreferences& m) { return m.operation == MaintainModeOperation::automaticAfterNotice; }

// Old installers never count towards automation. A set holding only oldInstallers gives false, as
// does an empty set, while oldInstallers plus oldLogs gives true.
bool includesAutomatable(const MaintainModePreferences& m) {
    return std::any_of(m.categories.begin(), m.categories.end(),
                       [](MaintainModeCategory c) { return c != MaintainModeCategory::oldInstallers; });
}

// The first matching test decides, so the order is a priority list. A volume that is neither the
// startup volume nor connected reports externalVolume, and nothing about the routine is considered
// until the volume is usable.
State journeyState(const MaintainPageInputs& in, bool busy) {
    const auto& m = in.maintain;
    if (!in.volume.isStartup) return State::externalVolume;
    if (!in.volume.isConnected) return State::disconnected;
    // Must come before the busy test: a scan or cleanup run by Maintain itself can also make the
    // page busy, and would otherwise be described as waiting for another task.
    if (in.maintainIsWorking) return State::working;
    if (busy) return State::waiting;
    // Tested before enabled, so a routine that is off and has no categories first asks for a
    // choice of items instead of offering to turn on reminders.
    if (m.categories.empty()) return State::chooseCategories;
    if (!m.enabled) return State::off;
    // Outranks a pending proposal. In automatic mode without authorization the status card asks
    // for notifications, while present can still show the pending card below it.
    if (automatic(m) && in.authorization != MaintainNotificationAuthorization::authorized)
        return State::needsNotifications;
    if (m.pendingProposal) return State::pending;
    return State::active;
}

// Uses a different priority from journeyState: whether the routine is enabled comes first, so a
// disabled routine answers off even on an external or disconnected volume.
MaintainJourneyPresentation::NextCheck nextCheck(const MaintainPageInputs& in, bool busy) {
    using NC = MaintainJourneyPresentation::NextCheck;
    const auto& m = in.maintain;
    if (!m.enabled) return NC::of(NextKind::off);
    if (!(in.volume.isStartup && in.volume.isConnected)) return NC::of(NextKind::paused);
    if (in.maintainIsWorking) return NC::of(NextKind::checking);
    if (busy) return NC::of(NextKind::afterCurrentTask);
    if (m.pendingProposal) return NC::of(NextKind::afterPendingCleanup);
    // The comparison is strict. With a next evaluation at 10:00 and a current time of 10:00 the
    // check is already due, and a missing time also counts as due.
    if (m.nextEvaluationAt && *m.nextEvaluationAt > in.now) return NC::scheduled(*m.nextEvaluationAt);
    return NC::of(NextKind::due);
}

// Without a notifications panel on this desktop the denied state is a plain
// label: a button would open nothing.
MaintainControl notificationAction(MaintainNotificationAuthorization authorization, bool canOpenSettings) {
    switch (authorization) {
        case MaintainNotificationAuthorization::notDetermined:
            return {"Allow notifications…", Action::allowNotifications, Kind::secondary, ""};
        case MaintainNotificationAuthorization::authorized:
            return {"Allowed", Action::none, Kind::label, "checkmark.circle.fill"};
        case MaintainNotificationAuthorization::denied:
            if (!canOpenSettings) return {"Unavailable", Action::none, Kind::label, ""};
            return {"Open Notification Settings…", Action::openNotificationSettings, Kind::secondary, ""};
    }
    // Reached only if the value matches none of the enumerators. The switch has no default, so a
    // compiler can still warn when an enumerator is added without a case.
    return {"Allow notifications…", Action::allowNotifications, Kind::secondary, ""};
}

// The running activity is tested before the pending proposal, so the title changes from
// "Rechecking scheduled items" to "Moving approved items to Trash" once execution starts, even if
// the proposal is still stored.
std::string workingTitle(const MaintainPageInputs& in) {
    if (in.activity == MaintainPageActivity::purging) return "Finishing the Trash grace period";
    if (in.activity == MaintainPageActivity::executing) return "Moving approved items to Trash";
    if (in.maintain.pendingProposal) return "Rechecking scheduled items";
    return "Checking for routine clutter";
}

// Works in two layers. The switch picks icon, text and button from the journey state; the
// statements after it add the turn-off control, progress and check times from the inputs,
// whichever case ran. Needs p.journey and p.notificationAction to be filled already.
MaintainStatusCard statusCard(const MaintainPageInputs& in, const MaintainPagePresentation& p) {
    const auto& m = in.maintain;
    MaintainStatusCard card;
    switch (p.journey.state) {
        case State::externalVolume:
            card.icon = "externaldrive.badge.exclamationmark";
            card.title = "Maintain runs on your startup volume";
            card.detail = m.enabled ? "Your routine is saved. Checks wait while " + in.volume.name + " is selected."
                                    : "Select your startup disk to set up a routine.";
            card.action = MaintainControl{"Use startup volume", Action::useStartupVolume, Kind::primary, ""};
            break;
        case State::disconnected:
            card.icon = "externaldrive.badge.exclamationmark";
            card.title = "The startup volume is unavailable";
            card.detail = "Reconnect it to check. Your routine is saved.";
            card.action = MaintainControl{"Check connection", Action::checkConnection, Kind::primary, ""};
            break;
        case State::working:
            card.icon = "arrow.triangle.2.circlepath";
            card.title = workingTitle(in);
            card.detail =
                in.isScanning ? "You can leave this page." : "You can leave this page. Results go to Cleanup Receipts.";
            break;
        case State::waiting:
            card.icon = "clock";
            card.title = "Waiting for the current task";
            // An open cleanup plan makes the page busy too, but it ends only when the person
            // finishes or closes it, so the text says that and no button to view a task is
            // offered.
            if (in.hasActivePlan) {
                card.detail = "Finish or close your cleanup review first.";
            } else {
                card.detail = "Checks retry when the current task finishes.";
                card.action = MaintainControl{"View current task", Action::viewCurrentTask, Kind::secondary, ""};
            }
            break;
        case State::chooseCategories:
            card.icon = "checklist";
            card.title = "Choose what to check";
            card.detail = "Pick at least one item below.";
            card.action = MaintainControl{"Choose included items", Action::chooseIncludedItems, Kind::primary, ""};
            break;
        case State::off:
            card.icon = "calendar.badge.clock";
            card.title = "Keep routine clutter in check";
            card.detail = "Read-only checks. You approve every cleanup.";
            card.action = MaintainControl{"Turn on reminders", Action::turnOnReminders, Kind::primary, ""};
            break;
        // Sets no action here: the pending card that present adds for the same proposal carries
        // the review, run-now and skip controls.
        case State::pending:
            card.icon = "clock.badge.checkmark";
            card.title = "Automatic cleanup is pending";
            card.detail = "Review or skip it before it runs.";
            break;
        case State::needsNotifications:
            card.icon = "bell.badge";
            card.title = "Automatic cleanup needs notifications";
            card.detail = "Allow notifications to get advance notice.";
            // Shares the control used in the settings rows, so it can also be the plain
            // "Unavailable" label when permission is denied and the settings cannot be opened.
            card.action = p.notificationAction;
            break;
        case State::active:
            card.icon = "clock.badge.checkmark";
            if (automatic(m)) {
                card.title = "Automatic cleanup is authorized";
                // Automatic mode can be on while only old installers are chosen. Nothing would
                // then qualify for automation, so the text asks for caches or logs instead of
                // quoting the notice and the limit.
                card.detail = includesAutomatable(m)
                                  ? "Safe caches and logs move to Trash after " + std::to_string(m.advanceNoticeHours) +
                                        " hours’ notice, up to " + bytesText(bytes(m.automaticLimit)) + "."
                                  : "Your items need review. Include caches or logs to automate.";
            } else {
                card.title = "Reminders are on";
                card.detail = capitalizedRawValue(m.cadence) + " checks. Nothing moves without you.";
            }
            card.action = MaintainControl{"Check now", Action::checkNow, Kind::primary, "arrow.clockwise"};
            break;
    }
    // Does not require a connection, so a routine can still be turned off while the startup volume
    // is unavailable.
    card.showsTurnOff = m.enabled && in.volume.isStartup;
    // Depends on the work itself and not on the journey state, so progress also appears on the
    // external-volume card while Maintain is working.
    if (in.maintainIsWorking) {
        // A progress value counts only while a scan is running. Other work, such as moving items
        // to Trash, has no fraction to show and gets the indeterminate form.
        if (in.scanProgress && in.isScanning) {
            card.progress = MaintainStatusCard::Progress::determinate;
            const auto& progress = *in.scanProgress;
            card.progressValue = progress.fractionComplete();
            card.progressHeadline = progress.headline();
        } else {
            card.progress = MaintainStatusCard::Progress::indeterminate;
        }
    }
    // These conditions rule out the off and paused answers of nextCheck, so the line names a time,
    // a running or waiting check, or one that is due.
    if (m.enabled && in.volume.isStartup && in.volume.isConnected) {
        card.nextCheckLine = "Next check · " + p.journey.nextCheckDetail();
        if (m.lastEvaluationAt) card.lastCheckLine = "Last check · " + dateText(*m.lastEvaluationAt);
    }
    return card;
}

MaintainPendingCard pendingCard(const MaintainProposal& proposal, bool enabled) {
    MaintainPendingCard card;
    std::int64_t total = 0;
    // Goes through saturatingAdd because overflow of a plain signed addition would be undefined
    // behaviour.
    for (const auto& item : proposal.items) total = saturatingAdd(total, item.expectedSize);
    const auto count = static_cast<std::int64_t>(proposal.items.size());
    card.summary = bytesText(total) + " · " + plural(count, "item");
    card.scheduleLine = "Scheduled for " + dateText(proposal.scheduledFor) + ". Anything that changed is skipped.";
    card.enabled = enabled;
    card.review = {"Review scheduled items", Action::reviewScheduledItems, Kind::primary, ""};
    card.menu = {{"Recheck & clean now", Action::recheckAndCleanNow, Kind::borderless, ""},
                 {"Skip this cleanup", Action::skipThisCleanup, Kind::borderless, ""}};
    return card;
}

// Chooses the row text by scan status and adds controls only where they lead somewhere. The noScan
// case shares the stale wording to keep the switch complete; present does not build this card for
// it.
MaintainFindingsCard findingsCard(const MaintainPageInputs& in, const MaintainJourneyFindings& f) {
    using Status = MaintainJourneyFindings::Status;
    MaintainFindingsCard card;
    const MaintainControl openCleanup{"Open Cleanup", Action::openCleanup, Kind::secondary, ""};
    switch (f.status) {
        case Status::noScan:
        case Status::stale:
            card.row.title = "A fresh check is needed";
            card.row.detail = "Over a day old. Check now to update.";
            break;
        case Status::incomplete:
            card.row.title = "Some locations were not checked";
            card.row.detail = automatic(in.maintain) ? "Automatic cleanup needs a complete check."
                                                     : "Some folders couldn’t be read.";
            // An incomplete scan may still have found something, so Cleanup is offered if there is
            // at least one finding and the results are usable. The scan-limits link follows in
            // either case.
            if (f.itemCount >= 1 && in.hasUsableResults) card.controls.push_back(openCleanup);
            card.controls.push_back({"Review scan limits", Action::reviewScanLimits, Kind::link, ""});
            break;
        case Status::current:
            if (f.itemCount == 0) {
                card.row.title = "No matching items in checked locations";
                card.row.detail = "Nothing to clean right now.";
            } else {
                card.row.title = plural(f.itemCount, "finding") + " · " + bytesText(f.totalBytes);
                card.row.detail = "They are listed in Cleanup.";
                card.controls.push_back(openCleanup);
            }
            break;
    }
    return card;
}

// Looks through the whole history and so does not depend on its order. Records of other origins
// are skipped, the first of two equal completion times wins, and no match gives nullopt. The
// result is a copy, so it does not depend on the lifetime of the vector.
std::optional<CleanupRecord> latestReceipt(const std::vector<CleanupRecord>& history) {
    const CleanupRecord* latest = nullptr;
    for (const auto& record : history)
        if (record.origin == CleanupOrigin::maintainMode && (!latest || record.completedAt > latest->completedAt))
            latest = &record;
    if (!latest) return std::nullopt;
    return *latest;
}

MaintainPicker picker(std::string name, std::vector<std::string> labels, int selected) {
    return {std::move(name), std::move(labels), selected};
}

// Finds the position for a picker's selected index: tenGB in kMaintainLimits gives 1. A value
// absent from the array gives 0, so the picker then shows its first choice.
template <class Array, class Value>
int indexOf(const Array& array, const Value& value) {
    const auto it = std::find(array.begin(), array.end(), value);
    return it == array.end() ? 0 : static_cast<int>(it - array.begin());
}

// Builds each label list by walking the same constant array that indexOf searches. Labels and
// values must keep the same order, because the view turns the chosen index back into a value.
MaintainScheduleCard scheduleCard(const MaintainPageInputs& in, const MaintainPagePresentation& p, bool enabled) {
    const auto& m = in.maintain;
    MaintainScheduleCard card;
    card.enabled = enabled;
    std::vector<std::string> cadences;
    for (auto c : kMaintainCadences) cadences.push_back(capitalizedRawValue(c));
    card.rows.push_back({"Check frequency", "Runs while Dravik is open", std::nullopt,
                         picker("Check frequency", cadences, indexOf(kMaintainCadences, m.cadence))});
    // While the routine is off only the check frequency can be set; the floor and notification
    // rows would have no effect to describe.
    if (!m.enabled) return card;
    std::vector<std::string> floors;
    // The empty optional is the "Off" choice. Being first in kMaintainFloors, it has index 0, and
    // an unset floor compares equal to it.
    for (auto f : kMaintainFloors) floors.push_back(f ? bytesText(bytes(*f)) : "Off");
    card.rows.push_back({"Keep free", "Below it, the tray icon’s dot turns red", std::nullopt,
                         picker("Keep free", floors, indexOf(kMaintainFloors, m.freeSpaceFloor))});
    MaintainSettingsRow notifications;
    switch (in.authorization) {
        case MaintainNotificationAuthorization::notDetermined:
            notifications.title = "Reminders appear in Dravik";
            notifications.detail = "Needed for automatic cleanup";
            break;
        case MaintainNotificationAuthorization::authorized:
            notifications.title = "Notifications allowed";
            notifications.detail = "Reminders and notices can reach you";
            break;
        case MaintainNotificationAuthorization::denied:
            notifications.title = "Notifications are off";
            notifications.detail = "Needed for automatic cleanup";
            break;
    }
    notifications.control = p.notificationAction;
    card.rows.push_back(std::move(notifications));
    return card;
}

// Lists the rows in the order of kMaintainCategories. The "Review only" tag on installers matches
// includesAutomatable, which leaves that category out of automation.
MaintainIncludedItemsCard includedItemsCard(const MaintainPageInputs& in, bool enabled) {
    MaintainIncludedItemsCard card;
    card.enabled = enabled;
    auto checked = [&](MaintainModeCategory c) { return in.maintain.categories.contains(c); };
    card.rows = {
        {MaintainModeCategory::applicationCaches, "Application caches", "", "Unchanged for 14+ days",
         checked(MaintainModeCategory::applicationCaches)},
        {MaintainModeCategory::oldLogs, "Old logs and diagnostics", "", "Unchanged for 30+ days",
         checked(MaintainModeCategory::oldLogs)},
        {MaintainModeCategory::oldInstallers, "Old installers and disk images", "Review only",
         "DMG, PKG and ISO files unchanged for 90+ days", checked(MaintainModeCategory::oldInstallers)},
    };
    return card;
}

// In automatic mode the text depends on whether any chosen category can be automated; in reminders
// mode it depends on authorization, and adds a hint when notifications still stand in the way.
std::string automaticOperationDetail(const MaintainPageInputs& in) {
    const auto& m = in.maintain;
    if (automatic(m))
        return includesAutomatable(m)
                   ? "Unchanged safe caches and logs, after " + std::to_string(m.advanceNoticeHours) + " hours’ notice"
                   : "Include caches or logs to automate";
    return in.authorization == MaintainNotificationAuthorization::authorized
               ? "You approve each cleanup"
               : "You approve each cleanup. Allow notifications to automate.";
}

// The first row switches between the two operations, and its control depends on what is possible
// now: leave automatic mode, authorize it once notifications are allowed, or otherwise deal with
// notifications first.
MaintainPermissionCard permissionCard(const MaintainPageInputs& in, const MaintainPagePresentation& p, bool enabled) {
    const auto& m = in.maintain;
    MaintainPermissionCard card;
    card.enabled = enabled;
    MaintainSettingsRow operation;
    operation.title = automatic(m) ? "Automatic after notice" : "Reminders only";
    operation.detail = automaticOperationDetail(in);
    if (automatic(m))
        operation.control = MaintainControl{"Use reminders only", Action::useRemindersOnly, Kind::secondary, ""};
    else if (in.authorization == MaintainNotificationAuthorization::authorized)
        operation.control =
            MaintainControl{"Authorize automatic cleanup…", Action::confirmAutomaticCleanup, Kind::secondary, ""};
    else
        operation.control = p.notificationAction;
    card.rows.push_back(std::move(operation));
    // The per-run limit and the Trash choice apply to automatic cleanup only, so reminders mode
    // ends with the operation row.
    if (!automatic(m)) return card;
    std::vector<std::string> limits;
    for (auto l : kMaintainLimits) limits.push_back(bytesText(bytes(l)));
    card.rows.push_back({"Per-run limit", "Anything over it waits for you", std::nullopt,
                         picker("Per-run ceiling", limits, indexOf(kMaintainLimits, m.automaticLimit))});
    const std::string days = std::to_string(m.trashGraceDays);
    // Keeping items in Trash takes effect at once, whereas authorizing final removal is a confirm
    // action, which performMaintainAction leaves to the page so that the person is asked first.
    if (m.permanentlyRemoveStagedItems)
        card.rows.push_back({days + "-day Trash grace period", "Only items Maintain moved, after " + days + " days",
                             MaintainControl{"Keep in Trash", Action::keepInTrash, Kind::secondary, ""}, std::nullopt});
    else
        card.rows.push_back(
            {"Keep staged items in Trash", "Items stay until you empty Trash",
             MaintainControl{"Authorize final removal…", Action::confirmFinalRemoval, Kind::secondary, ""},
             std::nullopt});
    return card;
}

}  // namespace

MaintainPageInputs MaintainPageInputs::read(const MaintainPort& model) {
    MaintainPageInputs in;
    in.volume = model.selectedVolume();
    const AppPreferences& preferences = model.preferences();
    in.maintain = preferences.maintainMode;
    // Copying into a set drops duplicate paths.
    in.keptPaths = {preferences.keptCandidatePaths.begin(), preferences.keptCandidatePaths.end()};
    in.isScanning = model.isScanning();
    in.activity = model.cleanupActivity();
    in.hasActivePlan = model.hasActivePlan();
    // Stores only the address, so the inputs must not be used after the model destroys or moves
    // this snapshot. The pointer is never null here; present's null branch serves inputs built in
    // another way.
    in.snapshot = &model.snapshot();
    in.scanProgress = model.scanProgress();
    in.hasUsableResults = model.hasUsableResults();
    in.history = model.selectedVolumeHistory();
    in.maintainIsWorking = model.maintainIsWorking();
    in.authorization = model.maintainNotificationAuthorization();
    in.canOpenNotificationSettings = model.canOpenNotificationSettings();
    in.scheduledCleanupReviewID = model.scheduledCleanupReviewID();
    // The time is read once, so the next check and the findings are judged against the same
    // moment.
    in.now = model.now();
    in.home = model.homeFolder();
    return in;
}

bool MaintainPagePresentation::shows(MaintainCard card) const {
    return std::find(cards.begin(), cards.end(), card) != cards.end();
}

// Fills the parts in dependency order: busy flag, journey, findings, notification control, then
// the status card that uses them. The cards vector is built in display order, so moving a
// push_back moves the card on the page.
MaintainPagePresentation present(const MaintainPageInputs& in) {
    const auto& m = in.maintain;
    MaintainPagePresentation p;
    // An open plan counts as busy even with no scan or cleanup running. Maintain's own work is
    // tracked separately in maintainIsWorking.
    p.isBusy = in.isScanning || in.activity != MaintainPageActivity::idle || in.hasActivePlan;
    p.journey.state = journeyState(in, p.isBusy);
    p.journey.nextCheck = nextCheck(in, p.isBusy);
    p.findings = in.snapshot ? MaintainJourneyFindings::make(*in.snapshot, in.volume.id, m.categories, in.keptPaths,
                                                             in.now)
                             : MaintainJourneyFindings{};
    p.notificationAction = notificationAction(in.authorization, in.canOpenNotificationSettings);
    p.status = statusCard(in, p);

    const std::string hours = std::to_string(m.advanceNoticeHours);
    // Both confirmations are prepared on each call, before the early return, with the current
    // settings in their text. A notice of 24 hours reads "After 24 hours’ notice".
    p.automaticConfirmation = {
        "Authorize automatic cleanup?",
        "After " + hours +
            " hours’ notice, Dravik may move only unchanged, Safe to remove application caches and old logs to Trash, "
            "up to " +
            bytesText(bytes(m.automaticLimit)) +
            " per run. Installers, personal files, application leftovers, Docker storage, and anything that changed "
            "remain untouched.",
        false};
    p.removalConfirmation = {
        "Authorize permanent removal after " + std::to_string(m.trashGraceDays) + " days?",
        "Only exact recovery items previously moved to Trash by Maintain Mode are eligible. Dravik rechecks their "
        "recorded filesystem identity and size. Changed, substituted, manually added, and unrelated Trash items are "
        "never removed. This action cannot be undone after the grace period.",
        true};

    // The ids must match: a review request left over from a proposal that has since been replaced
    // opens nothing. This also comes before the volume check, so a review can be presented while
    // another volume is selected.
    if (m.pendingProposal && in.scheduledCleanupReviewID && m.pendingProposal->id == *in.scheduledCleanupReviewID)
        p.scheduledReview = m.pendingProposal;

    // On an external or disconnected volume the page consists of the status card alone. The
    // schedule and included-items members then keep their defaults, so readers should consult
    // cards or shows() before drawing them.
    if (!(in.volume.isStartup && in.volume.isConnected)) return p;
    // Settings are locked during any work, so they cannot be changed from the page in the middle
    // of a check or cleanup. The same flag governs the pending card.
    const bool settingsEnabled = !p.isBusy && !in.maintainIsWorking;
    if (m.enabled && !in.maintainIsWorking) {
        // A pending cleanup takes the place of the findings, so the two cards never appear
        // together. Both are left out while Maintain is working.
        if (m.pendingProposal) {
            p.pending = pendingCard(*m.pendingProposal, settingsEnabled);
            p.cards.push_back(MaintainCard::pendingCleanup);
        } else if (p.findings.status != MaintainJourneyFindings::Status::noScan && !m.categories.empty()) {
            p.findingsCard = findingsCard(in, p.findings);
            p.cards.push_back(MaintainCard::findings);
        }
    }
    // Does not depend on the routine being enabled: the last automatic cleanup remains visible
    // after Maintain is turned off.
    if (auto receipt = latestReceipt(in.history)) {
        MaintainReceiptCard card;
        card.row.title = bytesText(receipt->movedBytes) + " moved to Trash" +
                         (receipt->failures.empty() ? "" : " · some items skipped");
        card.row.detail = dateText(receipt->completedAt);
        card.row.control = MaintainControl{"View receipt", Action::viewReceipt, Kind::secondary, ""};
        card.recordID = receipt->id;
        p.receipt = std::move(card);
        p.cards.push_back(MaintainCard::receipt);
    }
    // Schedule and included items are shown even when the routine is off, so it can be set up
    // beforehand. The permission card needs an enabled routine.
    p.schedule = scheduleCard(in, p, settingsEnabled);
    p.cards.push_back(MaintainCard::schedule);
    p.includedItems = includedItemsCard(in, settingsEnabled);
    p.cards.push_back(MaintainCard::includedItems);
    if (m.enabled) {
        p.permission = permissionCard(in, p, settingsEnabled);
        p.cards.push_back(MaintainCard::permission);
    }
    return p;
}

// Returns true when the action belongs to the model, not when it had an effect. False tells the
// caller to handle the action itself, or that there is nothing to do, as for none.
bool performMaintainAction(MaintainPort& model, MaintainPageAction action,
                           const MaintainPagePresentation& presentation) {
    switch (action) {
        case Action::useStartupVolume: model.selectStartupVolume(); return true;
        case Action::checkConnection: model.refreshVolumes(); return true;
        case Action::viewCurrentTask:
        case Action::openCleanup: model.setSection(AppSection::clean); return true;
        case Action::turnOnReminders: model.setMaintainModeEnabled(true); return true;
        case Action::turnOff: model.setMaintainModeEnabled(false); return true;
        case Action::checkNow: model.checkMaintainModeNow(); return true;
        case Action::allowNotifications: model.requestMaintainNotificationPermission(); return true;
        case Action::openNotificationSettings: model.openNotificationSettings(); return true;
        case Action::reviewScheduledItems: model.reviewPendingMaintainCleanup(); return true;
        case Action::recheckAndCleanNow: model.runPendingMaintainCleanupNow(); return true;
        case Action::skipThisCleanup: model.skipPendingMaintainCleanup(); return true;
        case Action::viewReceipt:
            // Uses the record id stored in the presentation, so the receipt that opens is the one
            // that was drawn, even if a newer one has arrived since. Without a receipt the action
            // is still reported as handled.
            if (presentation.receipt) model.showCleanupHistory(presentation.receipt->recordID);
            return true;
        case Action::useRemindersOnly: model.setMaintainModeOperation(MaintainModeOperation::remindersOnly); return true;
        case Action::keepInTrash: model.setPermanentRemovalEnabled(false); return true;
        case Action::none:
        case Action::chooseIncludedItems:
        case Action::reviewScanLimits:
        case Action::confirmAutomaticCleanup:
        case Action::confirmFinalRemoval: return false;
    }
    return false;
}

// Separate from performMaintainAction because an action carries no value. The new limit is stored
// first and the pending proposal is then invalidated, since it was made under the earlier limit.
// The lambda captures the limit by value and so does not refer to this call's parameter.
void writeMaintainPerRunLimit(MaintainPort& model, MaintainAutomaticLimit limit) {
    model.editPreferences([limit](AppPreferences& preferences) { preferences.maintainMode.automaticLimit = limit; });
    model.invalidatePendingMaintainProposal();
}

}  // namespace dravik

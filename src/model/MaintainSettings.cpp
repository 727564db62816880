// The person's changes to Maintain Mode: on and off, reminders or automatic
// cleanup, notification permission, final removal, cadence and categories.
// Each field is written on its own (MaintainEngine::write), so the page
// redraws at every step and a running automatic cleanup sees the change at
// its next item.

#include <string>

#include "maintain/MaintainModePolicy.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/MaintainEngine.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"

namespace dravik {

namespace {

constexpr const char* kStartupDiskOnly =
    "Maintain Mode works on the startup disk only. Other disks are never cleaned automatically.";
constexpr const char* kOnWithCheckNow =
    "Maintain Mode is on in reminders-only mode. Dravik will run a read-only check now.";
constexpr const char* kOnWithInAppReminders =
    "Maintain Mode is on in reminders-only mode. Reminders will appear in Dravik until notifications are allowed.";
constexpr const char* kOff = "Maintain Mode is off. Existing items in Trash were not changed.";
constexpr const char* kSwitchToStartup = "Switch to the startup disk before changing Maintain Mode.";
constexpr const char* kRemindersOnly = "Maintain Mode will remind you, but will not move files automatically.";
constexpr const char* kAutomaticAuthorized =
    "Automatic cleanup is authorized only for unchanged, safe caches and logs within the selected limit.";
// True whether or not the desktop has a notifications panel to offer.
constexpr const char* kAutomaticDenied =
    "Desktop notifications are off for Dravik: no notification service answers. Start one, or turn notifications on "
    "in your desktop’s settings, before authorizing automatic cleanup. Maintain Mode remains on in reminders-only "
    "mode.";
constexpr const char* kNotificationsAllowed =
    "Dravik notifications are allowed. Automatic cleanup can now be authorized separately.";
constexpr const char* kNotificationsRefused =
    "The desktop did not allow notifications. Maintain Mode will continue with in-app reminders only.";
constexpr const char* kFinalRemovalNeedsPermission =
    "Allow Dravik notifications before authorizing final removal. Maintain Mode remains in reminders-only mode.";
constexpr const char* kFinalRemovalOff =
    "Automatic permanent removal is off. Maintain Mode items will remain in Trash until you act.";

}  // namespace

// Turning on needs the startup volume and begins in reminders-only mode with final removal off and
// no proposal, even if Maintain Mode was on already; automatic cleanup has to be authorized anew.
// Turning off has no volume test, so it works whatever is selected.
void MaintainEngine::setMaintainModeEnabled(bool enabled) {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    // First, also when refused: a permission answer or an automatic cleanup
    // still under way loses its authority.
    m.maintain.raiseMaintainAuthorizationGeneration();

    if (enabled) {
        if (!m.volume.selectedVolume()->isStartup) return m.navigation.setErrorMessage(kStartupDiskOnly);
        const Date now = m.environment.now();
        write(m, [](MaintainModePreferences& p) { p.enabled = true; });
        write(m, [](MaintainModePreferences& p) { p.operation = MaintainModeOperation::remindersOnly; });
        write(m, [](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = false; });
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [now](MaintainModePreferences& p) { p.nextEvaluationAt = now; });
        // Permission changes just the wording; Maintain Mode is on either way.
        m.navigation.setNotice(m.maintain.maintainNotificationAuthorization().value() == MaintainNotificationAuthorization::authorized
                           ? kOnWithCheckNow
                           : kOnWithInAppReminders);
        return checkMaintainModeNow();
    }

    // This path leaves nextEvaluationAt as it is: turning on again overwrites it with the current
    // time.
    write(m, [](MaintainModePreferences& p) { p.enabled = false; });
    write(m, [](MaintainModePreferences& p) { p.operation = MaintainModeOperation::remindersOnly; });
    write(m, [](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = false; });
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    m.maintain.cancelWakeup();
    m_plannedDelay.reset();
    // The scan and the cleanup slot are cancelled just when Maintain Mode itself is at work, so
    // other work in them keeps running. The flag must be read before it is lowered below, or
    // neither would be cancelled.
    if (m.activity.maintainIsWorking().value()) {
        m.scan.cancel();
        m.cleanupSlot.cancel();
    }
    m.maintain.cancelMaintainWork();
    m.activity.setMaintainIsWorking(false);
    m.maintain.notifications().clearAllMaintainNotifications();
    m.navigation.setNotice(kOff);
}

// Going back to reminders takes effect at once and needs no permission, even while Maintain Mode
// is off. Automatic cleanup merely starts a permission request here; the setting is written later,
// in automaticCleanupAnswered, if the answer still counts.
void MaintainEngine::setMaintainModeOperation(MaintainModeOperation operation) {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    m.maintain.raiseMaintainAuthorizationGeneration();
    if (!m.volume.selectedVolume()->isStartup) return m.navigation.setErrorMessage(kSwitchToStartup);

    if (operation == MaintainModeOperation::remindersOnly) {
        write(m, [](MaintainModePreferences& p) { p.operation = MaintainModeOperation::remindersOnly; });
        // Final removal goes off together with automatic cleanup, so it has to be switched on
        // separately again later.
        write(m, [](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = false; });
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        m.maintain.notifications().clearProposalNotifications();
        m.navigation.setNotice(kRemindersOnly);
        return scheduleWakeup();
    }

    // Automatic cleanup cannot be authorized while Maintain Mode is off; the call then ends
    // without a message.
    if (!m.settings.preferences().maintainMode.enabled) return;
    // The answer counts only while nothing it was asked under has changed:
    // a newer generation, other storage services, Maintain Mode turned off
    // or another volume make it void. The request itself is not kept.
    const std::uint64_t generation = m.maintain.maintainAuthorizationGeneration();
    // Both numbers are taken after the raise above and copied into the callback. Say the raise
    // gave 5 and a second call gives 6 before the first answer arrives: the first callback finds 6
    // instead of 5 and returns, so the older request has no effect.
    const std::uint64_t services = m.volume.storageServiceGeneration();
    m.maintain.notifications().requestAuthorization(
        m_steps.answer(m_model, [this, generation, services](Parts& m, MaintainNotificationAuthorization permission) {
            // Compares with the state at the time of the answer. A void answer is dropped whole:
            // not even the permission is recorded.
            if (m.maintain.maintainAuthorizationGeneration() != generation || m.volume.storageServiceGeneration() != services ||
                !m.settings.preferences().maintainMode.enabled || !m.volume.selectedVolume()->isStartup)
                return;
            automaticCleanupAnswered(m, permission);
        }));
}

// Records the permission, then settles the operation. A refusal also undoes an automatic mode
// authorized earlier, together with final removal and the pending proposal, but leaves Maintain
// Mode enabled.
void MaintainEngine::automaticCleanupAnswered(Parts& m, MaintainNotificationAuthorization permission) {
    m.maintain.setNotificationAuthorization(permission);
    if (permission == MaintainNotificationAuthorization::authorized) {
        const Date now = m.environment.now();
        write(m, [](MaintainModePreferences& p) { p.operation = MaintainModeOperation::automaticAfterNotice; });
        // Makes a check due now, so the new mode does not wait for the old date.
        write(m, [now](MaintainModePreferences& p) { p.nextEvaluationAt = now; });
        m.navigation.setNotice(kAutomaticAuthorized);
        return scheduleWakeup();
    }
    write(m, [](MaintainModePreferences& p) { p.operation = MaintainModeOperation::remindersOnly; });
    write(m, [](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = false; });
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    m.navigation.setErrorMessage(kAutomaticDenied);
    scheduleWakeup();
}

// Has none of the generation, volume or enabled tests of setMaintainModeOperation, because the
// answer authorizes no cleanup: it is recorded and picks a notice. The recorded value is what
// setPermanentRemovalEnabled tests later.
void MaintainEngine::requestMaintainNotificationPermission() {
    auto model = m_model.lock();
    if (!model) return;
    // Allowing notifications never turns automatic cleanup on by itself.
    model->maintain.notifications().requestAuthorization(
        m_steps.answer(m_model, [](Parts& m, MaintainNotificationAuthorization permission) {
            m.maintain.setNotificationAuthorization(permission);
            m.navigation.setNotice(permission == MaintainNotificationAuthorization::authorized ? kNotificationsAllowed
                                                                                              : kNotificationsRefused);
        }));
}

// Switching on requires notifications to be authorized, and any other permission state refuses it
// before a write; switching off skips that test.
void MaintainEngine::setPermanentRemovalEnabled(bool enabled) {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    if (enabled && m.maintain.maintainNotificationAuthorization().value() != MaintainNotificationAuthorization::authorized)
        return m.navigation.setErrorMessage(kFinalRemovalNeedsPermission);
    write(m, [enabled](MaintainModePreferences& p) { p.permanentlyRemoveStagedItems = enabled; });
    // The waiting time in the text comes from the settings: with trashGraceDays at 7 it reads
    // "after 7 days in Trash".
    if (enabled)
        m.navigation.setNotice("Exact Maintain Mode items may be permanently removed after " +
                       std::to_string(m.settings.preferences().maintainMode.trashGraceDays) +
                       " days in Trash. Changed or substituted items fail closed.");
    else
        m.navigation.setNotice(kFinalRemovalOff);
    // Removal dates count for the wake-up only while the switch is on.
    scheduleWakeup();
}

// Moves the next check and keeps a pending proposal, in contrast to a category change, which
// discards it. The date is written even while Maintain Mode is off.
void MaintainEngine::setMaintainCadence(MaintainModeCadence cadence) {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const Date now = m.environment.now();
    // The cadence goes first, so observers do not see the new date beside the old cadence.
    write(m, [cadence](MaintainModePreferences& p) { p.cadence = cadence; });
    // One step of the new cadence from now, not from the last check.
    write(m, [cadence, now](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(cadence, now); });
    scheduleWakeup();
}

void MaintainEngine::setMaintainCategory(MaintainModeCategory category, bool included) {
    auto model = m_model.lock();
    if (!model) return;
    // Written (and announced) even when the set already is as asked.
    write(*model, [category, included](MaintainModePreferences& p) {
        if (included)
            p.categories.insert(category);
        else
            p.categories.erase(category);
    });
    // Runs after the write, so the check it makes due finds the new set. It also runs when the set
    // did not change: repeating a choice still drops the pending proposal, which is then worked
    // out afresh by a later check.
    invalidatePendingMaintainProposal();
}

}  // namespace dravik

/*
 * Holds the switches that stop or limit Maintain Mode's automatic work, and the timers that wake
 * it. Withdrawing authority goes through the generation first, then the settings, then the running
 * work. A notification permission that is no longer authorized leads into that same path. The
 * timers run in the sampling group, apart from the permission reads, which use the model's
 * ordinary tasks.
 */
#include "model/MaintainAccess.h"

namespace dravik {

MaintainAccess::MaintainAccess(const ModelEnvironment& environment, ModelSettings& settings,
                               ModelNavigation& navigation, std::shared_ptr<MaintainNotificationServicing> notifications)
    : m_env(environment),
      m_settings(settings),
      m_navigation(navigation),
      m_notifications(std::move(notifications)),
      m_steps(environment.mainExecutor, environment.tasks),
      m_sampling(environment.mainExecutor, environment.samplingTasks) {}

// Neither the alarm nor the repeating check is left to end by itself, so both are cancelled while
// the members are still whole.
MaintainAccess::~MaintainAccess() {
    m_wakeup.cancel();
    m_floorChecks.cancel();
}

void MaintainAccess::setHooks(std::shared_ptr<MaintainModeHooks> hooks) { m_hooks = std::move(hooks); }

MaintainModeHooks& MaintainAccess::hooks() const {
    static NoMaintainMode none;
    return m_hooks ? *m_hooks : none;
}

void MaintainAccess::raiseMaintainAuthorizationGeneration() {
    // Advanced before the engine is told, so that an engine reading the generation in its handler
    // sees the new one.
    m_authorizationGeneration.advance();
    hooks().maintainAuthorityChanged();
}

void MaintainAccess::downgradeMaintainModeToReminders(const std::string& message) {
    // First of all, so that work holding the old generation is out of date before the settings
    // change. The engine's handler therefore runs while the preferences still hold their old
    // values.
    raiseMaintainAuthorizationGeneration();
    m_settings.editPreferences([](AppPreferences& p) { p.maintainMode.operation = MaintainModeOperation::remindersOnly; });
    m_settings.editPreferences([](AppPreferences& p) { p.maintainMode.permanentlyRemoveStagedItems = false; });
    m_settings.editPreferences([](AppPreferences& p) { p.maintainMode.pendingProposal.reset(); });
    cancelMaintainWork();
    m_notifications->clearProposalNotifications();
    m_navigation.setNotice(message);
    // Last, so the engine schedules from the changed preferences, with the old proposal gone.
    hooks().scheduleWakeup();
}

void MaintainAccess::refreshMaintainNotificationAuthorization() {
    // Advanced at the call, not when the question is sent: of two quick calls both may ask, but
    // only the second one's answer is published.
    m_notificationRefreshGeneration.advance();
    m_steps.onMain([this, asked = m_notificationRefreshGeneration.mark()] {
        m_notifications->authorizationState([this, alive = m_steps.lifetime(),
                                             asked](MaintainNotificationAuthorization authorization) {
            // A later refresh has asked again: its answer is the one to publish.
            if (alive.ended() || !asked.isCurrent()) return;
            m_maintainNotificationAuthorization.set(authorization);
            // Any answer but authorized counts as lost, notDetermined included. The downgrade sets
            // remindersOnly, so a second such answer returns here and the notice is not repeated.
            if (authorization == MaintainNotificationAuthorization::authorized ||
                m_settings.preferences().maintainMode.operation != MaintainModeOperation::automaticAfterNotice)
                return;
            downgradeMaintainModeToReminders(kNotificationPermissionLostNotice);
        });
    });
}

void MaintainAccess::armWakeup(double seconds, std::function<void()> job) {
    // The wait never ends by itself: like the sampling loop it stays out of
    // the model's tasks, in the group that is waited for once it is cancelled.
    m_wakeup = MainThreadAlarm::after(m_env.mainExecutor, m_env.clock, seconds, std::move(job), m_env.samplingTasks);
}

void MaintainAccess::startFloorChecks(double period, std::function<void()> job) {
    // Replacing the slot cancels the task it held.
    m_floorChecks = m_sampling.repeat(m_env.clock, period, true, std::move(job));
}

}  // namespace dravik

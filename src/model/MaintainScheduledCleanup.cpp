// The person's answers to an announced automatic cleanup: look at it, run
// it before its notice ends, or skip it; and its withdrawal when a setting
// that shaped it changes.

#include <string>

#include "maintain/MaintainModePolicy.h"
#include "model/CleanupReview.h"
#include "model/MaintainAccess.h"
#include "model/MaintainEngine.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"

namespace dravik {

namespace {

constexpr const char* kReviewOnStartup = "Select the startup volume to review this scheduled cleanup.";
constexpr const char* kRunOnStartup = "Select the startup volume before running scheduled cleanup.";
constexpr const char* kWaitForCurrent = "Wait for the current operation to finish.";
constexpr const char* kSkipped = "This automatic cleanup was skipped. No files were moved.";

}  // namespace

// Finds the proposal the person is answering, or nothing. The checks run in order: startup volume
// selected, proposal pending, proposal made for this volume. The first and last failures set an
// error message, while a missing proposal returns silently. The result is a copy, so it stays
// valid after a later write clears the stored one.
std::optional<MaintainProposal> MaintainEngine::proposalToAnswer(Parts& m, const char* notStartup) {
    if (!m.volume.selectedVolume()->isStartup) {
        m.navigation.setErrorMessage(notStartup);
        return std::nullopt;
    }
    const auto& pending = m.settings.preferences().maintainMode.pendingProposal;
    if (!pending) return std::nullopt;
    // A proposal without a volume id passes. One made for volume A while B is selected is refused,
    // named by its volumeName or as "another volume".
    if (pending->volumeID && *pending->volumeID != m.volume.selectedVolume()->id) {
        m.navigation.setErrorMessage("This proposal belongs to " + pending->volumeName.value_or("another volume") +
                             " and will not run here.");
        return std::nullopt;
    }
    return pending;
}

void MaintainEngine::reviewPendingMaintainCleanup() {
    // The locked pointer keeps the model alive until the method returns; once the model is gone
    // the call does nothing.
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const auto proposal = proposalToAnswer(m, kReviewOnStartup);
    if (!proposal) return;
    m.navigation.setSection(AppSection::maintain);
    m.review.setScheduledCleanupReviewID(proposal->id);
}

void MaintainEngine::runPendingMaintainCleanupNow() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const auto proposal = proposalToAnswer(m, kRunOnStartup);
    if (!proposal) return;
    // Tested before the wake-up is cancelled, so a refused run leaves both the proposal and its
    // schedule as they were.
    if (isBusy(m)) return m.navigation.setNotice(kWaitForCurrent);
    // The safety scan's end decides what moves, and plans the next wake-up.
    m.maintain.cancelWakeup();
    m_plannedDelay.reset();
    m.scan.beginScan(ScanPurpose::maintainExecution(proposal->id), false, false);
}

// Has no startup volume test, unlike review and run. With nothing pending it returns before the
// schedule is touched, so a repeated call does not push the next check further away.
void MaintainEngine::skipPendingMaintainCleanup() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    if (!m.settings.preferences().maintainMode.pendingProposal) return;
    const Date now = m.environment.now();
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    write(m, [now](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
    m.maintain.notifications().clearProposalNotifications();
    m.navigation.setNotice(kSkipped);
    scheduleWakeup();
}

// Unlike skipping, this does not stop when no proposal is pending: the next check is still made
// due now, or cleared while Maintain Mode is off. It sets no notice.
void MaintainEngine::invalidatePendingMaintainProposal() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const Date now = m.environment.now();
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    // A check under the new settings is due at once while Maintain Mode is on.
    write(m, [now](MaintainModePreferences& p) {
        if (p.enabled)
            p.nextEvaluationAt = now;
        else
            p.nextEvaluationAt.reset();
    });
    m.maintain.notifications().clearProposalNotifications();
    scheduleWakeup();
}

}  // namespace dravik

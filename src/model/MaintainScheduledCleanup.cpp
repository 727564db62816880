// The person's answers to an announced automatic cleanup: look at it, run
// it before its notice ends, or skip it; and its withdrawal when a setting
// that shaped it changes.

#include <string>

#include "maintain/MaintainModePolicy.h"
#include "model/MaintainEngine.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

constexpr const char* kReviewOnStartup = "Select the startup volume to review this scheduled cleanup.";
constexpr const char* kRunOnStartup = "Select the startup volume before running scheduled cleanup.";
constexpr const char* kWaitForCurrent = "Wait for the current operation to finish.";
constexpr const char* kSkipped = "This automatic cleanup was skipped. No files were moved.";

}  // namespace

std::optional<MaintainProposal> MaintainEngine::proposalToAnswer(TessikModel& m, const char* notStartup) {
    if (!m.m_selectedVolume->isStartup) {
        m.m_errorMessage.set(notStartup);
        return std::nullopt;
    }
    const auto& pending = m.m_storedPreferences.maintainMode.pendingProposal;
    if (!pending) return std::nullopt;
    if (pending->volumeID && *pending->volumeID != m.m_selectedVolume->id) {
        m.m_errorMessage.set("This proposal belongs to " + pending->volumeName.value_or("another volume") +
                             " and will not run here.");
        return std::nullopt;
    }
    return pending;
}

void MaintainEngine::reviewPendingMaintainCleanup() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    const auto proposal = proposalToAnswer(m, kReviewOnStartup);
    if (!proposal) return;
    m.m_section.set(AppSection::maintain);
    m.m_scheduledCleanupReviewID.set(proposal->id);
}

void MaintainEngine::runPendingMaintainCleanupNow() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    const auto proposal = proposalToAnswer(m, kRunOnStartup);
    if (!proposal) return;
    if (isBusy(m)) return m.m_notice.set(kWaitForCurrent);
    // The safety scan's end decides what moves, and plans the next wake-up.
    m.m_maintainTask.cancel();
    m_plannedDelay.reset();
    m.beginScan(ScanPurpose::maintainExecution(proposal->id), false, false);
}

void MaintainEngine::skipPendingMaintainCleanup() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    if (!m.m_storedPreferences.maintainMode.pendingProposal) return;
    const Date now = m.now();
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    write(m, [now](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
    m.m_maintainNotifications->clearProposalNotifications();
    m.m_notice.set(kSkipped);
    scheduleWakeup();
}

void MaintainEngine::invalidatePendingMaintainProposal() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    const Date now = m.now();
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    // A check under the new settings is due at once while Maintain Mode is on.
    write(m, [now](MaintainModePreferences& p) {
        if (p.enabled)
            p.nextEvaluationAt = now;
        else
            p.nextEvaluationAt.reset();
    });
    m.m_maintainNotifications->clearProposalNotifications();
    scheduleWakeup();
}

}  // namespace dravik

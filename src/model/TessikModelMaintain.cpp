// The model's own Maintain steps: the ones that change only its fields.
// The schedule, the checks and the automatic cleanup are MaintainEngine's.

#include "model/MaintainAuthority.h"
#include "model/TessikModel.h"

namespace dravik {

void TessikModel::checkMaintainModeNow() {
    if (m_maintainHooks) m_maintainHooks->checkMaintainModeNow();
}

std::optional<std::string> TessikModel::maintainRefusal(const CleanupPlanItem& item, std::uint64_t generation) const {
    const MaintainModePreferences& maintain = m_storedPreferences.maintainMode;
    return MaintainAuthority::refusal({m_maintainAuthorizationGeneration, maintain.enabled, maintain.operation,
                                       maintainWithholding(m_storedPreferences)},
                                      item, generation);
}

void TessikModel::cancelMaintainWork() {
    if (m_scanPurpose.kind == ScanPurpose::Kind::maintainExecution) m_scanTask.cancel();
    if (m_cleanupTaskIsMaintain) m_cleanupTask.cancel();
}

void TessikModel::raiseMaintainAuthorizationGeneration() {
    ++m_maintainAuthorizationGeneration;
    if (m_maintainHooks) m_maintainHooks->maintainAuthorityChanged();
}

void TessikModel::downgradeMaintainModeToReminders(const std::string& message) {
    raiseMaintainAuthorizationGeneration();
    editPreferences([](AppPreferences& p) { p.maintainMode.operation = MaintainModeOperation::remindersOnly; });
    editPreferences([](AppPreferences& p) { p.maintainMode.permanentlyRemoveStagedItems = false; });
    editPreferences([](AppPreferences& p) { p.maintainMode.pendingProposal.reset(); });
    cancelMaintainWork();
    m_maintainNotifications->clearProposalNotifications();
    m_notice.set(message);
    scheduleMaintainModeWakeup();
}

}  // namespace dravik

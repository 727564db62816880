// The model's own Maintain steps: the ones that change only its fields.
// The schedule, the checks and the automatic cleanup are MaintainEngine's.

#include "model/MaintainAuthority.h"
#include "model/TessikModel.h"

namespace dravik {

// Passes Maintain requests on to m_maintainHooks and keeps the steps that withdraw authority from
// Maintain work. Without hooks the forwarding methods do nothing. Withdrawing rests on a
// generation number: raising it sets apart work that was authorized under an earlier one, and
// maintainRefusal hands the current number and the caller's to MaintainAuthority for judgement.
void TessikModel::checkMaintainModeNow() {
    if (m_maintainHooks) m_maintainHooks->checkMaintainModeNow();
}

void TessikModel::setMaintainModeEnabled(bool enabled) {
    if (m_maintainHooks) m_maintainHooks->setMaintainModeEnabled(enabled);
}
void TessikModel::setMaintainModeOperation(MaintainModeOperation operation) {
    if (m_maintainHooks) m_maintainHooks->setMaintainModeOperation(operation);
}
void TessikModel::requestMaintainNotificationPermission() {
    if (m_maintainHooks) m_maintainHooks->requestMaintainNotificationPermission();
}
void TessikModel::setPermanentRemovalEnabled(bool enabled) {
    if (m_maintainHooks) m_maintainHooks->setPermanentRemovalEnabled(enabled);
}
void TessikModel::setMaintainCadence(MaintainModeCadence cadence) {
    if (m_maintainHooks) m_maintainHooks->setMaintainCadence(cadence);
}
void TessikModel::setMaintainCategory(MaintainModeCategory category, bool included) {
    if (m_maintainHooks) m_maintainHooks->setMaintainCategory(category, included);
}
void TessikModel::reviewPendingMaintainCleanup() {
    if (m_maintainHooks) m_maintainHooks->reviewPendingMaintainCleanup();
}
void TessikModel::runPendingMaintainCleanupNow() {
    if (m_maintainHooks) m_maintainHooks->runPendingMaintainCleanupNow();
}
void TessikModel::skipPendingMaintainCleanup() {
    if (m_maintainHooks) m_maintainHooks->skipPendingMaintainCleanup();
}
void TessikModel::invalidatePendingMaintainProposal() {
    if (m_maintainHooks) m_maintainHooks->invalidatePendingMaintainProposal();
}
void TessikModel::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    if (m_maintainHooks) m_maintainHooks->setFreeSpaceFloor(floor);
}
void TessikModel::reviewFloorCleanup() {
    if (m_maintainHooks) m_maintainHooks->reviewFloorCleanup();
}

// The generation and preferences are read at the time of the call, so a change made after the work
// was authorized is taken into account.
std::optional<std::string> TessikModel::maintainRefusal(const CleanupPlanItem& item, std::uint64_t generation) const {
    const MaintainModePreferences& maintain = m_storedPreferences.maintainMode;
    return MaintainAuthority::refusal({m_maintainAuthorizationGeneration, maintain.enabled, maintain.operation,
                                       maintainWithholding(m_storedPreferences)},
                                      item, generation);
}

// Stops only work that belongs to Maintain: a scan with another purpose, or a cleanup not flagged
// as Maintain's, keeps running.
void TessikModel::cancelMaintainWork() {
    if (m_scanPurpose.kind == ScanPurpose::Kind::maintainExecution) m_scanTask.cancel();
    if (m_cleanupTaskIsMaintain) m_cleanupTask.cancel();
}

// The number goes up before the hooks are told, so they already find the new value on the model.
void TessikModel::raiseMaintainAuthorizationGeneration() {
    ++m_maintainAuthorizationGeneration;
    if (m_maintainHooks) m_maintainHooks->maintainAuthorityChanged();
}

// The generation is raised first, before the preferences change and running work is cancelled. The
// pending proposal is removed together with its notifications, and the wakeup is scheduled last,
// once the new preferences are in place.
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

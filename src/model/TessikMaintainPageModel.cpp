#include "model/TessikMaintainPageModel.h"

#include "model/TessikModel.h"

namespace dravik {

TessikMaintainPageModel::TessikMaintainPageModel(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

MaintainPageVolume TessikMaintainPageModel::selectedVolume() const {
    const StorageVolume& v = m_model->selectedVolume().value();
    return {v.id, v.name, v.isStartup, v.isConnected};
}
const AppPreferences& TessikMaintainPageModel::preferences() const { return m_model->preferences(); }
bool TessikMaintainPageModel::isScanning() const { return m_model->isScanning().value(); }
MaintainPageActivity TessikMaintainPageModel::cleanupActivity() const {
    switch (m_model->cleanupActivity().value()) {
        case CleanupActivity::idle: return MaintainPageActivity::idle;
        case CleanupActivity::executing: return MaintainPageActivity::executing;
        case CleanupActivity::purging: return MaintainPageActivity::purging;
        default: return MaintainPageActivity::other;
    }
}
bool TessikMaintainPageModel::hasActivePlan() const { return m_model->activePlan().value().has_value(); }
const ScanSnapshot& TessikMaintainPageModel::snapshot() const { return m_model->snapshot().value(); }
std::optional<ScanProgressState> TessikMaintainPageModel::scanProgress() const {
    return m_model->scanProgress().value();
}
bool TessikMaintainPageModel::hasUsableResults() const { return m_model->hasUsableResults(); }
std::vector<CleanupRecord> TessikMaintainPageModel::selectedVolumeHistory() const {
    return m_model->selectedVolumeHistory();
}
bool TessikMaintainPageModel::maintainIsWorking() const { return m_model->maintainIsWorking().value(); }
MaintainNotificationAuthorization TessikMaintainPageModel::maintainNotificationAuthorization() const {
    return m_model->maintainNotificationAuthorization().value();
}
std::optional<Uuid> TessikMaintainPageModel::scheduledCleanupReviewID() const {
    return m_model->scheduledCleanupReviewID().value();
}
std::string TessikMaintainPageModel::homeFolder() const { return m_model->startupHomeURL(); }
Date TessikMaintainPageModel::now() const { return m_clock->now(); }

void TessikMaintainPageModel::setSection(AppSection section) { m_model->setSection(section); }
void TessikMaintainPageModel::selectStartupVolume() { m_model->selectStartupVolume(); }
void TessikMaintainPageModel::refreshVolumes() { m_model->refreshVolumes(); }
bool TessikMaintainPageModel::canOpenNotificationSettings() const { return m_model->canOpenNotificationSettings(); }
void TessikMaintainPageModel::openNotificationSettings() { m_model->openNotificationSettings(); }
void TessikMaintainPageModel::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->showCleanupHistory(recordID);
}
void TessikMaintainPageModel::checkMaintainModeNow() { m_model->checkMaintainModeNow(); }
void TessikMaintainPageModel::setMaintainModeEnabled(bool enabled) { m_model->setMaintainModeEnabled(enabled); }
void TessikMaintainPageModel::setMaintainModeOperation(MaintainModeOperation operation) {
    m_model->setMaintainModeOperation(operation);
}
void TessikMaintainPageModel::requestMaintainNotificationPermission() {
    m_model->requestMaintainNotificationPermission();
}
void TessikMaintainPageModel::refreshMaintainNotificationAuthorization() {
    m_model->refreshMaintainNotificationAuthorization();
}
void TessikMaintainPageModel::setPermanentRemovalEnabled(bool enabled) {
    m_model->setPermanentRemovalEnabled(enabled);
}
void TessikMaintainPageModel::setMaintainCadence(MaintainModeCadence cadence) { m_model->setMaintainCadence(cadence); }
void TessikMaintainPageModel::setMaintainCategory(MaintainModeCategory category, bool included) {
    m_model->setMaintainCategory(category, included);
}
void TessikMaintainPageModel::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    m_model->setFreeSpaceFloor(floor);
}
void TessikMaintainPageModel::reviewPendingMaintainCleanup() { m_model->reviewPendingMaintainCleanup(); }
void TessikMaintainPageModel::runPendingMaintainCleanupNow() { m_model->runPendingMaintainCleanupNow(); }
void TessikMaintainPageModel::skipPendingMaintainCleanup() { m_model->skipPendingMaintainCleanup(); }
void TessikMaintainPageModel::invalidatePendingMaintainProposal() { m_model->invalidatePendingMaintainProposal(); }
void TessikMaintainPageModel::clearScheduledCleanupReview() { m_model->clearScheduledCleanupReview(); }
void TessikMaintainPageModel::editPreferences(const std::function<void(AppPreferences&)>& change) {
    m_model->editPreferences(change);
}

Observation TessikMaintainPageModel::observeChanges(std::function<void()> changed) const {
    // Every value the page reads; one Observation ends them all.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    auto observations = std::make_shared<std::vector<Observation>>();
    const TessikModel& m = *m_model;
    observations->push_back(m.changes().observe(tell));
    observations->push_back(m.selectedVolume().observe(tell));
    observations->push_back(m.snapshot().observe(tell));
    observations->push_back(m.scanProgress().observe(tell));
    observations->push_back(m.isScanning().observe(tell));
    observations->push_back(m.cleanupActivity().observe(tell));
    observations->push_back(m.activePlan().observe(tell));
    observations->push_back(m.history().observe(tell));
    observations->push_back(m.maintainIsWorking().observe(tell));
    observations->push_back(m.maintainNotificationAuthorization().observe(tell));
    observations->push_back(m.scheduledCleanupReviewID().observe(tell));
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik

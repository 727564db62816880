/*
 * Answers the Maintain page's questions by asking the model's parts at the moment of the call, so
 * a reading is as fresh as the part behind it. Two readings are translated into page types, the
 * selected volume and the cleanup activity; the others keep the model's own types. Changes go the
 * other way, to the part that owns the state, and come back through observeChanges, whose callback
 * carries no value: the page is told that something changed and reads again.
 */
#include "model/MaintainPageModelAdapter.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

// Both pointers are dereferenced without a test further down, so neither may be null.
MaintainPageModelAdapter::MaintainPageModelAdapter(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

// Narrows the model's volume to the four facts the page needs. The values are matched by position,
// so their order here must follow the declaration of MaintainPageVolume.
MaintainPageVolume MaintainPageModelAdapter::selectedVolume() const {
    const StorageVolume& v = m_model->volume().selectedVolume().value();
    return {v.id, v.name, v.isStartup, v.isConnected};
}
const AppPreferences& MaintainPageModelAdapter::preferences() const { return m_model->settings().preferences(); }
bool MaintainPageModelAdapter::isScanning() const { return m_model->activity().isScanning().value(); }
// Idle, executing and purging keep their names, and the rest becomes `other`. Because of the
// default branch, a new CleanupActivity value also turns into `other` without a compiler warning.
MaintainPageActivity MaintainPageModelAdapter::cleanupActivity() const {
    switch (m_model->activity().cleanupActivity().value()) {
        case CleanupActivity::idle: return MaintainPageActivity::idle;
        case CleanupActivity::executing: return MaintainPageActivity::executing;
        case CleanupActivity::purging: return MaintainPageActivity::purging;
        default: return MaintainPageActivity::other;
    }
}
// Reduces the plan to whether there is one; its contents stay behind in the review part.
bool MaintainPageModelAdapter::hasActivePlan() const { return m_model->review().activePlan().value().has_value(); }
const ScanSnapshot& MaintainPageModelAdapter::snapshot() const { return m_model->scan().snapshot().value(); }
std::optional<ScanProgressState> MaintainPageModelAdapter::scanProgress() const {
    return m_model->scan().scanProgress().value();
}
bool MaintainPageModelAdapter::hasUsableResults() const { return m_model->scan().hasUsableResults(); }
std::vector<CleanupRecord> MaintainPageModelAdapter::selectedVolumeHistory() const {
    return m_model->receipts().selectedVolumeHistory();
}
bool MaintainPageModelAdapter::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
MaintainNotificationAuthorization MaintainPageModelAdapter::maintainNotificationAuthorization() const {
    return m_model->maintain().maintainNotificationAuthorization().value();
}
std::optional<Uuid> MaintainPageModelAdapter::scheduledCleanupReviewID() const {
    return m_model->review().scheduledCleanupReviewID().value();
}
std::string MaintainPageModelAdapter::homeFolder() const { return m_model->startupHomeURL(); }
// Time comes from the injected clock, not from the model, and its passing does not call the
// observer: the page sees a later time when it reads again.
Date MaintainPageModelAdapter::now() const { return m_clock->now(); }

void MaintainPageModelAdapter::setSection(AppSection section) { m_model->navigation().setSection(section); }
void MaintainPageModelAdapter::selectStartupVolume() { m_model->volume().selectStartupVolume(); }
void MaintainPageModelAdapter::refreshVolumes() { m_model->volume().refreshVolumes(); }
bool MaintainPageModelAdapter::canOpenNotificationSettings() const {
    return m_model->workspaceActions().canOpenNotificationSettings();
}
void MaintainPageModelAdapter::openNotificationSettings() { m_model->workspaceActions().openNotificationSettings(); }
void MaintainPageModelAdapter::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->receipts().showCleanupHistory(recordID);
}
// Maintain Mode commands go through hooks(), while the authorization reading and its refresh call
// the maintain part directly.
void MaintainPageModelAdapter::checkMaintainModeNow() { m_model->maintain().hooks().checkMaintainModeNow(); }
void MaintainPageModelAdapter::setMaintainModeEnabled(bool enabled) { m_model->maintain().hooks().setMaintainModeEnabled(enabled); }
void MaintainPageModelAdapter::setMaintainModeOperation(MaintainModeOperation operation) {
    m_model->maintain().hooks().setMaintainModeOperation(operation);
}
void MaintainPageModelAdapter::requestMaintainNotificationPermission() {
    m_model->maintain().hooks().requestMaintainNotificationPermission();
}
void MaintainPageModelAdapter::refreshMaintainNotificationAuthorization() {
    m_model->maintain().refreshMaintainNotificationAuthorization();
}
void MaintainPageModelAdapter::setPermanentRemovalEnabled(bool enabled) {
    m_model->maintain().hooks().setPermanentRemovalEnabled(enabled);
}
void MaintainPageModelAdapter::setMaintainCadence(MaintainModeCadence cadence) { m_model->maintain().hooks().setMaintainCadence(cadence); }
void MaintainPageModelAdapter::setMaintainCategory(MaintainModeCategory category, bool included) {
    m_model->maintain().hooks().setMaintainCategory(category, included);
}
void MaintainPageModelAdapter::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    m_model->maintain().hooks().setFreeSpaceFloor(floor);
}
void MaintainPageModelAdapter::reviewPendingMaintainCleanup() { m_model->maintain().hooks().reviewPendingMaintainCleanup(); }
void MaintainPageModelAdapter::runPendingMaintainCleanupNow() { m_model->maintain().hooks().runPendingMaintainCleanupNow(); }
void MaintainPageModelAdapter::skipPendingMaintainCleanup() { m_model->maintain().hooks().skipPendingMaintainCleanup(); }
void MaintainPageModelAdapter::invalidatePendingMaintainProposal() { m_model->maintain().hooks().invalidatePendingMaintainProposal(); }
void MaintainPageModelAdapter::clearScheduledCleanupReview() { m_model->review().clearScheduledCleanupReview(); }
void MaintainPageModelAdapter::editPreferences(const std::function<void(AppPreferences&)>& change) {
    m_model->settings().editPreferences(change);
}

// Subscribes to the sources behind the readings. A new reading needs its source added here, or the
// page keeps showing the old value until something else changes. now(), homeFolder() and
// canOpenNotificationSettings() have no source in the list, so a change in one of them alone does
// not call `changed`.
Observation MaintainPageModelAdapter::observeChanges(std::function<void()> changed) const {
    // Every value the page reads; one Observation ends them all.
    const TessikModel& m = *m_model;
    // The callback takes no argument, so it cannot tell which source fired.
    return observeEach(std::move(changed),
                       m.settings().changes(),
                       m.volume().selectedVolume(),
                       m.scan().snapshot(),
                       m.scan().scanProgress(),
                       m.activity().isScanning(),
                       m.activity().cleanupActivity(),
                       m.review().activePlan(),
                       m.receipts().history(),
                       m.activity().maintainIsWorking(),
                       m.maintain().maintainNotificationAuthorization(),
                       m.review().scheduledCleanupReviewID());
}

}  // namespace dravik

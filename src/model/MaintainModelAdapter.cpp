/*
 * Gives the Maintain page one narrow surface over the model: reads are answered from the model's
 * parts at the moment of the call, and commands are passed on to them. The adapter keeps no page
 * state of its own, holding just the shared model and a clock. Many Maintain commands go through
 * the hooks of the model's maintain part, while others call the settings, review, volume or
 * navigation parts directly. observeChanges ties the two directions together, telling the page
 * when to read again.
 */
#include "model/MaintainModelAdapter.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

// Takes shared ownership of both. The methods use them without a null check, so neither may be
// null.
MaintainModelAdapter::MaintainModelAdapter(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

// Built from the current selection at each call. Later changes to the volume do not reach a value
// already returned, so the page has to ask again.
MaintainPageVolume MaintainModelAdapter::selectedVolume() const {
    const StorageVolume& v = m_model->volume().selectedVolume().value();
    return {v.id, v.name, v.isStartup, v.isConnected};
}
// Returned by reference, like snapshot() below. A caller that needs to compare with an earlier
// state must take its own copy.
const AppPreferences& MaintainModelAdapter::preferences() const { return m_model->settings().preferences(); }
bool MaintainModelAdapter::isScanning() const { return m_model->activity().isScanning().value(); }
// Narrows the model's activity to what the page tells apart. Because of the default case, an
// activity added to the model later shows up as other without a compiler warning.
MaintainPageActivity MaintainModelAdapter::cleanupActivity() const {
    switch (m_model->activity().cleanupActivity().value()) {
        case CleanupActivity::idle: return MaintainPageActivity::idle;
        case CleanupActivity::executing: return MaintainPageActivity::executing;
        case CleanupActivity::purging: return MaintainPageActivity::purging;
        default: return MaintainPageActivity::other;
    }
}
// Tells only whether a plan is open; its contents stay behind the adapter.
bool MaintainModelAdapter::hasActivePlan() const { return m_model->review().activePlan().value().has_value(); }
const ScanSnapshot& MaintainModelAdapter::snapshot() const { return m_model->scan().snapshot().value(); }
std::optional<ScanProgressState> MaintainModelAdapter::scanProgress() const {
    return m_model->scan().scanProgress().value();
}
bool MaintainModelAdapter::hasUsableResults() const { return m_model->scan().hasUsableResults(); }
std::vector<CleanupRecord> MaintainModelAdapter::selectedVolumeHistory() const {
    return m_model->receipts().selectedVolumeHistory();
}
bool MaintainModelAdapter::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
MaintainNotificationAuthorization MaintainModelAdapter::maintainNotificationAuthorization() const {
    return m_model->maintain().maintainNotificationAuthorization().value();
}
std::optional<Uuid> MaintainModelAdapter::scheduledCleanupReviewID() const {
    return m_model->review().scheduledCleanupReviewID().value();
}
std::string MaintainModelAdapter::homeFolder() const { return m_model->startupHomeURL(); }
// Taken from the clock passed to the constructor, so whoever builds the adapter decides the page's
// idea of the current time.
Date MaintainModelAdapter::now() const { return m_clock->now(); }

void MaintainModelAdapter::setSection(AppSection section) { m_model->navigation().setSection(section); }
void MaintainModelAdapter::selectStartupVolume() { m_model->volume().selectStartupVolume(); }
void MaintainModelAdapter::refreshVolumes() { m_model->volume().refreshVolumes(); }
bool MaintainModelAdapter::canOpenNotificationSettings() const {
    return m_model->workspaceActions().canOpenNotificationSettings();
}
void MaintainModelAdapter::openNotificationSettings() { m_model->workspaceActions().openNotificationSettings(); }
// An empty id is passed on unchanged, for a call that names no particular record.
void MaintainModelAdapter::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->receipts().showCleanupHistory(recordID);
}
void MaintainModelAdapter::checkMaintainModeNow() { m_model->maintain().hooks().checkMaintainModeNow(); }
void MaintainModelAdapter::setMaintainModeEnabled(bool enabled) { m_model->maintain().hooks().setMaintainModeEnabled(enabled); }
void MaintainModelAdapter::setMaintainModeOperation(MaintainModeOperation operation) {
    m_model->maintain().hooks().setMaintainModeOperation(operation);
}
void MaintainModelAdapter::requestMaintainNotificationPermission() {
    m_model->maintain().hooks().requestMaintainNotificationPermission();
}
// Calls the maintain part itself instead of its hooks, unlike the permission request above.
void MaintainModelAdapter::refreshMaintainNotificationAuthorization() {
    m_model->maintain().refreshMaintainNotificationAuthorization();
}
void MaintainModelAdapter::setPermanentRemovalEnabled(bool enabled) {
    m_model->maintain().hooks().setPermanentRemovalEnabled(enabled);
}
void MaintainModelAdapter::setMaintainCadence(MaintainModeCadence cadence) { m_model->maintain().hooks().setMaintainCadence(cadence); }
void MaintainModelAdapter::setMaintainCategory(MaintainModeCategory category, bool included) {
    m_model->maintain().hooks().setMaintainCategory(category, included);
}
// An empty value is passed through as it is and stands for having no floor.
void MaintainModelAdapter::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    m_model->maintain().hooks().setFreeSpaceFloor(floor);
}
void MaintainModelAdapter::reviewPendingMaintainCleanup() { m_model->maintain().hooks().reviewPendingMaintainCleanup(); }
void MaintainModelAdapter::runPendingMaintainCleanupNow() { m_model->maintain().hooks().runPendingMaintainCleanupNow(); }
void MaintainModelAdapter::skipPendingMaintainCleanup() { m_model->maintain().hooks().skipPendingMaintainCleanup(); }
void MaintainModelAdapter::invalidatePendingMaintainProposal() { m_model->maintain().hooks().invalidatePendingMaintainProposal(); }
void MaintainModelAdapter::clearScheduledCleanupReview() { m_model->review().clearScheduledCleanupReview(); }
// Hands the change straight to the settings and runs none of the Maintain hooks. A setting whose
// change needs more than a stored value should go through its own setter above.
void MaintainModelAdapter::editPreferences(const std::function<void(AppPreferences&)>& change) {
    m_model->settings().editPreferences(change);
}

// Calls back when one of the listed values changes, without saying which, so the page reads again
// what it shows. A getter added above that reads another model value needs an entry here, or the
// page would keep showing the old one. The current time, the home folder and the check for opening
// notification settings have no entry, so the passing of time alone triggers nothing.
Observation MaintainModelAdapter::observeChanges(std::function<void()> changed) const {
    // Every value the page reads; one Observation ends them all.
    const TessikModel& m = *m_model;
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

/*
 * Gives one page a narrow view of the central TessikModel: getters read the current value from the
 * part that owns it, and commands are passed on to that part. No value is cached here, so two
 * getters called in turn each show the model as it stands at that moment. observeChanges tells the
 * holder when to read again, which is also how the effect of a command shows, since the commands
 * return nothing.
 */
#include "model/TessikMaintainPageModel.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

// Neither pointer is checked here and the methods dereference them directly, so both must be
// non-null. Sharing the model keeps it alive as long as this object. The clock comes separately,
// so now() matches the model's own times only if both were given the same one.
TessikMaintainPageModel::TessikMaintainPageModel(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

MaintainPageVolume TessikMaintainPageModel::selectedVolume() const {
    const StorageVolume& v = m_model->volume().selectedVolume().value();
    // Filled by position, so the order must follow the members of MaintainPageVolume; the two
    // flags at the end could be swapped without a compile error.
    return {v.id, v.name, v.isStartup, v.isConnected};
}
const AppPreferences& TessikMaintainPageModel::preferences() const { return m_model->settings().preferences(); }
bool TessikMaintainPageModel::isScanning() const { return m_model->activity().isScanning().value(); }
MaintainPageActivity TessikMaintainPageModel::cleanupActivity() const {
    switch (m_model->activity().cleanupActivity().value()) {
        case CleanupActivity::idle: return MaintainPageActivity::idle;
        case CleanupActivity::executing: return MaintainPageActivity::executing;
        case CleanupActivity::purging: return MaintainPageActivity::purging;
        // Catches the activities the page has no state for: CleanupActivity::preparing, for
        // example, comes out as other. An activity added later lands here too, without a compiler
        // warning.
        default: return MaintainPageActivity::other;
    }
}
bool TessikMaintainPageModel::hasActivePlan() const { return m_model->review().activePlan().value().has_value(); }
// Hands out a reference, not a copy. Copy what must outlast the next change, since the model can
// publish another snapshot.
const ScanSnapshot& TessikMaintainPageModel::snapshot() const { return m_model->scan().snapshot().value(); }
std::optional<ScanProgressState> TessikMaintainPageModel::scanProgress() const {
    return m_model->scan().scanProgress().value();
}
bool TessikMaintainPageModel::hasUsableResults() const { return m_model->scan().hasUsableResults(); }
std::vector<CleanupRecord> TessikMaintainPageModel::selectedVolumeHistory() const {
    return m_model->receipts().selectedVolumeHistory();
}
bool TessikMaintainPageModel::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
MaintainNotificationAuthorization TessikMaintainPageModel::maintainNotificationAuthorization() const {
    return m_model->maintain().maintainNotificationAuthorization().value();
}
std::optional<Uuid> TessikMaintainPageModel::scheduledCleanupReviewID() const {
    return m_model->review().scheduledCleanupReviewID().value();
}
// This stays the startup home, in its standardized form, even while another volume is selected.
std::string TessikMaintainPageModel::homeFolder() const { return m_model->startupHomeURL(); }
// Time has no entry in observeChanges, so a text worked out from now() ages until some other value
// changes.
Date TessikMaintainPageModel::now() const { return m_clock->now(); }

void TessikMaintainPageModel::setSection(AppSection section) { m_model->navigation().setSection(section); }
void TessikMaintainPageModel::selectStartupVolume() { m_model->volume().selectStartupVolume(); }
void TessikMaintainPageModel::refreshVolumes() { m_model->volume().refreshVolumes(); }
bool TessikMaintainPageModel::canOpenNotificationSettings() const {
    return m_model->workspaceActions().canOpenNotificationSettings();
}
void TessikMaintainPageModel::openNotificationSettings() { m_model->workspaceActions().openNotificationSettings(); }
void TessikMaintainPageModel::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->receipts().showCleanupHistory(recordID);
}
// Maintain Mode's commands go through the hooks of MaintainAccess, while reading or refreshing the
// notification permission goes to MaintainAccess itself.
void TessikMaintainPageModel::checkMaintainModeNow() { m_model->maintain().hooks().checkMaintainModeNow(); }
void TessikMaintainPageModel::setMaintainModeEnabled(bool enabled) { m_model->maintain().hooks().setMaintainModeEnabled(enabled); }
void TessikMaintainPageModel::setMaintainModeOperation(MaintainModeOperation operation) {
    m_model->maintain().hooks().setMaintainModeOperation(operation);
}
void TessikMaintainPageModel::requestMaintainNotificationPermission() {
    m_model->maintain().hooks().requestMaintainNotificationPermission();
}
void TessikMaintainPageModel::refreshMaintainNotificationAuthorization() {
    m_model->maintain().refreshMaintainNotificationAuthorization();
}
void TessikMaintainPageModel::setPermanentRemovalEnabled(bool enabled) {
    m_model->maintain().hooks().setPermanentRemovalEnabled(enabled);
}
void TessikMaintainPageModel::setMaintainCadence(MaintainModeCadence cadence) { m_model->maintain().hooks().setMaintainCadence(cadence); }
void TessikMaintainPageModel::setMaintainCategory(MaintainModeCategory category, bool included) {
    m_model->maintain().hooks().setMaintainCategory(category, included);
}
void TessikMaintainPageModel::setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) {
    m_model->maintain().hooks().setFreeSpaceFloor(floor);
}
void TessikMaintainPageModel::reviewPendingMaintainCleanup() { m_model->maintain().hooks().reviewPendingMaintainCleanup(); }
void TessikMaintainPageModel::runPendingMaintainCleanupNow() { m_model->maintain().hooks().runPendingMaintainCleanupNow(); }
void TessikMaintainPageModel::skipPendingMaintainCleanup() { m_model->maintain().hooks().skipPendingMaintainCleanup(); }
void TessikMaintainPageModel::invalidatePendingMaintainProposal() { m_model->maintain().hooks().invalidatePendingMaintainProposal(); }
void TessikMaintainPageModel::clearScheduledCleanupReview() { m_model->review().clearScheduledCleanupReview(); }
// Takes an edit rather than a whole AppPreferences, so the caller touches just the fields it means
// to change and does not write back an old copy of the rest.
void TessikMaintainPageModel::editPreferences(const std::function<void(AppPreferences&)>& change) {
    m_model->settings().editPreferences(change);
}

Observation TessikMaintainPageModel::observeChanges(std::function<void()> changed) const {
    // Every value the page reads; one Observation ends them all.
    const TessikModel& m = *m_model;
    // `changed` is not told which field moved. A getter added for another published field needs an
    // entry here, or the page misses its changes. selectedVolumeHistory() is covered by the
    // entries for the receipts and the selected volume.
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

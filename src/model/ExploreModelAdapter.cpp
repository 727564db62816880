/*
 * Turns each question and action of the Explore page into one call on the part of the central
 * model that owns it: volume, scan, selection, picks, review and others. The adapter keeps no
 * state besides its pointer to the model, so two readings in a row may differ if something changed
 * between them. The page registers through observeChanges and reads again when called. Rules such
 * as what may be picked or uninstalled are decided in the model's parts, not here.
 */
#include "model/ExploreModelAdapter.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

ExploreModelAdapter::ExploreModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {}

// The model publishes this as an observable; the adapter hands out its present value, which the
// caller must fetch again after a change.
StorageVolume ExploreModelAdapter::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
ScanSnapshot ExploreModelAdapter::snapshot() const { return m_model->scan().snapshot().value(); }
bool ExploreModelAdapter::hasUsableResults() const { return m_model->scan().hasUsableResults(); }
std::optional<std::string> ExploreModelAdapter::exploreFocusPath() const { return m_model->navigation().exploreFocusPath().value(); }
void ExploreModelAdapter::setExploreFocusPath(std::optional<std::string> path) {
    // A page's own change comes back to it: exploreFocusPath is among the values observed below,
    // so the handler there must cope with changes the page itself made.
    m_model->navigation().setExploreFocusPath(std::move(path));
}
void ExploreModelAdapter::setInspectedCandidateID(std::optional<Uuid> id) { m_model->selection().setInspectedCandidateID(id); }
std::set<Uuid> ExploreModelAdapter::selectedCandidateIDs() const { return m_model->selection().selectedCandidateIDs().value(); }
std::set<Uuid> ExploreModelAdapter::measuringPickIDs() const { return m_model->picks().measuringPickIDs().value(); }
// This and isEmptyingTrash read the same value but are not opposites: for an activity that is
// neither idle nor emptyingTrash, both return false.
bool ExploreModelAdapter::cleanupActivityIsIdle() const {
    return m_model->activity().cleanupActivity().value() == CleanupActivity::idle;
}
bool ExploreModelAdapter::isEmptyingTrash() const {
    return m_model->activity().cleanupActivity().value() == CleanupActivity::emptyingTrash;
}
bool ExploreModelAdapter::isScanning() const { return m_model->activity().isScanning().value(); }
bool ExploreModelAdapter::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
// Tells only whether a plan is present; the plan itself stays with the review part.
bool ExploreModelAdapter::hasActivePlan() const { return m_model->review().activePlan().value().has_value(); }
DiskMapSession& ExploreModelAdapter::diskMapSession() const { return m_model->diskMapSession(); }
bool ExploreModelAdapter::validateSelectedVolumeForRead() { return m_model->volume().validateSelectedVolumeForRead(); }
void ExploreModelAdapter::beginManualScan() { m_model->scan().beginScan(ScanPurpose::manual(), false, false); }
// The count is the selection's own answer, passed on unchanged; it need not be taken as the size
// of `candidates`.
int ExploreModelAdapter::setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) {
    return m_model->selection().setInCleanup(candidates, selected);
}
void ExploreModelAdapter::reveal(const ScanCandidate& candidate) { m_model->workspaceActions().reveal(candidate); }
void ExploreModelAdapter::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }
bool ExploreModelAdapter::canOpenFullDiskAccessSettings() const {
    return m_model->workspaceActions().canOpenFullDiskAccessSettings();
}
void ExploreModelAdapter::recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
    m_model->storage().recordStorageMap(map, storage);
}
// Returns a test to be applied to candidates one by one, so a caller going through a long list
// asks the model for it once.
std::function<bool(const ScanCandidate&)> ExploreModelAdapter::bulkSelectionWithholding() const {
    return m_model->selection().bulkSelectionWithholding();
}
bool ExploreModelAdapter::canPickForCleanup(const std::string& path) const { return m_model->picks().canPickForCleanup(path); }
void ExploreModelAdapter::pickForCleanup(const std::string& path) { m_model->picks().pickForCleanup(path); }
std::optional<ScanCandidate> ExploreModelAdapter::cleanupCandidate(const std::string& path) const {
    return m_model->picks().cleanupCandidate(path);
}
void ExploreModelAdapter::emptyTrash() { m_model->trash().emptyTrash(); }
bool ExploreModelAdapter::canUninstall(const std::string& path) const { return m_model->review().canUninstall(path); }
void ExploreModelAdapter::uninstall(const std::string& appPath) { m_model->review().uninstall(appPath); }

Observation ExploreModelAdapter::observeChanges(std::function<void()> changed) const {
    // Every value the page and its card read; one Observation ends them all.
    const TessikModel& m = *m_model;
    // The callback does not say which source changed. Readings such as hasUsableResults,
    // canPickForCleanup and canUninstall have no source of their own here, so they are worth
    // asking again on each call. A new reading whose value can change without one of these sources
    // changing needs its source added, or the page keeps showing the old value.
    return observeEach(std::move(changed),
                       m.settings().changes(),
                       m.volume().selectedVolume(),
                       m.scan().snapshot(),
                       m.navigation().exploreFocusPath(),
                       m.selection().selectedCandidateIDs(),
                       m.picks().measuringPickIDs(),
                       m.activity().cleanupActivity(),
                       m.activity().isScanning(),
                       m.activity().maintainIsWorking(),
                       m.review().activePlan());
}

}  // namespace dravik

/*
 * Serves the Explore page from the central model: getters read the current values, and actions
 * such as scanning, picking, emptying the Trash and uninstalling are handed to the child model in
 * charge. It keeps no state of its own beyond its share of the model, so reads reflect the model
 * at the moment of the call. The page learns of changes through observeChanges and then asks
 * again.
 */
#include "model/TessikExploreModel.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

// Shared ownership keeps the model alive while the page uses this object. The pointer must not be
// null, as the methods use it unchecked.
TessikExploreModel::TessikExploreModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {}

StorageVolume TessikExploreModel::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
// Copies the whole snapshot, so a caller can keep it while a new scan is published, but should
// fetch it once per pass rather than for each item.
ScanSnapshot TessikExploreModel::snapshot() const { return m_model->scan().snapshot().value(); }
bool TessikExploreModel::hasUsableResults() const { return m_model->scan().hasUsableResults(); }
std::optional<std::string> TessikExploreModel::exploreFocusPath() const { return m_model->navigation().exploreFocusPath().value(); }
void TessikExploreModel::setExploreFocusPath(std::optional<std::string> path) {
    m_model->navigation().setExploreFocusPath(std::move(path));
}
// The page only writes this value here; it has no getter and is not among the observed sources, so
// setting it does not by itself call back through observeChanges. An empty optional clears it.
void TessikExploreModel::setInspectedCandidateID(std::optional<Uuid> id) { m_model->selection().setInspectedCandidateID(id); }
std::set<Uuid> TessikExploreModel::selectedCandidateIDs() const { return m_model->selection().selectedCandidateIDs().value(); }
std::set<Uuid> TessikExploreModel::measuringPickIDs() const { return m_model->picks().measuringPickIDs().value(); }
// Not the opposite of isEmptyingTrash: during any other cleanup activity both are false, so a page
// that must wait for all cleanup work asks this one.
bool TessikExploreModel::cleanupActivityIsIdle() const {
    return m_model->activity().cleanupActivity().value() == CleanupActivity::idle;
}
bool TessikExploreModel::isEmptyingTrash() const {
    return m_model->activity().cleanupActivity().value() == CleanupActivity::emptyingTrash;
}
bool TessikExploreModel::isScanning() const { return m_model->activity().isScanning().value(); }
bool TessikExploreModel::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
// Tells only whether a plan exists; the plan itself stays with the review model.
bool TessikExploreModel::hasActivePlan() const { return m_model->review().activePlan().value().has_value(); }
// The session belongs to the model, so the reference must not be kept after this object and the
// other owners of the model are gone.
DiskMapSession& TessikExploreModel::diskMapSession() const { return m_model->diskMapSession(); }
bool TessikExploreModel::validateSelectedVolumeForRead() { return m_model->volume().validateSelectedVolumeForRead(); }
// Both flags are false here, while the storage pages start their manual scan with both true.
void TessikExploreModel::beginManualScan() { m_model->scan().beginScan(ScanPurpose::manual(), false, false); }
int TessikExploreModel::setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) {
    return m_model->selection().setInCleanup(candidates, selected);
}
void TessikExploreModel::reveal(const ScanCandidate& candidate) { m_model->workspaceActions().reveal(candidate); }
void TessikExploreModel::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }
bool TessikExploreModel::canOpenFullDiskAccessSettings() const {
    return m_model->workspaceActions().canOpenFullDiskAccessSettings();
}
void TessikExploreModel::recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
    m_model->storage().recordStorageMap(map, storage);
}
// Returns a predicate the page can apply to one candidate after another, which leaves the rule
// itself in the selection model.
std::function<bool(const ScanCandidate&)> TessikExploreModel::bulkSelectionWithholding() const {
    return m_model->selection().bulkSelectionWithholding();
}
bool TessikExploreModel::canPickForCleanup(const std::string& path) const { return m_model->picks().canPickForCleanup(path); }
void TessikExploreModel::pickForCleanup(const std::string& path) { m_model->picks().pickForCleanup(path); }
// Empty when the picks model has no candidate for the path, so the result is tested before use.
std::optional<ScanCandidate> TessikExploreModel::cleanupCandidate(const std::string& path) const {
    return m_model->picks().cleanupCandidate(path);
}
void TessikExploreModel::emptyTrash() { m_model->trash().emptyTrash(); }
bool TessikExploreModel::canUninstall(const std::string& path) const { return m_model->review().canUninstall(path); }
void TessikExploreModel::uninstall(const std::string& appPath) { m_model->review().uninstall(appPath); }

Observation TessikExploreModel::observeChanges(std::function<void()> changed) const {
    // Every value the page and its card read; one Observation ends them all.
    const TessikModel& m = *m_model;
    // The three activity sources and the active plan are listed beside the data because the
    // busy-state getters above read them. A getter added for the page needs its source here as
    // well, or the page keeps showing the old value until something else changes.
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

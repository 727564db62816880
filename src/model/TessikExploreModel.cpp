#include "model/TessikExploreModel.h"

#include "model/TessikModel.h"

namespace dravik {

TessikExploreModel::TessikExploreModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {}

StorageVolume TessikExploreModel::selectedVolume() const { return m_model->selectedVolume().value(); }
ScanSnapshot TessikExploreModel::snapshot() const { return m_model->snapshot().value(); }
bool TessikExploreModel::hasUsableResults() const { return m_model->hasUsableResults(); }
std::optional<std::string> TessikExploreModel::exploreFocusPath() const { return m_model->exploreFocusPath().value(); }
void TessikExploreModel::setExploreFocusPath(std::optional<std::string> path) {
    m_model->setExploreFocusPath(std::move(path));
}
void TessikExploreModel::setInspectedCandidateID(std::optional<Uuid> id) { m_model->setInspectedCandidateID(id); }
std::set<Uuid> TessikExploreModel::selectedCandidateIDs() const { return m_model->selectedCandidateIDs().value(); }
std::set<Uuid> TessikExploreModel::measuringPickIDs() const { return m_model->measuringPickIDs().value(); }
bool TessikExploreModel::cleanupActivityIsIdle() const {
    return m_model->cleanupActivity().value() == CleanupActivity::idle;
}
bool TessikExploreModel::isEmptyingTrash() const {
    return m_model->cleanupActivity().value() == CleanupActivity::emptyingTrash;
}
bool TessikExploreModel::isScanning() const { return m_model->isScanning().value(); }
bool TessikExploreModel::maintainIsWorking() const { return m_model->maintainIsWorking().value(); }
bool TessikExploreModel::hasActivePlan() const { return m_model->activePlan().value().has_value(); }
DiskMapSession& TessikExploreModel::diskMapSession() const { return m_model->diskMapSession(); }
bool TessikExploreModel::validateSelectedVolumeForRead() { return m_model->validateSelectedVolumeForRead(); }
void TessikExploreModel::beginManualScan() { m_model->beginScan(ScanPurpose::manual(), false, false); }
int TessikExploreModel::setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) {
    return m_model->setInCleanup(candidates, selected);
}
void TessikExploreModel::reveal(const ScanCandidate& candidate) { m_model->reveal(candidate); }
void TessikExploreModel::openFullDiskAccessSettings() { m_model->openFullDiskAccessSettings(); }
void TessikExploreModel::recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
    m_model->recordStorageMap(map, storage);
}
std::function<bool(const ScanCandidate&)> TessikExploreModel::bulkSelectionWithholding() const {
    return m_model->bulkSelectionWithholding();
}
bool TessikExploreModel::canPickForCleanup(const std::string& path) const { return m_model->canPickForCleanup(path); }
void TessikExploreModel::pickForCleanup(const std::string& path) { m_model->pickForCleanup(path); }
std::optional<ScanCandidate> TessikExploreModel::cleanupCandidate(const std::string& path) const {
    return m_model->cleanupCandidate(path);
}
void TessikExploreModel::emptyTrash() { m_model->emptyTrash(); }
bool TessikExploreModel::canUninstall(const std::string& path) const { return m_model->canUninstall(path); }
void TessikExploreModel::uninstall(const std::string& appPath) { m_model->uninstall(appPath); }

Observation TessikExploreModel::observeChanges(std::function<void()> changed) const {
    // Every value the page and its card read; one Observation ends them all.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    auto observations = std::make_shared<std::vector<Observation>>();
    const TessikModel& m = *m_model;
    observations->push_back(m.changes().observe(tell));
    observations->push_back(m.selectedVolume().observe(tell));
    observations->push_back(m.snapshot().observe(tell));
    observations->push_back(m.exploreFocusPath().observe(tell));
    observations->push_back(m.selectedCandidateIDs().observe(tell));
    observations->push_back(m.measuringPickIDs().observe(tell));
    observations->push_back(m.cleanupActivity().observe(tell));
    observations->push_back(m.isScanning().observe(tell));
    observations->push_back(m.maintainIsWorking().observe(tell));
    observations->push_back(m.activePlan().observe(tell));
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik

#include "screens/cleanup/TessikCleanupScreensModel.h"

#include <stdexcept>

namespace dravik {

TessikCleanupScreensModel::TessikCleanupScreensModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    if (!m_model) throw std::invalid_argument("TessikCleanupScreensModel needs a model");
}

const std::optional<CleanupPlan>& TessikCleanupScreensModel::activePlan() const { return m_model->activePlan().value(); }
const std::optional<CleanupRecord>& TessikCleanupScreensModel::latestCleanup() const {
    return m_model->latestCleanup().value();
}
CleanupActivity TessikCleanupScreensModel::cleanupActivity() const { return m_model->cleanupActivity().value(); }
const std::optional<TrashEmptyingResult>& TessikCleanupScreensModel::trashEmptyingResult() const {
    return m_model->trashEmptyingResult().value();
}
const std::optional<CleanupProgressState>& TessikCleanupScreensModel::cleanupProgress() const {
    return m_model->cleanupProgress().value();
}
const StorageVolume& TessikCleanupScreensModel::selectedVolume() const { return m_model->selectedVolume().value(); }
const std::vector<CleanupRecord>& TessikCleanupScreensModel::history() const { return m_model->history().value(); }
const std::optional<FreeSpaceFloorReview>& TessikCleanupScreensModel::floorReview() const {
    return m_model->floorReview().value();
}
std::optional<CleanupPlan> TessikCleanupScreensModel::presentedCleanupSheetPlan() const {
    return m_model->presentedCleanupSheetPlan();
}
bool TessikCleanupScreensModel::isScanning() const { return m_model->isScanning().value(); }
bool TessikCleanupScreensModel::maintainIsWorking() const { return m_model->maintainIsWorking().value(); }
bool TessikCleanupScreensModel::canExecute(const CleanupPlan& plan) const { return m_model->canExecute(plan); }
bool TessikCleanupScreensModel::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->isVolumeConnected(record);
}
void TessikCleanupScreensModel::closeCleanupSheet() { m_model->closeCleanupSheet(); }
void TessikCleanupScreensModel::executeActivePlan(bool deleteForGoodAfter) {
    m_model->executeActivePlan(deleteForGoodAfter);
}
void TessikCleanupScreensModel::cancelCleanup() { m_model->cancelCleanup(); }
void TessikCleanupScreensModel::restore(const CleanupRecord& record) { m_model->restore(record); }
void TessikCleanupScreensModel::emptyTrash() { m_model->emptyTrash(); }
void TessikCleanupScreensModel::deleteCleanupForGood(const CleanupRecord& record) {
    m_model->deleteCleanupForGood(record);
}
void TessikCleanupScreensModel::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->showCleanupHistory(recordID);
}

Observation TessikCleanupScreensModel::observe(std::function<void()> changed) const {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    const TessikModel& m = *m_model;
    auto observations = std::make_shared<std::vector<Observation>>();
    observations->push_back(m.activePlan().observe(tell));
    observations->push_back(m.cleanupSheetPlan().observe(tell));
    observations->push_back(m.latestCleanup().observe(tell));
    observations->push_back(m.cleanupActivity().observe(tell));
    observations->push_back(m.trashEmptyingResult().observe(tell));
    observations->push_back(m.cleanupProgress().observe(tell));
    observations->push_back(m.selectedVolume().observe(tell));
    observations->push_back(m.history().observe(tell));
    observations->push_back(m.floorReview().observe(tell));
    // What the footer's enabled states rest on.
    observations->push_back(m.isScanning().observe(tell));
    observations->push_back(m.maintainIsWorking().observe(tell));
    observations->push_back(m.availableVolumes().observe(tell));
    observations->push_back(m.snapshot().observe(tell));
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik

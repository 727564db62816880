#include "screens/cleanup/TessikCleanupReceiptsModel.h"

#include <stdexcept>

namespace dravik {

TessikCleanupReceiptsModel::TessikCleanupReceiptsModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    if (!m_model) throw std::invalid_argument("TessikCleanupReceiptsModel needs a model");
}

std::vector<const CleanupRecord*> TessikCleanupReceiptsModel::selectedVolumeHistory() const {
    return m_model->selectedVolumeReceipts();
}
const CleanupRecord* TessikCleanupReceiptsModel::selectedHistoryRecord() const {
    return m_model->selectedHistoryReceipt();
}
const std::optional<Uuid>& TessikCleanupReceiptsModel::selectedHistoryID() const {
    return m_model->selectedHistoryID().value();
}
std::uint64_t TessikCleanupReceiptsModel::historyVersion() const { return m_model->historyVersion(); }
const StorageVolume& TessikCleanupReceiptsModel::selectedVolume() const { return m_model->selectedVolume().value(); }
bool TessikCleanupReceiptsModel::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->isVolumeConnected(record);
}
bool TessikCleanupReceiptsModel::isScanning() const { return m_model->isScanning().value(); }
CleanupActivity TessikCleanupReceiptsModel::cleanupActivity() const { return m_model->cleanupActivity().value(); }
void TessikCleanupReceiptsModel::setSelectedHistoryID(std::optional<Uuid> id) { m_model->setSelectedHistoryID(id); }
void TessikCleanupReceiptsModel::setSection(AppSection section) { m_model->setSection(section); }
void TessikCleanupReceiptsModel::openTrash(const CleanupRecord& record) { m_model->openTrash(record); }
void TessikCleanupReceiptsModel::restore(const CleanupRecord& record, std::optional<Uuid> only) {
    m_model->restore(record, only);
}

Observation TessikCleanupReceiptsModel::observe(std::function<void()> changed) const {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    const TessikModel& m = *m_model;
    auto observations = std::make_shared<std::vector<Observation>>();
    observations->push_back(m.history().observe(tell));
    observations->push_back(m.selectedHistoryID().observe(tell));
    observations->push_back(m.selectedVolume().observe(tell));
    observations->push_back(m.availableVolumes().observe(tell));
    observations->push_back(m.isScanning().observe(tell));
    observations->push_back(m.cleanupActivity().observe(tell));
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik

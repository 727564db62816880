/*
 * Serves the receipts screens from one shared TessikModel. Reads and commands are passed straight
 * on to the model's receipts, volume, activity, navigation, workspace and trash parts, and no
 * result is cached here, so each call asks the model again. observe() ties several of those values
 * to a single callback.
 */
#include "screens/cleanup/TessikCleanupReceiptsModel.h"

#include <stdexcept>

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

TessikCleanupReceiptsModel::TessikCleanupReceiptsModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // Checked once here, because the methods below use the pointer without testing it.
    if (!m_model) throw std::invalid_argument("TessikCleanupReceiptsModel needs a model");
}

std::vector<const CleanupRecord*> TessikCleanupReceiptsModel::selectedVolumeHistory() const {
    return m_model->receipts().selectedVolumeReceipts();
}
const CleanupRecord* TessikCleanupReceiptsModel::selectedHistoryRecord() const {
    return m_model->receipts().selectedHistoryReceipt();
}
const std::optional<Uuid>& TessikCleanupReceiptsModel::selectedHistoryID() const {
    return m_model->receipts().selectedHistoryID().value();
}
std::uint64_t TessikCleanupReceiptsModel::historyVersion() const { return m_model->receipts().historyVersion(); }
const StorageVolume& TessikCleanupReceiptsModel::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
bool TessikCleanupReceiptsModel::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->volume().isVolumeConnected(record);
}
bool TessikCleanupReceiptsModel::isScanning() const { return m_model->activity().isScanning().value(); }
CleanupActivity TessikCleanupReceiptsModel::cleanupActivity() const { return m_model->activity().cleanupActivity().value(); }
void TessikCleanupReceiptsModel::setSelectedHistoryID(std::optional<Uuid> id) { m_model->receipts().setSelectedHistoryID(id); }
void TessikCleanupReceiptsModel::setSection(AppSection section) { m_model->navigation().setSection(section); }
void TessikCleanupReceiptsModel::openTrash(const CleanupRecord& record) { m_model->workspaceActions().openTrash(record); }
void TessikCleanupReceiptsModel::restore(const CleanupRecord& record, std::optional<Uuid> only) {
    // The optional id is handed on unchanged, so the trash part decides what a call without one
    // restores.
    m_model->trash().restore(record, only);
}

Observation TessikCleanupReceiptsModel::observe(std::function<void()> changed) const {
    const TessikModel& m = *m_model;
    // One callback serves all six values and is not told which one changed, so the listener has to
    // read again what it shows. A getter added above that rests on another value needs that value
    // listed here too, or its changes go unnoticed. The available volumes are listed although no
    // getter returns them.
    return observeEach(std::move(changed),
                       m.receipts().history(),
                       m.receipts().selectedHistoryID(),
                       m.volume().selectedVolume(),
                       m.volume().availableVolumes(),
                       m.activity().isScanning(),
                       m.activity().cleanupActivity());
}

}  // namespace dravik

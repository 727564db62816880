/*
 * Lets the receipts screen read and change cleanup history through the app model. Queries and
 * commands go straight to the model's parts, and nothing is cached here, so each query reflects
 * the model at that moment. The observe method is the counterpart to the queries: it reports
 * changes so that the screen knows when to ask again.
 */
#include "screens/cleanup/CleanupReceiptsModelAdapter.h"

#include <stdexcept>

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

CleanupReceiptsModelAdapter::CleanupReceiptsModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // Ensures that the other methods can dereference the model without testing it.
    if (!m_model) throw std::invalid_argument("CleanupReceiptsModelAdapter needs a model");
}

std::vector<const CleanupRecord*> CleanupReceiptsModelAdapter::selectedVolumeHistory() const {
    return m_model->receipts().selectedVolumeReceipts();
}
const CleanupRecord* CleanupReceiptsModelAdapter::selectedHistoryRecord() const {
    return m_model->receipts().selectedHistoryReceipt();
}
// The reference points at the model's current value; take a copy before calling
// setSelectedHistoryID if the old ID is still needed.
const std::optional<Uuid>& CleanupReceiptsModelAdapter::selectedHistoryID() const {
    return m_model->receipts().selectedHistoryID().value();
}
std::uint64_t CleanupReceiptsModelAdapter::historyVersion() const { return m_model->receipts().historyVersion(); }
const StorageVolume& CleanupReceiptsModelAdapter::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
bool CleanupReceiptsModelAdapter::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->volume().isVolumeConnected(record);
}
bool CleanupReceiptsModelAdapter::isScanning() const { return m_model->activity().isScanning().value(); }
CleanupActivity CleanupReceiptsModelAdapter::cleanupActivity() const { return m_model->activity().cleanupActivity().value(); }
void CleanupReceiptsModelAdapter::setSelectedHistoryID(std::optional<Uuid> id) { m_model->receipts().setSelectedHistoryID(id); }
void CleanupReceiptsModelAdapter::setSection(AppSection section) { m_model->navigation().setSection(section); }
void CleanupReceiptsModelAdapter::openTrash(const CleanupRecord& record) { m_model->workspaceActions().openTrash(record); }
void CleanupReceiptsModelAdapter::restore(const CleanupRecord& record, std::optional<Uuid> only) {
    // The optional ID is passed through unchanged, so the model decides what an empty one means.
    m_model->trash().restore(record, only);
}

Observation CleanupReceiptsModelAdapter::observe(std::function<void()> changed) const {
    const TessikModel& m = *m_model;
    // One callback serves all six sources. A new query that reads some other value needs its
    // source added here, or the screen would not hear of its changes.
    return observeEach(std::move(changed),
                       m.receipts().history(),
                       m.receipts().selectedHistoryID(),
                       m.volume().selectedVolume(),
                       m.volume().availableVolumes(),
                       m.activity().isScanning(),
                       m.activity().cleanupActivity());
}

}  // namespace dravik

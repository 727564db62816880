/*
 * Serves the cleanup sheet and its neighbours from one shared TessikModel.
 * CleanupSheetInputs::read pulls its values through getters such as these, and the commands go on
 * to the model's review, cleanup, trash and receipts parts. The commands return nothing: their
 * effect shows up in the observed values, which observe() joins under one callback.
 */
#include "screens/cleanup/TessikCleanupScreensModel.h"

#include <stdexcept>

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

TessikCleanupScreensModel::TessikCleanupScreensModel(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // The shared pointer keeps the model alive as long as this object, so after this check the
    // methods can use it without testing it.
    if (!m_model) throw std::invalid_argument("TessikCleanupScreensModel needs a model");
}

// Returns a reference to the model's own value, not a copy. A caller that wants to keep the plan
// past a change has to copy it, as CleanupSheetInputs::read does with the values it takes. The
// other getters returning references work the same way.
const std::optional<CleanupPlan>& TessikCleanupScreensModel::activePlan() const { return m_model->review().activePlan().value(); }
const std::optional<CleanupRecord>& TessikCleanupScreensModel::latestCleanup() const {
    return m_model->review().latestCleanup().value();
}
CleanupActivity TessikCleanupScreensModel::cleanupActivity() const { return m_model->activity().cleanupActivity().value(); }
const std::optional<TrashEmptyingResult>& TessikCleanupScreensModel::trashEmptyingResult() const {
    return m_model->review().trashEmptyingResult().value();
}
const std::optional<CleanupProgressState>& TessikCleanupScreensModel::cleanupProgress() const {
    return m_model->activity().cleanupProgress().value();
}
const StorageVolume& TessikCleanupScreensModel::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
const std::vector<CleanupRecord>& TessikCleanupScreensModel::history() const { return m_model->receipts().history().value(); }
const std::optional<FreeSpaceFloorReview>& TessikCleanupScreensModel::floorReview() const {
    return m_model->maintain().floorReview().value();
}
// Returned by value, unlike activePlan(), since the review part supplies it through a plain call
// and not as an observable value. observe() therefore listens to cleanupSheetPlan() instead.
std::optional<CleanupPlan> TessikCleanupScreensModel::presentedCleanupSheetPlan() const {
    return m_model->review().presentedCleanupSheetPlan();
}
bool TessikCleanupScreensModel::isScanning() const { return m_model->activity().isScanning().value(); }
bool TessikCleanupScreensModel::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
bool TessikCleanupScreensModel::canExecute(const CleanupPlan& plan) const { return m_model->review().canExecute(plan); }
bool TessikCleanupScreensModel::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->volume().isVolumeConnected(record);
}
void TessikCleanupScreensModel::closeCleanupSheet() { m_model->review().closeCleanupSheet(); }
void TessikCleanupScreensModel::executeActivePlan(bool deleteForGoodAfter) {
    m_model->cleanup().executeActivePlan(deleteForGoodAfter);
}
void TessikCleanupScreensModel::cancelCleanup() { m_model->cleanup().cancelCleanup(); }
// Passes the receipt alone, with no item id, whereas the receipts screens can also name a single
// item.
void TessikCleanupScreensModel::restore(const CleanupRecord& record) { m_model->trash().restore(record); }
void TessikCleanupScreensModel::emptyTrash() { m_model->trash().emptyTrash(); }
void TessikCleanupScreensModel::deleteCleanupForGood(const CleanupRecord& record) {
    m_model->trash().deleteCleanupForGood(record);
}
void TessikCleanupScreensModel::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->receipts().showCleanupHistory(recordID);
}

Observation TessikCleanupScreensModel::observe(std::function<void()> changed) const {
    const TessikModel& m = *m_model;
    // The list covers every model value that CleanupSheetInputs::read copies, from the active plan
    // to the floor review, so a stage derived again in the callback can follow each of them. A
    // value newly read there must be added here as well. The sheet's agent values are not in the
    // list, because they reach read() as an argument and not from the model.
    return observeEach(std::move(changed),
                       m.review().activePlan(),
                       m.review().cleanupSheetPlan(),
                       m.review().latestCleanup(),
                       m.activity().cleanupActivity(),
                       m.review().trashEmptyingResult(),
                       m.activity().cleanupProgress(),
                       m.volume().selectedVolume(),
                       m.receipts().history(),
                       m.maintain().floorReview(),
                       // What the footer's enabled states rest on.
                       m.activity().isScanning(),
                       m.activity().maintainIsWorking(),
                       m.volume().availableVolumes(),
                       m.scan().snapshot());
}

}  // namespace dravik

/*
 * Implements the cleanup screens' port by forwarding each call to the part of the model that owns
 * the matter: review, activity, volume, receipts, maintain, cleanup or trash. It caches nothing,
 * so a reading reflects the model at the moment of the call. Most readings unwrap an observable's
 * value, and `observe` subscribes to those same observables, so the two lists have to be kept in
 * step.
 */
#include "screens/cleanup/CleanupScreensModelAdapter.h"

#include <stdexcept>

#include "core/ObserveEach.h"
#include "model/TessikModel.h"

namespace dravik {

// The check looks at `m_model` because the parameter has already been moved from. Every other
// method dereferences the pointer untested, so this throw is what upholds their precondition.
CleanupScreensModelAdapter::CleanupScreensModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    if (!m_model) throw std::invalid_argument("CleanupScreensModelAdapter needs a model");
}

// The reference leads straight into the model's own observable. Copy the plan before calling
// anything that may change the model.
const std::optional<CleanupPlan>& CleanupScreensModelAdapter::activePlan() const { return m_model->review().activePlan().value(); }
const std::optional<CleanupRecord>& CleanupScreensModelAdapter::latestCleanup() const {
    return m_model->review().latestCleanup().value();
}
CleanupActivity CleanupScreensModelAdapter::cleanupActivity() const { return m_model->activity().cleanupActivity().value(); }
const std::optional<TrashEmptyingResult>& CleanupScreensModelAdapter::trashEmptyingResult() const {
    return m_model->review().trashEmptyingResult().value();
}
const std::optional<CleanupProgressState>& CleanupScreensModelAdapter::cleanupProgress() const {
    return m_model->activity().cleanupProgress().value();
}
const StorageVolume& CleanupScreensModelAdapter::selectedVolume() const { return m_model->volume().selectedVolume().value(); }
const std::vector<CleanupRecord>& CleanupScreensModelAdapter::history() const { return m_model->receipts().history().value(); }
const std::optional<FreeSpaceFloorReview>& CleanupScreensModelAdapter::floorReview() const {
    return m_model->maintain().floorReview().value();
}
// Comes from a method of the review part, not from an observable's value, and is returned by
// value, so the caller owns the result.
std::optional<CleanupPlan> CleanupScreensModelAdapter::presentedCleanupSheetPlan() const {
    return m_model->review().presentedCleanupSheetPlan();
}
bool CleanupScreensModelAdapter::isScanning() const { return m_model->activity().isScanning().value(); }
bool CleanupScreensModelAdapter::maintainIsWorking() const { return m_model->activity().maintainIsWorking().value(); }
bool CleanupScreensModelAdapter::canExecute(const CleanupPlan& plan) const { return m_model->review().canExecute(plan); }
bool CleanupScreensModelAdapter::isVolumeConnected(const CleanupRecord& record) const {
    return m_model->volume().isVolumeConnected(record);
}
void CleanupScreensModelAdapter::closeCleanupSheet() { m_model->review().closeCleanupSheet(); }
// The flag asks for the moved items to be deleted for good afterwards; the footer works it out
// with confirmDeletesForGood.
void CleanupScreensModelAdapter::executeActivePlan(bool deleteForGoodAfter) {
    m_model->cleanup().executeActivePlan(deleteForGoodAfter);
}
// Serves both stop buttons of the footer, the one shown while moving and the one shown while
// deleting or undoing.
void CleanupScreensModelAdapter::cancelCleanup() { m_model->cleanup().cancelCleanup(); }
void CleanupScreensModelAdapter::restore(const CleanupRecord& record) { m_model->trash().restore(record); }
void CleanupScreensModelAdapter::emptyTrash() { m_model->trash().emptyTrash(); }
void CleanupScreensModelAdapter::deleteCleanupForGood(const CleanupRecord& record) {
    m_model->trash().deleteCleanupForGood(record);
}
void CleanupScreensModelAdapter::showCleanupHistory(std::optional<Uuid> recordID) {
    m_model->receipts().showCleanupHistory(recordID);
}

// Ties one callback to everything the screens read. A new reading on the port needs its observable
// added here, or the screens will not be told when it changes.
Observation CleanupScreensModelAdapter::observe(std::function<void()> changed) const {
    const TessikModel& m = *m_model;
    // `availableVolumes` and `snapshot` have no reading of their own on the port. They are listed
    // because the answer of `canExecute` can change with the scan or the connected volumes while
    // the plan stays the same.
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

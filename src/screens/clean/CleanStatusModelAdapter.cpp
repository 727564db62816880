/*
 * Connects the status cards to the parts of the central model. Readings come straight from the
 * model's current values, and commands are forwarded to the part that carries them out. The
 * adapter caches nothing, so a card that redraws after observeChanges reports a change reads fresh
 * values.
 */
#include "screens/clean/CleanStatusModelAdapter.h"

#include <stdexcept>

#include "model/TessikModel.h"

namespace dravik {

CleanStatusModelAdapter::CleanStatusModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // Tests the member because the parameter has already been moved from and is null by now.
    // Refusing a null model here lets every other method dereference m_model without a check.
    if (!m_model) throw std::invalid_argument("CleanStatusModelAdapter needs a model");
}

// This and scanProgress return references to values held by the model, not copies, so a caller
// that needs one beyond the next change should copy it.
const ScanSnapshot& CleanStatusModelAdapter::snapshot() const { return m_model->scan().snapshot().value(); }
const std::optional<ScanProgressState>& CleanStatusModelAdapter::scanProgress() const {
    return m_model->scan().scanProgress().value();
}
bool CleanStatusModelAdapter::selectedVolumeIsStartup() const { return m_model->volume().selectedVolume().value().isStartup; }
std::set<ScanCategory> CleanStatusModelAdapter::excludedCategories() const {
    return m_model->settings().preferences().excludedCategories;
}

// Gathers one copy of all the completion card shows, so the card does not depend on the model
// while it draws. Without a latest cleanup there is no card, and the other values are not read.
std::optional<CompletionCardInputs> CleanStatusModelAdapter::completionInputs() const {
    const TessikModel& model = *m_model;
    const std::optional<CleanupRecord>& record = model.review().latestCleanup().value();
    if (!record) return std::nullopt;
    CompletionCardInputs in;
    in.record = *record;
    in.trashResult = model.review().trashEmptyingResult().value();
    in.selectedVolume = model.volume().selectedVolume().value();
    in.runway = model.storage().diskRunway();
    in.isScanning = model.activity().isScanning().value();
    in.maintainIsWorking = model.activity().maintainIsWorking().value();
    // The card learns whether a plan exists, not what it contains.
    in.hasActivePlan = model.review().activePlan().value().has_value();
    in.activity = model.activity().cleanupActivity().value();
    // Asks about the volume the record belongs to, which may differ from the selected volume
    // copied above.
    in.recordVolumeConnected = model.volume().isVolumeConnected(*record);
    return in;
}

void CleanStatusModelAdapter::stopScan() { m_model->scan().stopScan(); }
void CleanStatusModelAdapter::scanAgain() {
    // Starts nothing when the volume fails the check. The two false arguments mean that the
    // selection is not preserved and the page is not kept.
    if (m_model->volume().validateSelectedVolumeForRead()) m_model->scan().beginScan(ScanPurpose::manual(), false, false);
}
void CleanStatusModelAdapter::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }
bool CleanStatusModelAdapter::canOpenFullDiskAccessSettings() const {
    return m_model->workspaceActions().canOpenFullDiskAccessSettings();
}
void CleanStatusModelAdapter::relaunchApp() { m_model->workspaceActions().relaunchApp(); }
void CleanStatusModelAdapter::emptyTrash() { m_model->trash().emptyTrash(); }
void CleanStatusModelAdapter::undo(const CleanupRecord& record) { m_model->trash().restore(record); }
void CleanStatusModelAdapter::showReceipt(const Uuid& recordID) { m_model->receipts().showCleanupHistory(recordID); }
void CleanStatusModelAdapter::dismissCleanupCompletion() { m_model->review().dismissCleanupCompletion(); }

Observation CleanStatusModelAdapter::observeChanges(std::function<void()> changed) const {
    return m_model->observeChanges(std::move(changed));
}

}  // namespace dravik

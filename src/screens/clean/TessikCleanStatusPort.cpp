/*
 * Connects the Clean screen's status cards to the app model by forwarding each query and command
 * to the part of the model that handles it. Unlike the page adapter, it shares ownership of the
 * model, so the model lives at least as long as this object. The constructor refuses a null model,
 * which is why the methods dereference it without a test. Little is decided here beyond whether a
 * completion card has a record and whether a new scan may start.
 */
#include "screens/clean/TessikCleanStatusPort.h"

#include <stdexcept>

#include "model/TessikModel.h"

namespace dravik {

TessikCleanStatusPort::TessikCleanStatusPort(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // Tests the member, not the parameter, which is empty after the move.
    if (!m_model) throw std::invalid_argument("TessikCleanStatusPort needs a model");
}

// Hands out a reference to the model's current value, so callers should not hold on to it across
// changes to the model.
const ScanSnapshot& TessikCleanStatusPort::snapshot() const { return m_model->scan().snapshot().value(); }
const std::optional<ScanProgressState>& TessikCleanStatusPort::scanProgress() const {
    return m_model->scan().scanProgress().value();
}
bool TessikCleanStatusPort::selectedVolumeIsStartup() const { return m_model->volume().selectedVolume().value().isStartup; }
std::set<ScanCategory> TessikCleanStatusPort::excludedCategories() const {
    return m_model->settings().preferences().excludedCategories;
}

std::optional<CompletionCardInputs> TessikCleanStatusPort::completionInputs() const {
    const TessikModel& model = *m_model;
    const std::optional<CleanupRecord>& record = model.review().latestCleanup().value();
    // No latest cleanup means no card, and the remaining state is not read.
    if (!record) return std::nullopt;
    CompletionCardInputs in;
    in.record = *record;
    in.trashResult = model.review().trashEmptyingResult().value();
    in.selectedVolume = model.volume().selectedVolume().value();
    in.runway = model.storage().diskRunway();
    in.isScanning = model.activity().isScanning().value();
    in.maintainIsWorking = model.activity().maintainIsWorking().value();
    in.hasActivePlan = model.review().activePlan().value().has_value();
    in.activity = model.activity().cleanupActivity().value();
    // Asks about the volume of the record, which need not be the volume selected now.
    in.recordVolumeConnected = model.volume().isVolumeConnected(*record);
    return in;
}

void TessikCleanStatusPort::stopScan() { m_model->scan().stopScan(); }
void TessikCleanStatusPort::scanAgain() {
    // Validation comes first, and a false result ends the call without starting a scan, so callers
    // need not validate beforehand.
    if (m_model->volume().validateSelectedVolumeForRead()) m_model->scan().beginScan(ScanPurpose::manual(), false, false);
}
void TessikCleanStatusPort::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }
bool TessikCleanStatusPort::canOpenFullDiskAccessSettings() const {
    return m_model->workspaceActions().canOpenFullDiskAccessSettings();
}
void TessikCleanStatusPort::relaunchApp() { m_model->workspaceActions().relaunchApp(); }
void TessikCleanStatusPort::emptyTrash() { m_model->trash().emptyTrash(); }
void TessikCleanStatusPort::undo(const CleanupRecord& record) { m_model->trash().restore(record); }
void TessikCleanStatusPort::showReceipt(const Uuid& recordID) { m_model->receipts().showCleanupHistory(recordID); }
void TessikCleanStatusPort::dismissCleanupCompletion() { m_model->review().dismissCleanupCompletion(); }

Observation TessikCleanStatusPort::observeChanges(std::function<void()> changed) const {
    return m_model->observeChanges(std::move(changed));
}

}  // namespace dravik

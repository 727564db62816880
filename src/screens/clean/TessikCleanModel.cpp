/*
 * Gives the Clean screen its inputs and passes its actions on to the shared model. The model is
 * held weakly, so every call that needs it locks it first and keeps it alive until the call ends.
 * Once the model is gone, the input structs come back mostly at their defaults, queries answer
 * false or empty, and actions do nothing. The screen therefore never has to test for the model
 * itself.
 */
#include "screens/clean/TessikCleanModel.h"

#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryHeadline.h"

namespace dravik {

CleanPageInputs TessikCleanModel::pageInputs() const {
    CleanPageInputs in;
    // Set before the model is locked, so the time is valid even in the otherwise default inputs
    // returned when the model is gone.
    in.now = m_clock->now();
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return in;
    // This reference and the snapshot reference below are good only while the local shared pointer
    // holds the model, so neither may outlive this call.
    const TessikModel& m = *model;
    const ScanSnapshot& snapshot = m.snapshot().value();
    in.volume = m.selectedVolume().value();
    in.status = snapshot.status;
    in.snapshotID = snapshot.id;
    in.completedAt = snapshot.completedAt;
    in.scannedCategoryCount = snapshot.scannedCategoryCount;
    // Counts the snapshot's own candidates, whereas displayCandidates is asked of the model
    // separately. Do not derive one from the other.
    in.snapshotCandidateCount = snapshot.candidates.size();
    in.displayCandidates = m.displayCandidates();
    in.isScanning = m.isScanning().value();
    in.isRefreshingCleanupResults = m.isRefreshingCleanupResults().value();
    in.hasLatestCleanup = m.latestCleanup().value().has_value();
    in.hasPresentedSheetPlan = m.presentedCleanupSheetPlan().has_value();
    in.hasUsableResults = m.hasUsableResults();
    in.lastScanLabel = m.lastScanLabel();
    // Uses the time already stored in the inputs, so the headline and the rest of the page refer
    // to the same instant.
    in.storageStoryHeadline = storageStoryHeadline(m.storageStoryAnalysis(), in.now);
    in.selectedVolumeHistory = m.selectedVolumeHistory();
    in.keptPaths = m.keptPaths();
    in.isExcluded = m.excludedSinceScanTest();
    in.isWithheld = m.bulkSelectionWithholding();
    in.selectedIDs = m.selectedCandidateIDs().value();
    return in;
}

CleanupListBarInputs TessikCleanModel::barInputs(bool always) const {
    CleanupListBarInputs in;
    in.now = m_clock->now();
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return in;
    const TessikModel& m = *model;
    // The flag only picks which of the model's two rules decides; passing true does not by itself
    // force the bar to show.
    in.shows = always ? m.shouldShowCleanupSelectionBar() : m.shouldShowCleanupBarElsewhere();
    in.selectedCandidates = m.selectedCandidates();
    in.selectedSize = m.selectedSize();
    in.isScanning = m.isScanning().value();
    // Measuring lasts as long as at least one pick is still in the model's set of measured IDs.
    in.isMeasuringPicks = !m.measuringPickIDs().value().empty();
    in.runway = m.diskRunway();
    in.keptPaths = m.keptPaths();
    in.isExcluded = m.excludedSinceScanTest();
    return in;
}

bool TessikCleanModel::needsCleanupResultsRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // The short circuit makes a missing model answer false, so no refresh is asked for.
    return model && model->needsCleanupResultsRefresh();
}

bool TessikCleanModel::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // A missing model counts as a failed validation, so callers do not go on to read.
    return model && model->validateSelectedVolumeForRead();
}

void TessikCleanModel::beginManualScan() {
    // Starts the scan without validating the selected volume; a caller that needs that check calls
    // validateSelectedVolumeForRead first.
    if (auto model = m_model.lock()) model->beginScan(ScanPurpose::manual(), false, false);
}

void TessikCleanModel::setSection(AppSection section) {
    if (auto model = m_model.lock()) model->setSection(section);
}

void TessikCleanModel::setHistorySurface(HistorySurface surface) {
    if (auto model = m_model.lock()) model->setHistorySurface(surface);
}

void TessikCleanModel::showCleanupHistory() {
    // Passes no record ID, so the history is opened without naming a particular receipt.
    if (auto model = m_model.lock()) model->showCleanupHistory(std::nullopt);
}

void TessikCleanModel::selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) {
    if (auto model = m_model.lock()) model->selectEligibleCandidates(candidates);
}

void TessikCleanModel::setSelection(const std::vector<ScanCandidate>& candidates, bool selected) {
    if (auto model = m_model.lock()) model->setSelection(candidates, selected);
}

void TessikCleanModel::toggleSelection(const ScanCandidate& candidate) {
    if (auto model = m_model.lock()) model->toggleSelection(candidate);
}

void TessikCleanModel::inspect(const Uuid& candidateID) {
    if (auto model = m_model.lock()) model->setInspectedCandidateID(candidateID);
}

void TessikCleanModel::prepareCleanupPlan() {
    if (auto model = m_model.lock()) model->prepareCleanupPlan();
}

void TessikCleanModel::refreshCleanupResultsIfNeeded() {
    if (auto model = m_model.lock()) model->refreshCleanupResultsIfNeeded();
}

std::vector<ScanCandidate> TessikCleanModel::selectedCandidates() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->selectedCandidates() : std::vector<ScanCandidate>{};
}

}  // namespace dravik

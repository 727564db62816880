/*
 * Stands between the Clean page and the application model: it gathers page and bar inputs in one
 * pass and forwards the page's actions to the model part that handles them. The model is held
 * weakly, so each method locks it first. If it is gone, actions do nothing and queries give false,
 * an empty list or default inputs. observeChanges tells the page when to gather inputs again.
 */
#include "screens/clean/CleanModelAdapter.h"

#include "model/TessikModel.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryHeadline.h"

namespace dravik {

CleanPageInputs CleanModelAdapter::pageInputs() const {
    CleanPageInputs in;
    // Set before the model is looked up, so even inputs without a model carry the current time.
    in.now = m_clock->now();
    // This shared pointer keeps the model alive until the method returns, which the references m
    // and snapshot depend on.
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return in;
    const TessikModel& m = *model;
    const ScanSnapshot& snapshot = m.scan().snapshot().value();
    in.volume = m.volume().selectedVolume().value();
    in.status = snapshot.status;
    in.snapshotID = snapshot.id;
    in.completedAt = snapshot.completedAt;
    in.scannedCategoryCount = snapshot.scannedCategoryCount;
    // Counted in the snapshot itself, while the list below comes from the selection part, so the
    // two numbers needn't agree.
    in.snapshotCandidateCount = snapshot.candidates.size();
    in.displayCandidates = m.selection().displayCandidates();
    in.isScanning = m.activity().isScanning().value();
    in.isRefreshingCleanupResults = m.scan().isRefreshingCleanupResults().value();
    in.hasLatestCleanup = m.review().latestCleanup().value().has_value();
    in.hasPresentedSheetPlan = m.review().presentedCleanupSheetPlan().has_value();
    in.hasUsableResults = m.scan().hasUsableResults();
    in.lastScanLabel = m.scan().lastScanLabel();
    // Uses the time already in the inputs, so the headline and the rest of the page agree on what
    // now is.
    in.storageStoryHeadline = storageStoryHeadline(m.storage().storageStoryAnalysis(), in.now);
    in.selectedVolumeHistory = m.receipts().selectedVolumeHistory();
    in.keptPaths = m.settings().keptPaths();
    in.isExcluded = m.settings().excludedSinceScanTest();
    in.isWithheld = m.selection().bulkSelectionWithholding();
    in.selectedIDs = m.selection().selectedCandidateIDs().value();
    return in;
}

CleanupListBarInputs CleanModelAdapter::barInputs(bool always) const {
    CleanupListBarInputs in;
    in.now = m_clock->now();
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return in;
    const TessikModel& m = *model;
    // Chooses between two rules of the selection part: always asks whether the bar should show at
    // all, otherwise whether it should show outside its own page.
    in.shows = always ? m.selection().shouldShowCleanupSelectionBar() : m.selection().shouldShowCleanupBarElsewhere();
    in.selectedCandidates = m.selection().selectedCandidates();
    in.selectedSize = m.selection().selectedSize();
    in.isScanning = m.activity().isScanning().value();
    // True while at least one pick is still being measured, so selectedSize may yet change.
    in.isMeasuringPicks = !m.picks().measuringPickIDs().value().empty();
    in.runway = m.storage().diskRunway();
    in.keptPaths = m.settings().keptPaths();
    in.isExcluded = m.settings().excludedSinceScanTest();
    return in;
}

bool CleanModelAdapter::needsCleanupResultsRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // The null test comes first and short-circuits, so a model that is gone reads as nothing to
    // refresh.
    return model && model->scan().needsCleanupResultsRefresh();
}

bool CleanModelAdapter::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // False also when the model is gone, so a caller that scans only on true then starts nothing.
    return model && model->volume().validateSelectedVolumeForRead();
}

void CleanModelAdapter::beginManualScan() {
    if (auto model = m_model.lock()) model->scan().beginScan(ScanPurpose::manual(), false, false);
}

void CleanModelAdapter::setSection(AppSection section) {
    if (auto model = m_model.lock()) model->navigation().setSection(section);
}

void CleanModelAdapter::setHistorySurface(HistorySurface surface) {
    if (auto model = m_model.lock()) model->navigation().setHistorySurface(surface);
}

void CleanModelAdapter::showCleanupHistory() {
    if (auto model = m_model.lock()) model->receipts().showCleanupHistory(std::nullopt);
}

// Hands on the whole list; which of the candidates are eligible is left to the selection part.
void CleanModelAdapter::selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) {
    if (auto model = m_model.lock()) model->selection().selectEligibleCandidates(candidates);
}

void CleanModelAdapter::setSelection(const std::vector<ScanCandidate>& candidates, bool selected) {
    if (auto model = m_model.lock()) model->selection().setSelection(candidates, selected);
}

void CleanModelAdapter::toggleSelection(const ScanCandidate& candidate) {
    if (auto model = m_model.lock()) model->selection().toggleSelection(candidate);
}

void CleanModelAdapter::inspect(const Uuid& candidateID) {
    if (auto model = m_model.lock()) model->selection().setInspectedCandidateID(candidateID);
}

void CleanModelAdapter::prepareCleanupPlan() {
    if (auto model = m_model.lock()) model->review().prepareCleanupPlan();
}

void CleanModelAdapter::refreshCleanupResultsIfNeeded() {
    if (auto model = m_model.lock()) model->scan().refreshCleanupResultsIfNeeded();
}

// Returns a list of its own, so the caller may keep it after the model changes or goes away.
std::vector<ScanCandidate> CleanModelAdapter::selectedCandidates() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->selection().selectedCandidates() : std::vector<ScanCandidate>{};
}

Observation CleanModelAdapter::observeChanges(std::function<void()> changed) const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    // Without a model the observation is empty and changed is never called.
    if (!model) return {};
    return model->observeChanges(std::move(changed));
}

}  // namespace dravik

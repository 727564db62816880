#include "screens/clean/TessikCleanModel.h"

#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryHeadline.h"

namespace dravik {

CleanPageInputs TessikCleanModel::pageInputs() const {
    CleanPageInputs in;
    in.now = m_clock->now();
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return in;
    const TessikModel& m = *model;
    const ScanSnapshot& snapshot = m.snapshot().value();
    in.volume = m.selectedVolume().value();
    in.status = snapshot.status;
    in.snapshotID = snapshot.id;
    in.completedAt = snapshot.completedAt;
    in.displayCandidates = m.displayCandidates();
    in.isScanning = m.isScanning().value();
    in.isRefreshingCleanupResults = m.isRefreshingCleanupResults().value();
    in.hasLatestCleanup = m.latestCleanup().value().has_value();
    in.hasPresentedSheetPlan = m.presentedCleanupSheetPlan().has_value();
    in.hasUsableResults = m.hasUsableResults();
    in.lastScanLabel = m.lastScanLabel();
    in.storageStoryHeadline = standInStorageStoryHeadline(m, in.now);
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
    in.shows = always ? m.shouldShowCleanupSelectionBar() : m.shouldShowCleanupBarElsewhere();
    in.selectedCandidates = m.selectedCandidates();
    in.selectedSize = m.selectedSize();
    in.isScanning = m.isScanning().value();
    in.isMeasuringPicks = !m.measuringPickIDs().value().empty();
    in.runway = standInDiskRunway(m, in.now);
    in.keptPaths = m.keptPaths();
    in.isExcluded = m.excludedSinceScanTest();
    return in;
}

bool TessikCleanModel::needsCleanupResultsRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->needsCleanupResultsRefresh();
}

bool TessikCleanModel::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->validateSelectedVolumeForRead();
}

void TessikCleanModel::beginManualScan() {
    if (auto model = m_model.lock()) model->beginScan(ScanPurpose::manual(), false, false);
}

void TessikCleanModel::setSection(AppSection section) {
    if (auto model = m_model.lock()) model->setSection(section);
}

void TessikCleanModel::setHistorySurface(HistorySurface surface) {
    if (auto model = m_model.lock()) model->setHistorySurface(surface);
}

void TessikCleanModel::showCleanupHistory() {
    // Until the model has showCleanupHistory(recordID:): the same steps with no record.
    if (auto model = m_model.lock()) {
        model->setHistorySurface(HistorySurface::cleanupHistory);
        model->setSection(AppSection::history);
    }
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

DiskRunway TessikCleanModel::standInDiskRunway(const TessikModel& model, Date now) {
    const std::string& volumeID = model.selectedVolume().value().id;
    std::vector<CapacitySample> samples;
    for (const CapacitySample& s : model.capacityHistory().value())
        if (s.volumeID == volumeID) samples.push_back(s);
    for (const StorageStoryCheckpoint& c : model.storageStory().value())
        if (c.volumeID == volumeID) samples.push_back({c.capturedAt, c.volumeID, c.storage.total, c.storage.available});
    return DiskRunway::forecast(samples, now);
}

std::optional<std::string> TessikCleanModel::standInStorageStoryHeadline(const TessikModel& model, Date now) {
    const std::string& volumeID = model.selectedVolume().value().id;
    std::vector<StorageStoryCheckpoint> checkpoints;
    for (const StorageStoryCheckpoint& c : model.storageStory().value())
        if (c.volumeID == volumeID) checkpoints.push_back(c);
    if (checkpoints.empty()) return std::nullopt;
    return storageStoryHeadline(StorageStoryAnalysis(std::move(checkpoints)), now);
}

}  // namespace dravik

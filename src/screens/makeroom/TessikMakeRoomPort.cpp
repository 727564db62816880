#include "screens/makeroom/TessikMakeRoomPort.h"

namespace dravik {

StorageVolume TessikMakeRoomPort::selectedVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) {
        StorageVolume away;
        away.isConnected = false;
        return away;
    }
    return model->selectedVolume().value();
}

const ScanSnapshot& TessikMakeRoomPort::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->snapshot().value() : m_noSnapshot;
}

bool TessikMakeRoomPort::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->isScanning().value();
}

CleanupActivity TessikMakeRoomPort::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->cleanupActivity().value() : CleanupActivity::idle;
}

std::optional<ScanProgressState> TessikMakeRoomPort::scanProgress() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scanProgress().value() : std::nullopt;
}

std::optional<std::int64_t> TessikMakeRoomPort::requestedMakeRoomTargetBytes() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->requestedMakeRoomTargetBytes().value() : std::nullopt;
}

bool TessikMakeRoomPort::hasUsableResults() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->hasUsableResults();
}

bool TessikMakeRoomPort::cleanupResultsNeedRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->cleanupResultsNeedRefresh();
}

bool TessikMakeRoomPort::currentSnapshotIncludesAggressiveMakeRoomSearch() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->currentSnapshotIncludesAggressiveMakeRoomSearch();
}

std::set<std::string> TessikMakeRoomPort::keptCandidatePaths() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->keptPaths() : std::set<std::string>{};
}

MakeRoomRecommendation TessikMakeRoomPort::makeRoomRecommendation() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->makeRoomRecommendation() : MakeRoomRecommendation{};
}

std::vector<CleanupRecord> TessikMakeRoomPort::selectedVolumeHistory() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->selectedVolumeHistory() : std::vector<CleanupRecord>{};
}

DiskRunway TessikMakeRoomPort::diskRunway() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->diskRunway() : DiskRunway{};
}

MakeRoomDraft& TessikMakeRoomPort::makeRoomDraft() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->makeRoomDraft() : m_noDraft;
}

void TessikMakeRoomPort::clearRequestedMakeRoomTarget() {
    if (auto model = m_model.lock()) model->setRequestedMakeRoomTargetBytes(std::nullopt);
}

bool TessikMakeRoomPort::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->validateSelectedVolumeForRead();
}

void TessikMakeRoomPort::beginMakeRoomScan() {
    if (auto model = m_model.lock()) model->beginScan(ScanPurpose::makeRoom(), false, false);
}

void TessikMakeRoomPort::stopScan() {
    if (auto model = m_model.lock()) model->stopScan();
}

void TessikMakeRoomPort::prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) {
    if (auto model = m_model.lock()) model->prepareMakeRoomPlan(candidateIDs, targetBytes);
}

void TessikMakeRoomPort::toggleMakeRoomCandidate(const ScanCandidate& candidate) {
    if (auto model = m_model.lock()) model->toggleMakeRoomCandidate(candidate);
}

void TessikMakeRoomPort::inspect(const Uuid& candidateID) {
    if (auto model = m_model.lock()) model->setInspectedCandidateID(candidateID);
}

void TessikMakeRoomPort::openScanningSettings() {
    if (auto model = m_model.lock()) {
        model->setSettingsPane(SettingsPane::scanning);
        model->setSection(AppSection::settings);
    }
}

std::vector<Observation> TessikMakeRoomPort::observe(std::function<void(MakeRoomModelChange)> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    auto tell = [changed](MakeRoomModelChange change) { return [changed, change](const auto&) { changed(change); }; };
    const TessikModel& m = *model;
    out.push_back(m.snapshot().observe(tell(MakeRoomModelChange::snapshot)));
    out.push_back(m.isScanning().observe(tell(MakeRoomModelChange::scanning)));
    out.push_back(m.requestedMakeRoomTargetBytes().observe(tell(MakeRoomModelChange::requestedTarget)));
    const auto other = MakeRoomModelChange::other;
    out.push_back(m.selectedVolume().observe(tell(other)));
    out.push_back(m.cleanupActivity().observe(tell(other)));
    out.push_back(m.scanProgress().observe(tell(other)));
    out.push_back(m.history().observe(tell(other)));
    out.push_back(m.aggressiveMakeRoomSnapshotID().observe(tell(other)));
    out.push_back(m.capacityHistory().observe(tell(other)));
    out.push_back(m.changes().observe(tell(other)));  // settings, among them the kept paths
    return out;
}

}  // namespace dravik

/*
 * Carries the page's reads and commands to the parts of the central model. Each call locks the
 * weak pointer for its own duration, so the model cannot be destroyed halfway through a call, and
 * then forwards to one part of it. When the lock fails, reads fall back to an empty, idle or false
 * value and commands return without effect. observe() is the way back: it subscribes to the
 * model's observables and reduces their changes to the few kinds the page tells apart.
 */
#include "screens/makeroom/MakeRoomModelAdapter.h"

#include "model/TessikModel.h"

namespace dravik {

StorageVolume MakeRoomModelAdapter::selectedVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) {
        // The missing model is reported as a disconnected disk, a state the page already has to
        // handle, so callers need no separate check for it.
        StorageVolume away;
        away.isConnected = false;
        return away;
    }
    return model->volume().selectedVolume().value();
}

// Returns a reference, so the fallback has to be a member: a local empty snapshot would be gone
// before the caller could read it. The lock taken here ends with the call and does not keep the
// model alive for the holder of the reference.
const ScanSnapshot& MakeRoomModelAdapter::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().snapshot().value() : m_noSnapshot;
}

bool MakeRoomModelAdapter::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->activity().isScanning().value();
}

// Idle is the fallback so that a page without a model does not appear to be waiting for a cleanup
// to finish.
CleanupActivity MakeRoomModelAdapter::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->activity().cleanupActivity().value() : CleanupActivity::idle;
}

std::optional<ScanProgressState> MakeRoomModelAdapter::scanProgress() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().scanProgress().value() : std::nullopt;
}

// An empty result has two causes that the caller cannot tell apart: no target was requested, or
// the model is gone.
std::optional<std::int64_t> MakeRoomModelAdapter::requestedMakeRoomTargetBytes() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().requestedMakeRoomTargetBytes().value() : std::nullopt;
}

bool MakeRoomModelAdapter::hasUsableResults() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().hasUsableResults();
}

bool MakeRoomModelAdapter::cleanupResultsNeedRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().cleanupResultsNeedRefresh();
}

bool MakeRoomModelAdapter::currentSnapshotIncludesAggressiveMakeRoomSearch() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().currentSnapshotIncludesAggressiveMakeRoomSearch();
}

std::set<std::string> MakeRoomModelAdapter::keptCandidatePaths() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->settings().keptPaths() : std::set<std::string>{};
}

MakeRoomRecommendation MakeRoomModelAdapter::makeRoomRecommendation() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->review().makeRoomRecommendation() : MakeRoomRecommendation{};
}

std::vector<CleanupRecord> MakeRoomModelAdapter::selectedVolumeHistory() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->receipts().selectedVolumeHistory() : std::vector<CleanupRecord>{};
}

DiskRunway MakeRoomModelAdapter::diskRunway() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().diskRunway() : DiskRunway{};
}

// The reference is writable. Edits made after the model is gone land in m_noDraft, stay there for
// later reads through this adapter, and reach nothing else.
MakeRoomDraft& MakeRoomModelAdapter::makeRoomDraft() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->review().makeRoomDraft() : m_noDraft;
}

// Writes to the same observable that observe() reports as requestedTarget, so the page should
// expect that its own clearing can come back to it as a change.
void MakeRoomModelAdapter::clearRequestedMakeRoomTarget() {
    if (auto model = m_model.lock()) model->scan().setRequestedMakeRoomTargetBytes(std::nullopt);
}

// False covers both a failed check and a missing model, so a caller that stops on false handles
// the two alike.
bool MakeRoomModelAdapter::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().validateSelectedVolumeForRead();
}

void MakeRoomModelAdapter::beginMakeRoomScan() {
    if (auto model = m_model.lock()) model->scan().beginScan(ScanPurpose::makeRoom(), false, false);
}

void MakeRoomModelAdapter::stopScan() {
    if (auto model = m_model.lock()) model->scan().stopScan();
}

void MakeRoomModelAdapter::prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) {
    if (auto model = m_model.lock()) model->review().prepareMakeRoomPlan(candidateIDs, targetBytes);
}

void MakeRoomModelAdapter::toggleMakeRoomCandidate(const ScanCandidate& candidate) {
    if (auto model = m_model.lock()) model->review().toggleMakeRoomCandidate(candidate);
}

void MakeRoomModelAdapter::inspect(const Uuid& candidateID) {
    if (auto model = m_model.lock()) model->selection().setInspectedCandidateID(candidateID);
}

// The pane is set before the section, so whoever reacts to the section change already finds the
// scanning pane chosen.
void MakeRoomModelAdapter::openScanningSettings() {
    if (auto model = m_model.lock()) {
        model->navigation().setSettingsPane(SettingsPane::scanning);
        model->navigation().setSection(AppSection::settings);
    }
}

// The caller owns the returned observations and has to keep them for as long as it wants to be
// told of changes. With the model gone the list is empty and `changed` is not called.
std::vector<Observation> MakeRoomModelAdapter::observe(std::function<void(MakeRoomModelChange)> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    // Builds one callback per kind of change. `changed` is captured by value at both levels
    // because the callbacks outlive this call. The `const auto&` parameter drops the new value and
    // lets the same lambda fit observables of different types; the page reads current values back
    // through the port.
    auto tell = [changed](MakeRoomModelChange change) { return [changed, change](const auto&) { changed(change); }; };
    const TessikModel& m = *model;
    out.push_back(m.scan().snapshot().observe(tell(MakeRoomModelChange::snapshot)));
    out.push_back(m.activity().isScanning().observe(tell(MakeRoomModelChange::scanning)));
    out.push_back(m.scan().requestedMakeRoomTargetBytes().observe(tell(MakeRoomModelChange::requestedTarget)));
    // The remaining sources share one kind, since the page does not tell them apart. A new reading
    // in the port needs its observable added here, or the page will not hear of its changes.
    const auto other = MakeRoomModelChange::other;
    out.push_back(m.volume().selectedVolume().observe(tell(other)));
    out.push_back(m.activity().cleanupActivity().observe(tell(other)));
    out.push_back(m.scan().scanProgress().observe(tell(other)));
    out.push_back(m.receipts().history().observe(tell(other)));
    out.push_back(m.scan().aggressiveMakeRoomSnapshotID().observe(tell(other)));
    out.push_back(m.storage().capacityHistory().observe(tell(other)));
    out.push_back(m.settings().changes().observe(tell(other)));  // settings, among them the kept paths
    return out;
}

}  // namespace dravik

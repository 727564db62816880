/*
 * Stands between the Make Room screen and TessikModel: getters read the model's current values,
 * commands pass a request on, and observe() tells the screen when to read again. The model is held
 * weakly and locked afresh in every call, so the port keeps it alive during a call but not between
 * calls. Once the model is gone, getters answer with empty, idle or false values and commands do
 * nothing, so callers need no check of their own. Nothing is cached here, so two getters called in
 * turn may see the model at different moments.
 */
#include "screens/makeroom/TessikMakeRoomPort.h"

#include "model/TessikModel.h"

namespace dravik {

// With no model this answers a default volume marked as not connected, so the screen treats it
// like a disk that was taken away.
StorageVolume TessikMakeRoomPort::selectedVolume() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) {
        StorageVolume away;
        away.isConnected = false;
        return away;
    }
    return model->volume().selectedVolume().value();
}

// Returns a reference, so the fallback has to be the member m_noSnapshot; a local would dangle.
// The lock ends on return and does not keep the model alive for the caller, so read the reference
// at once or copy it.
const ScanSnapshot& TessikMakeRoomPort::snapshot() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().snapshot().value() : m_noSnapshot;
}

bool TessikMakeRoomPort::isScanning() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->activity().isScanning().value();
}

CleanupActivity TessikMakeRoomPort::cleanupActivity() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->activity().cleanupActivity().value() : CleanupActivity::idle;
}

// Empty both when the model has no progress to give and when the model is gone; a caller cannot
// tell the two apart.
std::optional<ScanProgressState> TessikMakeRoomPort::scanProgress() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().scanProgress().value() : std::nullopt;
}

std::optional<std::int64_t> TessikMakeRoomPort::requestedMakeRoomTargetBytes() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->scan().requestedMakeRoomTargetBytes().value() : std::nullopt;
}

bool TessikMakeRoomPort::hasUsableResults() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().hasUsableResults();
}

bool TessikMakeRoomPort::cleanupResultsNeedRefresh() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().cleanupResultsNeedRefresh();
}

bool TessikMakeRoomPort::currentSnapshotIncludesAggressiveMakeRoomSearch() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->scan().currentSnapshotIncludesAggressiveMakeRoomSearch();
}

// Returns a set by value, so the caller's copy does not follow later changes; observe() reports
// those as `other`.
std::set<std::string> TessikMakeRoomPort::keptCandidatePaths() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->settings().keptPaths() : std::set<std::string>{};
}

MakeRoomRecommendation TessikMakeRoomPort::makeRoomRecommendation() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->review().makeRoomRecommendation() : MakeRoomRecommendation{};
}

std::vector<CleanupRecord> TessikMakeRoomPort::selectedVolumeHistory() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->receipts().selectedVolumeHistory() : std::vector<CleanupRecord>{};
}

DiskRunway TessikMakeRoomPort::diskRunway() const {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->storage().diskRunway() : DiskRunway{};
}

// Hands out the draft itself for editing, not a copy. With the model gone, edits land in
// m_noDraft: they reach no model, but they stay there and a later call returns them again.
MakeRoomDraft& TessikMakeRoomPort::makeRoomDraft() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model ? model->review().makeRoomDraft() : m_noDraft;
}

// Empties the same value that requestedMakeRoomTargetBytes() reads and observe() watches as
// requestedTarget.
void TessikMakeRoomPort::clearRequestedMakeRoomTarget() {
    if (auto model = m_model.lock()) model->scan().setRequestedMakeRoomTargetBytes(std::nullopt);
}

// False covers both a volume that fails the model's check and a model that is gone.
bool TessikMakeRoomPort::validateSelectedVolumeForRead() {
    const std::shared_ptr<TessikModel> model = m_model.lock();
    return model && model->volume().validateSelectedVolumeForRead();
}

// Nothing is returned, so a start that reached no model is silent; isScanning() then stays false.
void TessikMakeRoomPort::beginMakeRoomScan() {
    if (auto model = m_model.lock()) model->scan().beginScan(ScanPurpose::makeRoom(), false, false);
}

void TessikMakeRoomPort::stopScan() {
    if (auto model = m_model.lock()) model->scan().stopScan();
}

void TessikMakeRoomPort::prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) {
    if (auto model = m_model.lock()) model->review().prepareMakeRoomPlan(candidateIDs, targetBytes);
}

void TessikMakeRoomPort::toggleMakeRoomCandidate(const ScanCandidate& candidate) {
    if (auto model = m_model.lock()) model->review().toggleMakeRoomCandidate(candidate);
}

void TessikMakeRoomPort::inspect(const Uuid& candidateID) {
    if (auto model = m_model.lock()) model->selection().setInspectedCandidateID(candidateID);
}

// The pane is set before the section, so whatever reacts to the section change already finds the
// scanning pane chosen.
void TessikMakeRoomPort::openScanningSettings() {
    if (auto model = m_model.lock()) {
        model->navigation().setSettingsPane(SettingsPane::scanning);
        model->navigation().setSection(AppSection::settings);
    }
}

// Ownership of the observations passes to the caller; the port keeps none. With the model gone the
// list is empty and `changed` is never called.
std::vector<Observation> TessikMakeRoomPort::observe(std::function<void(MakeRoomModelChange)> changed) {
    std::vector<Observation> out;
    const std::shared_ptr<TessikModel> model = m_model.lock();
    if (!model) return out;
    // Builds one callback per kind of change. The parameter is generic because the observed values
    // differ in type, and it is dropped because the screen reads again through the getters. Both
    // captures are copies, since `tell` and its argument end before the callbacks run; neither the
    // port nor the model is captured.
    auto tell = [changed](MakeRoomModelChange change) { return [changed, change](const auto&) { changed(change); }; };
    const TessikModel& m = *model;
    out.push_back(m.scan().snapshot().observe(tell(MakeRoomModelChange::snapshot)));
    out.push_back(m.activity().isScanning().observe(tell(MakeRoomModelChange::scanning)));
    out.push_back(m.scan().requestedMakeRoomTargetBytes().observe(tell(MakeRoomModelChange::requestedTarget)));
    // The three kinds above can be handled separately by the screen; everything from here on
    // arrives as one undifferentiated `other`.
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

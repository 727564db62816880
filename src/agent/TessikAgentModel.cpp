#include "agent/TessikAgentModel.h"

#include "model/TessikModel.h"

namespace dravik {

const Observable<std::optional<CleanupPlan>>& TessikAgentModel::activePlan() const { return m_model.activePlan(); }
const Observable<std::vector<CleanupRecord>>& TessikAgentModel::history() const { return m_model.history(); }
const Observable<CleanupActivity>& TessikAgentModel::cleanupActivity() const { return m_model.cleanupActivity(); }
const Observable<std::optional<std::string>>& TessikAgentModel::errorMessage() const {
    return m_model.errorMessage();
}
const Observable<bool>& TessikAgentModel::isScanning() const { return m_model.isScanning(); }
const Observable<std::vector<StorageVolume>>& TessikAgentModel::availableVolumes() const {
    return m_model.availableVolumes();
}
const Observable<StorageVolume>& TessikAgentModel::selectedVolume() const { return m_model.selectedVolume(); }
const Observable<bool>& TessikAgentModel::maintainIsWorking() const { return m_model.maintainIsWorking(); }

void TessikAgentModel::setNotice(std::optional<std::string> text) { m_model.setNotice(std::move(text)); }
void TessikAgentModel::refreshVolumes() { m_model.refreshVolumes(); }
bool TessikAgentModel::validateSelectedVolumeForRead() { return m_model.validateSelectedVolumeForRead(); }
void TessikAgentModel::beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) {
    m_model.beginScan(purpose, preservingSelection, stayOnCurrentPage);
}
void TessikAgentModel::restore(const CleanupRecord& record, std::optional<Uuid> only) { m_model.restore(record, only); }

const Observable<ScanSnapshot>& TessikAgentModel::snapshot() const { return m_model.snapshot(); }
bool TessikAgentModel::hasUsableResults() const { return m_model.hasUsableResults(); }
bool TessikAgentModel::cleanupResultsNeedRefresh() const { return m_model.cleanupResultsNeedRefresh(); }
std::set<std::string> TessikAgentModel::keptCandidatePaths() const {
    const std::vector<std::string>& kept = m_model.preferences().keptCandidatePaths;
    return {kept.begin(), kept.end()};
}
void TessikAgentModel::setSection(AppSection section) { m_model.setSection(section); }
MakeRoomRecommendation TessikAgentModel::recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                                   const std::set<Uuid>& excludedCandidateIDs,
                                                   const std::set<std::string>& keptPaths, Date now) {
    return MakeRoomPolicy::recommend(snapshot, targetBytes, {}, {}, excludedCandidateIDs, keptPaths, now);
}
void TessikAgentModel::agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) {
    m_model.agentCandidate(path, reason, std::move(done));
}
void TessikAgentModel::prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) {
    m_model.prepareSeparateCleanupPlan(candidateIDs, std::move(done));
}

}  // namespace dravik

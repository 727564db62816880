/*
 * Gives the agent side one flat interface over the central model: a call is passed to the part
 * that owns the matter, such as review, scan or trash, and its result comes straight back. The
 * observables are returned by reference, so a caller watches the model's own values and must not
 * use them after the model is gone. recommend() is the exception: it works from its arguments
 * alone.
 */
#include "agent/TessikAgentModel.h"

#include "model/TessikModel.h"

namespace dravik {

const Observable<std::optional<CleanupPlan>>& TessikAgentModel::activePlan() const { return m_model.review().activePlan(); }
const Observable<std::vector<CleanupRecord>>& TessikAgentModel::history() const { return m_model.receipts().history(); }
const Observable<CleanupActivity>& TessikAgentModel::cleanupActivity() const { return m_model.activity().cleanupActivity(); }
const Observable<std::optional<std::string>>& TessikAgentModel::errorMessage() const {
    return m_model.navigation().errorMessage();
}
const Observable<bool>& TessikAgentModel::isScanning() const { return m_model.activity().isScanning(); }
const Observable<std::vector<StorageVolume>>& TessikAgentModel::availableVolumes() const {
    return m_model.volume().availableVolumes();
}
const Observable<StorageVolume>& TessikAgentModel::selectedVolume() const { return m_model.volume().selectedVolume(); }
const Observable<bool>& TessikAgentModel::maintainIsWorking() const { return m_model.activity().maintainIsWorking(); }

void TessikAgentModel::setNotice(std::optional<std::string> text) { m_model.navigation().setNotice(std::move(text)); }
void TessikAgentModel::refreshVolumes() { m_model.volume().refreshVolumes(); }
bool TessikAgentModel::validateSelectedVolumeForRead() { return m_model.volume().validateSelectedVolumeForRead(); }
// The two flags are neighbouring bools, so swapping them at a call would still compile; keep the
// order the same here and in beginScan().
void TessikAgentModel::beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) {
    m_model.scan().beginScan(purpose, preservingSelection, stayOnCurrentPage);
}
void TessikAgentModel::restore(const CleanupRecord& record, std::optional<Uuid> only) { m_model.trash().restore(record, only); }

const Observable<ScanSnapshot>& TessikAgentModel::snapshot() const { return m_model.scan().snapshot(); }
bool TessikAgentModel::hasUsableResults() const { return m_model.scan().hasUsableResults(); }
bool TessikAgentModel::cleanupResultsNeedRefresh() const { return m_model.scan().cleanupResultsNeedRefresh(); }
// Turns the preference list into a set, which drops duplicates and sorts: "/b", "/a", "/b" becomes
// "/a", "/b". The result is a copy, so later changes to the preferences do not show in it.
std::set<std::string> TessikAgentModel::keptCandidatePaths() const {
    const std::vector<std::string>& kept = m_model.settings().preferences().keptCandidatePaths;
    return {kept.begin(), kept.end()};
}
void TessikAgentModel::setSection(AppSection section) { m_model.navigation().setSection(section); }
// Reads nothing from m_model, so the caller supplies the snapshot, the time and the kept paths,
// the last in the form keptCandidatePaths() returns. The two empty arguments are policy inputs
// that callers of this method cannot set.
MakeRoomRecommendation TessikAgentModel::recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                                   const std::set<Uuid>& excludedCandidateIDs,
                                                   const std::set<std::string>& keptPaths, Date now) {
    return MakeRoomPolicy::recommend(snapshot, targetBytes, {}, {}, excludedCandidateIDs, keptPaths, now);
}
// The callback is moved on to picks(); nothing here calls it or keeps a copy.
void TessikAgentModel::agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) {
    m_model.picks().agentCandidate(path, reason, std::move(done));
}
void TessikAgentModel::prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) {
    m_model.review().prepareSeparateCleanupPlan(candidateIDs, std::move(done));
}

}  // namespace dravik

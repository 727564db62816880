/*
 * Forwards the agent bridge's reads and requests to the parts of the central model that handle
 * them, such as review, receipts, volume, scan and navigation. It keeps no state of its own, so
 * each read goes to the model at the time of the call. Two members do more than forward: one turns
 * the kept paths into a set, the other calls the Make Room policy directly.
 */
#include "agent/AgentBridgeModelAdapter.h"

#include "model/TessikModel.h"

namespace dravik {

// The model's part must return a reference to an observable it keeps; one returned by value would
// dangle once this getter returns.
const Observable<std::optional<CleanupPlan>>& AgentBridgeModelAdapter::activePlan() const { return m_model.review().activePlan(); }
const Observable<std::vector<CleanupRecord>>& AgentBridgeModelAdapter::history() const { return m_model.receipts().history(); }
const Observable<CleanupActivity>& AgentBridgeModelAdapter::cleanupActivity() const { return m_model.activity().cleanupActivity(); }
const Observable<std::optional<std::string>>& AgentBridgeModelAdapter::errorMessage() const {
    return m_model.navigation().errorMessage();
}
const Observable<bool>& AgentBridgeModelAdapter::isScanning() const { return m_model.activity().isScanning(); }
const Observable<std::vector<StorageVolume>>& AgentBridgeModelAdapter::availableVolumes() const {
    return m_model.volume().availableVolumes();
}
const Observable<StorageVolume>& AgentBridgeModelAdapter::selectedVolume() const { return m_model.volume().selectedVolume(); }
const Observable<bool>& AgentBridgeModelAdapter::maintainIsWorking() const { return m_model.activity().maintainIsWorking(); }

void AgentBridgeModelAdapter::setNotice(std::optional<std::string> text) { m_model.navigation().setNotice(std::move(text)); }
void AgentBridgeModelAdapter::refreshVolumes() { m_model.volume().refreshVolumes(); }
bool AgentBridgeModelAdapter::validateSelectedVolumeForRead() { return m_model.volume().validateSelectedVolumeForRead(); }
void AgentBridgeModelAdapter::beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) {
    // The two flags are adjacent bools, so swapping them would still compile.
    m_model.scan().beginScan(purpose, preservingSelection, stayOnCurrentPage);
}
void AgentBridgeModelAdapter::restore(const CleanupRecord& record, std::optional<Uuid> only) { m_model.trash().restore(record, only); }

const Observable<ScanSnapshot>& AgentBridgeModelAdapter::snapshot() const { return m_model.scan().snapshot(); }
bool AgentBridgeModelAdapter::hasUsableResults() const { return m_model.scan().hasUsableResults(); }
bool AgentBridgeModelAdapter::cleanupResultsNeedRefresh() const { return m_model.scan().cleanupResultsNeedRefresh(); }
std::set<std::string> AgentBridgeModelAdapter::keptCandidatePaths() const {
    const std::vector<std::string>& kept = m_model.settings().preferences().keptCandidatePaths;
    // The set is a sorted copy without repeats: "/b", "/a", "/b" gives "/a", "/b". Later
    // preference changes do not reach it.
    return {kept.begin(), kept.end()};
}
void AgentBridgeModelAdapter::setSection(AppSection section) { m_model.navigation().setSection(section); }
MakeRoomRecommendation AgentBridgeModelAdapter::recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                                   const std::set<Uuid>& excludedCandidateIDs,
                                                   const std::set<std::string>& keptPaths, Date now) {
    // Works only from the arguments and never reads m_model, so the caller must supply the
    // snapshot and kept paths. The two empty braces pass default values for inputs the port does
    // not offer.
    return MakeRoomPolicy::recommend(snapshot, targetBytes, {}, {}, excludedCandidateIDs, keptPaths, now);
}
void AgentBridgeModelAdapter::agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) {
    // The callback is handed over, never called here, so its timing and outcome are the model's.
    m_model.picks().agentCandidate(path, reason, std::move(done));
}
void AgentBridgeModelAdapter::prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) {
    m_model.review().prepareSeparateCleanupPlan(candidateIDs, std::move(done));
}

}  // namespace dravik

#pragma once

#include "agent/AgentBridgePort.h"

namespace dravik {

class TessikModel;

// The central model as the agent bridge sees it. Holds the model by
// reference: whoever owns this adapter makes sure it is not used after the
// model is gone (the bridge ties its reference to the model's lifetime).
//
// Threads: main thread only.
class AgentBridgeModelAdapter final : public AgentBridgePort {
public:
    explicit AgentBridgeModelAdapter(TessikModel& model) : m_model(model) {}

    const Observable<std::optional<CleanupPlan>>& activePlan() const override;
    const Observable<std::vector<CleanupRecord>>& history() const override;
    const Observable<CleanupActivity>& cleanupActivity() const override;
    const Observable<std::optional<std::string>>& errorMessage() const override;
    const Observable<bool>& isScanning() const override;
    const Observable<std::vector<StorageVolume>>& availableVolumes() const override;
    const Observable<StorageVolume>& selectedVolume() const override;
    const Observable<bool>& maintainIsWorking() const override;

    void setNotice(std::optional<std::string> text) override;
    void refreshVolumes() override;
    bool validateSelectedVolumeForRead() override;
    void beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) override;
    void restore(const CleanupRecord& record, std::optional<Uuid> only) override;

    const Observable<ScanSnapshot>& snapshot() const override;
    bool hasUsableResults() const override;
    bool cleanupResultsNeedRefresh() const override;
    std::set<std::string> keptCandidatePaths() const override;
    void setSection(AppSection section) override;
    MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                     const std::set<Uuid>& excludedCandidateIDs, const std::set<std::string>& keptPaths,
                                     Date now) override;
    void agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) override;
    void prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) override;

private:
    TessikModel& m_model;
};

}  // namespace dravik

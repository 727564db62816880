#pragma once

#include <memory>

#include "platform/Clock.h"
#include "screens/makeroom/MakeRoomPort.h"

namespace dravik {

class TessikModel;

// The Make Room page's port over the central model. Holds the model weakly:
// a page that outlives it reads an empty, disconnected model and does nothing.
class MakeRoomModelAdapter final : public MakeRoomPort {
public:
    // `clock`: the model's own clock.
    MakeRoomModelAdapter(std::weak_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
        : m_model(std::move(model)), m_clock(std::move(clock)) {}

    Date now() const override { return m_clock->now(); }
    StorageVolume selectedVolume() const override;
    const ScanSnapshot& snapshot() const override;
    bool isScanning() const override;
    CleanupActivity cleanupActivity() const override;
    std::optional<ScanProgressState> scanProgress() const override;
    std::optional<std::int64_t> requestedMakeRoomTargetBytes() const override;
    bool hasUsableResults() const override;
    bool cleanupResultsNeedRefresh() const override;
    bool currentSnapshotIncludesAggressiveMakeRoomSearch() const override;
    std::set<std::string> keptCandidatePaths() const override;
    MakeRoomRecommendation makeRoomRecommendation() const override;
    std::vector<CleanupRecord> selectedVolumeHistory() const override;
    DiskRunway diskRunway() const override;
    MakeRoomDraft& makeRoomDraft() override;

    void clearRequestedMakeRoomTarget() override;
    bool validateSelectedVolumeForRead() override;
    void beginMakeRoomScan() override;
    void stopScan() override;
    void prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) override;
    void toggleMakeRoomCandidate(const ScanCandidate& candidate) override;
    void inspect(const Uuid& candidateID) override;
    void openScanningSettings() override;

    std::vector<Observation> observe(std::function<void(MakeRoomModelChange)> changed) override;

private:
    std::weak_ptr<TessikModel> m_model;
    std::shared_ptr<Clock> m_clock;
    // What a page reads once the model is gone.
    ScanSnapshot m_noSnapshot;
    MakeRoomDraft m_noDraft;
};

}  // namespace dravik

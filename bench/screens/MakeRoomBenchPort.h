/*
 * Stands in for the application's model with a scan, a clock and a volume that stay fixed, so that
 * what is measured is the planning and presenting done on top of them. The draft is the one part
 * that shapes the plan and can change: the constructor puts the goal in it, and toggles or direct
 * edits through its reference alter it afterwards. The next recommendation picks up those edits
 * without any signal from here. The arrival of a new scan is announced separately, through
 * publishScan, to those who called observe.
 */
#pragma once

// The Make Room page's model as the benchmarks read it: a finished scan,
// planned on every read, on a writable volume; a toggle changes the draft.

#include "screens/makeroom/MakeRoomPort.h"
#include "screens/makeroom/MakeRoomPlan.h"

namespace dravik::bench {

class MakeRoomBenchPort final : public MakeRoomPort {
public:
    MakeRoomBenchPort(ScanSnapshot scan, Date now, std::int64_t goalGigabytes) : m_scan(std::move(scan)), m_now(now) {
        m_volume.name = "Macintosh HD";
        m_volume.available = 40'000'000'000;
        m_volume.isWritable = true;
        // The goal is kept only in the draft, where the recommendation reads it back, so it must
        // be set before the first read.
        m_draft.applyTarget(goalGigabytes);
    }
    Date now() const override { return m_now; }
    StorageVolume selectedVolume() const override { return m_volume; }
    // The reference points into the port, so callers must not use it after the port is gone.
    const ScanSnapshot& snapshot() const override { return m_scan; }
    bool isScanning() const override { return false; }
    CleanupActivity cleanupActivity() const override { return CleanupActivity::idle; }
    std::optional<ScanProgressState> scanProgress() const override { return std::nullopt; }
    std::optional<std::int64_t> requestedMakeRoomTargetBytes() const override { return std::nullopt; }
    bool hasUsableResults() const override { return true; }
    bool cleanupResultsNeedRefresh() const override { return false; }
    bool currentSnapshotIncludesAggressiveMakeRoomSearch() const override { return true; }
    std::set<std::string> keptCandidatePaths() const override { return {}; }
    // Nothing is cached: each call runs the policy over the whole scan with the draft's present
    // target and its added, included and omitted ids, so a caller that needs the result twice
    // should keep it.
    MakeRoomRecommendation makeRoomRecommendation() const override {
        return MakeRoomPolicy::recommend(m_scan, makeRoomTargetBytes(m_draft.targetGigabytes().value()),
                                         m_draft.addedReviewCandidateIDs().value(),
                                         m_draft.includedSafeCandidateIDs().value(),
                                         m_draft.omittedCandidateIDs().value(), {}, m_now);
    }
    std::vector<CleanupRecord> selectedVolumeHistory() const override { return {}; }
    DiskRunway diskRunway() const override { return {}; }
    // Callers get the port's own draft, not a copy, so their edits change the next recommendation.
    MakeRoomDraft& makeRoomDraft() override { return m_draft; }
    void clearRequestedMakeRoomTarget() override {}
    bool validateSelectedVolumeForRead() override { return true; }
    void beginMakeRoomScan() override {}
    void stopScan() override {}
    void prepareMakeRoomPlan(const std::set<Uuid>&, std::int64_t) override {}
    // As the model toggles a planned Safe item: out of the plan, then back in.
    void toggleMakeRoomCandidate(const ScanCandidate& candidate) override {
        if (m_draft.omittedCandidateIDs().value().contains(candidate.id))
            m_draft.includeSafeCandidate(candidate);
        else
            m_draft.omitCandidate(candidate);
    }
    void inspect(const Uuid&) override {}
    void openScanningSettings() override {}
    std::vector<Observation> observe(std::function<void(MakeRoomModelChange)> changed) override {
        std::vector<Observation> out;
        // Only the port's own change signal is watched here; edits of the draft do not pass
        // through it. The lambda holds its own copy of the callback, since the parameter ends with
        // this call.
        out.push_back(m_changes.observe([changed](MakeRoomModelChange c) { changed(c); }));
        return out;
    }
    // Announces a snapshot change while the scan stays the same, so a page can repeat its work for
    // a new scan on equal data.
    void publishScan() { m_changes.set(MakeRoomModelChange::snapshot); }

private:
    ScanSnapshot m_scan;
    Date m_now;
    StorageVolume m_volume;
    MakeRoomDraft m_draft;
    Observable<MakeRoomModelChange> m_changes{MakeRoomModelChange::other};
};

}  // namespace dravik::bench

/*
 * Stands in for the model behind the Make Room page in tests. A test sets the public fields and
 * calls tell to inform observers, and the page's actions end up in calls. Recommendations are
 * worked out from the current scan, draft and kept paths at each read, so a change to any of them
 * shows in the next one. Two actions also change state as they run: clearing the requested target
 * and starting a scan.
 */
#pragma once

#include <string>
#include <vector>

#include "CleanFixtures.h"
#include "screens/makeroom/MakeRoomPort.h"
#include "screens/makeroom/MakeRoomPlan.h"

namespace dravik::test {

// A Make Room port that answers from fields, plans with the real planner
// over its scan and draft (as the model does), counts those plans and
// records every operation. `tell` plays a model change.
class RecordingMakeRoomPort final : public MakeRoomPort {
public:
    // The default is a writable disk with a ready scan one hour old, so hasUsableResults is true
    // until a test changes the status.
    RecordingMakeRoomPort() {
        volume.name = "Computer";
        volume.available = 42'000'000'000;
        volume.isWritable = true;
        scan.status = ScanStatus::ready;
        scan.id = Uuid::random();
        scan.completedAt = kNow - 3600;
    }

    // Also the time given to the planner, so moving it changes how old the scan and its candidates
    // appear.
    Date clock = kNow;
    StorageVolume volume;
    ScanSnapshot scan;
    bool scanning = false;
    CleanupActivity activity = CleanupActivity::idle;
    std::optional<ScanProgressState> progress;
    std::optional<std::int64_t> requested;
    bool needsRefresh = false;
    bool aggressive = false;
    std::set<std::string> kept;
    std::vector<CleanupRecord> history;
    DiskRunway runway;
    MakeRoomDraft draft;
    bool volumeReadable = true;
    bool scanStarts = true;
    // Answered instead of planning, when set.
    std::optional<MakeRoomRecommendation> fixedRecommendation;

    // Mutable because the read that it counts is a const method.
    mutable int recommendationReads = 0;
    std::vector<std::string> calls;
    std::set<Uuid> reviewedIDs;

    // Setting a field informs nobody. Call this after the fields are in place, so that observers
    // read the new values.
    void tell(MakeRoomModelChange change) { m_changes.set(change); }

    Date now() const override { return clock; }
    StorageVolume selectedVolume() const override { return volume; }
    const ScanSnapshot& snapshot() const override { return scan; }
    bool isScanning() const override { return scanning; }
    CleanupActivity cleanupActivity() const override { return activity; }
    std::optional<ScanProgressState> scanProgress() const override { return progress; }
    std::optional<std::int64_t> requestedMakeRoomTargetBytes() const override { return requested; }
    // A partial or cancelled scan counts as usable too. The scanning flag plays no part, so
    // results can be usable while a scan runs.
    bool hasUsableResults() const override {
        return scan.status == ScanStatus::ready || scan.status == ScanStatus::partial ||
               scan.status == ScanStatus::cancelled;
    }
    bool cleanupResultsNeedRefresh() const override { return needsRefresh; }
    bool currentSnapshotIncludesAggressiveMakeRoomSearch() const override { return aggressive; }
    std::set<std::string> keptCandidatePaths() const override { return kept; }
    MakeRoomRecommendation makeRoomRecommendation() const override {
        // Counted before the fixed answer is looked at, so reads are counted in both modes.
        ++recommendationReads;
        if (fixedRecommendation) return *fixedRecommendation;
        return MakeRoomPolicy::recommend(scan, makeRoomTargetBytes(draft.targetGigabytes().value()),
                                         draft.addedReviewCandidateIDs().value(),
                                         draft.includedSafeCandidateIDs().value(), draft.omittedCandidateIDs().value(),
                                         kept, clock);
    }
    std::vector<CleanupRecord> selectedVolumeHistory() const override { return history; }
    DiskRunway diskRunway() const override { return runway; }
    // Hands out the same draft that the planner reads, so an edit made through this reference
    // changes the next recommendation.
    MakeRoomDraft& makeRoomDraft() override { return draft; }

    void clearRequestedMakeRoomTarget() override {
        calls.push_back("clearRequest");
        // Reset before telling, so that an observer which reads the target during the call already
        // finds it empty.
        requested.reset();
        tell(MakeRoomModelChange::requestedTarget);
    }
    bool validateSelectedVolumeForRead() override {
        calls.push_back("validate");
        return volumeReadable;
    }
    void beginMakeRoomScan() override {
        calls.push_back("beginScan(makeRoom)");
        // A refused start is still in calls, but the scanning flag stays as it was and no observer
        // is told.
        if (!scanStarts) return;
        scanning = true;
        tell(MakeRoomModelChange::scanning);
    }
    // Only recorded. The scanning flag stays set until the test clears it and tells the observers.
    void stopScan() override { calls.push_back("stopScan"); }
    void prepareMakeRoomPlan(const std::set<Uuid>& ids, std::int64_t targetBytes) override {
        // The ids are kept here because the text in calls holds only the target. Each call
        // replaces the earlier set.
        reviewedIDs = ids;
        calls.push_back("prepareMakeRoomPlan " + std::to_string(targetBytes));
    }
    void toggleMakeRoomCandidate(const ScanCandidate& c) override { calls.push_back("toggle " + c.displayName); }
    void inspect(const Uuid&) override { calls.push_back("inspect"); }
    void openScanningSettings() override { calls.push_back("openScanningSettings"); }

    std::vector<Observation> observe(std::function<void(MakeRoomModelChange)> changed) override {
        std::vector<Observation> out;
        // The callback is captured by copy because it has to outlive this call.
        out.push_back(m_changes.observe([changed](MakeRoomModelChange c) { changed(c); }));
        return out;
    }

private:
    Observable<MakeRoomModelChange> m_changes{MakeRoomModelChange::other};
};

// Keeps the order of the items, so a test can compare the planner's order as well as its choice.
inline std::vector<std::string> names(const MakeRoomItems& items) {
    std::vector<std::string> out;
    for (const ScanCandidate* c : items) out.push_back(c->displayName);
    return out;
}

// A candidate Make Room may plan: available, with an identity, changed 90 days ago.
inline ScanCandidate plannable(std::string name, std::int64_t size, SafetyLevel safety = SafetyLevel::safe,
                               ScanCategory category = ScanCategory::caches) {
    ScanCandidate c = candidate(std::move(name), category, size, safety);
    // Shared by all calls, so each candidate gets a different identity: {1, 1}, then {1, 2}, and
    // so on.
    static std::uint64_t inode = 0;
    c.fileSystemIdentity = FileSystemIdentity{1, ++inode};
    c.modifiedAt = kNow - 90 * 86'400.0;
    c.impact = "Apps rebuild it";
    return c;
}

}  // namespace dravik::test

/*
 * Keeps the choices behind a Make Room plan consistent as the person edits them, changes the goal
 * or a scan ends. Item operations move ids between the three sets, a new goal drops additions but
 * not omissions, and a newly finished snapshot drops all choices. The two operations that return a
 * bool tell the caller when there is something to act on, since nothing here builds the plan.
 */
#include "model/MakeRoomDraft.h"

namespace dravik {
namespace {

// A finished snapshot older than this no longer rebuilds the plan.
constexpr double kFreshSnapshotSeconds = 86'400;

}  // namespace

// Each operation takes an id out of one side before it puts it into the
// other, so observers never see the invariant broken.

void MakeRoomDraft::omitCandidate(const ScanCandidate& candidate) {
    m_addedReviewCandidateIDs.modify([&](auto& ids) { ids.erase(candidate.id); });
    m_includedSafeCandidateIDs.modify([&](auto& ids) { ids.erase(candidate.id); });
    m_omittedCandidateIDs.modify([&](auto& ids) { ids.insert(candidate.id); });
    m_lastSuggestedReviewCount.set(std::nullopt);
}

void MakeRoomDraft::addReviewCandidate(const ScanCandidate& candidate) {
    m_omittedCandidateIDs.modify([&](auto& ids) { ids.erase(candidate.id); });
    m_addedReviewCandidateIDs.modify([&](auto& ids) { ids.insert(candidate.id); });
    m_lastSuggestedReviewCount.set(std::nullopt);
}

void MakeRoomDraft::includeSafeCandidate(const ScanCandidate& candidate) {
    m_omittedCandidateIDs.modify([&](auto& ids) { ids.erase(candidate.id); });
    m_includedSafeCandidateIDs.modify([&](auto& ids) { ids.insert(candidate.id); });
    m_lastSuggestedReviewCount.set(std::nullopt);
}

// With A and B omitted and C added, staging A and D leaves B omitted and A, C and D added. Ids
// already in the added set are not duplicated.
void MakeRoomDraft::stageReviewCandidateIDs(const std::vector<Uuid>& ids) {
    m_omittedCandidateIDs.modify([&](auto& omitted) {
        for (const Uuid& id : ids) omitted.erase(id);
    });
    m_addedReviewCandidateIDs.modify([&](auto& added) { added.insert(ids.begin(), ids.end()); });
}

void MakeRoomDraft::resetChoices() {
    m_addedReviewCandidateIDs.set({});
    m_includedSafeCandidateIDs.set({});
    m_omittedCandidateIDs.set({});
    m_lastSuggestedReviewCount.set(std::nullopt);
    m_visibleReviewLimit.set(kInitialVisibleReviewLimit);
}

void MakeRoomDraft::reset() {
    m_targetGigabytes.set(kInitialGigabytes);
    m_targetGigabyteInput.set(std::to_string(kInitialGigabytes));
    resetChoices();
    m_shouldBuildDraftAfterAggressiveSearch.set(false);
    m_consumedSnapshotID.reset();
}

bool MakeRoomDraft::applyTarget(std::int64_t gigabytes) {
    // Always, so a pending typed text gives way to the goal.
    m_targetGigabyteInput.set(std::to_string(gigabytes));
    // With a goal of 5, applying 5 rewrites the text and returns false, keeping the choices;
    // applying 20 drops the added and included ids and returns true.
    if (*m_targetGigabytes == gigabytes) return false;
    m_targetGigabytes.set(gigabytes);
    m_addedReviewCandidateIDs.set({});
    m_includedSafeCandidateIDs.set({});
    m_lastSuggestedReviewCount.set(std::nullopt);
    return true;
}

bool MakeRoomDraft::consumeSnapshot(const ScanSnapshot& snapshot, Date now) {
    // Returns before the id is remembered, so a snapshot seen while scanning can still be taken in
    // under the same id once it finishes.
    if (snapshot.status == ScanStatus::scanning) return false;
    if (m_consumedSnapshotID == snapshot.id) return false;
    // Must be read before the flag is cleared below. The clearing happens even if the result is
    // false, so a request serves one snapshot.
    const bool searchRequested = *m_shouldBuildDraftAfterAggressiveSearch;
    // Every newly seen snapshot clears the choices, whoever started its scan.
    m_consumedSnapshotID = snapshot.id;
    resetChoices();
    m_shouldBuildDraftAfterAggressiveSearch.set(false);
    if (!searchRequested) return false;
    switch (snapshot.status) {
        case ScanStatus::ready:
        case ScanStatus::partial:
        case ScanStatus::cancelled: break;
        case ScanStatus::neverScanned:
        case ScanStatus::scanning:
        case ScanStatus::failed: return false;
    }
    // The limit is inclusive: an age of 86,400 seconds still rebuilds the plan, 86,401 does not.
    return now.timeIntervalSince(snapshot.completedAt) <= kFreshSnapshotSeconds;
}

}  // namespace dravik

#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The person's Make Room goal and choices while the application runs; the
// central model owns the one draft and builds the recommendation from it.
// Nothing of it is stored.
//
// Threads: main thread only, like its observers; it takes no locks.
//
// Invariant, kept by every operation: an omitted id is neither added nor
// included. One id may be both added and included; the planner honours each
// set only for items of the matching safety level.
class MakeRoomDraft {
public:
    MakeRoomDraft() = default;
    MakeRoomDraft(const MakeRoomDraft&) = delete;
    MakeRoomDraft& operator=(const MakeRoomDraft&) = delete;

    // The goal in decimal gigabytes; the page keeps it within 1...250.
    const Observable<std::int64_t>& targetGigabytes() const { return m_targetGigabytes; }
    // The goal field's text; differs from the goal while a typed goal is pending.
    const Observable<std::string>& targetGigabyteInput() const { return m_targetGigabyteInput; }
    // Review items staged into the plan, by the person or from suggestions.
    const Observable<std::set<Uuid>>& addedReviewCandidateIDs() const { return m_addedReviewCandidateIDs; }
    // Safe items the person put back into the plan.
    const Observable<std::set<Uuid>>& includedSafeCandidateIDs() const { return m_includedSafeCandidateIDs; }
    // Items the person took out of the plan.
    const Observable<std::set<Uuid>>& omittedCandidateIDs() const { return m_omittedCandidateIDs; }
    // How many Review items the last staging of suggestions offered; none
    // after any change by hand.
    const Observable<std::optional<int>>& lastSuggestedReviewCount() const { return m_lastSuggestedReviewCount; }
    // Set while the deeper search scan runs: its snapshot rebuilds the plan.
    const Observable<bool>& shouldBuildDraftAfterAggressiveSearch() const {
        return m_shouldBuildDraftAfterAggressiveSearch;
    }
    // How many items "More you could add" lists before its show-more button.
    const Observable<int>& visibleReviewLimit() const { return m_visibleReviewLimit; }
    // The last snapshot taken in; not published.
    const std::optional<Uuid>& consumedSnapshotID() const { return m_consumedSnapshotID; }

    void setTargetGigabyteInput(std::string text) { m_targetGigabyteInput.set(std::move(text)); }
    void setShouldBuildDraftAfterAggressiveSearch(bool value) { m_shouldBuildDraftAfterAggressiveSearch.set(value); }
    void setLastSuggestedReviewCount(std::optional<int> count) { m_lastSuggestedReviewCount.set(count); }
    void setVisibleReviewLimit(int limit) { m_visibleReviewLimit.set(limit); }

    // The three item operations use only the candidate's id and do not check
    // its safety level: the caller picks the operation. Each forgets the
    // suggestion count.
    void omitCandidate(const ScanCandidate& candidate);
    void addReviewCandidate(const ScanCandidate& candidate);
    void includeSafeCandidate(const ScanCandidate& candidate);
    // Unites suggested Review items into the added set (taking them out of
    // the omitted one); the suggestion count is the caller's to set.
    void stageReviewCandidateIDs(const std::vector<Uuid>& ids);

    // Forgets the added, included and omitted items, the suggestion count and
    // the show-more steps.
    void resetChoices();
    // Back to the initial goal and choices; the next finished snapshot is
    // taken in again.
    void reset();

    // Sets a goal in whole gigabytes (any value; the caller clamps). The
    // field text is always rewritten; true when the goal changed, which also
    // forgets the added and included items but keeps the omitted ones.
    bool applyTarget(std::int64_t gigabytes);

    // Takes in a finished snapshot once: every new one clears the choices.
    // True when the search flag was set, the scan ended ready, partial or
    // cancelled, and it completed at most a day before `now` (from the
    // caller's clock): the plan is then rebuilt from its suggestions.
    bool consumeSnapshot(const ScanSnapshot& snapshot, Date now);

private:
    static constexpr std::int64_t kInitialGigabytes = 5;
    static constexpr int kInitialVisibleReviewLimit = 10;

    Observable<std::int64_t> m_targetGigabytes{kInitialGigabytes};
    Observable<std::string> m_targetGigabyteInput{std::to_string(kInitialGigabytes)};
    Observable<std::set<Uuid>> m_addedReviewCandidateIDs;
    Observable<std::set<Uuid>> m_includedSafeCandidateIDs;
    Observable<std::set<Uuid>> m_omittedCandidateIDs;
    Observable<std::optional<int>> m_lastSuggestedReviewCount;
    Observable<bool> m_shouldBuildDraftAfterAggressiveSearch{false};
    Observable<int> m_visibleReviewLimit{kInitialVisibleReviewLimit};
    std::optional<Uuid> m_consumedSnapshotID;
};

}  // namespace dravik

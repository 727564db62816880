#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "model/MakeRoomDraft.h"
#include "model/MakeRoomPolicy.h"
#include "platform/Date.h"
#include "screens/makeroom/MakeRoomMeterSegment.h"

namespace dravik {

// The plan the Make Room page shows: derived afresh from the scan, the draft
// and the recommendation, never stored.
struct MakeRoomPlan {
    std::int64_t targetBytes = 0;
    MakeRoomRecommendation recommendation;
    std::vector<ScanCandidate> planned;  // planned Safe and staged Review items, larger first
    std::int64_t plannedBytes = 0;
    std::vector<ScanCandidate> removed;     // taken out and still eligible, in display order
    std::vector<ScanCandidate> notNeeded;   // Safe items the goal does not need, in safe order
    std::vector<ScanCandidate> checkFirst;  // Review items not staged, in review order

    // One segment per planned item, in the same order.
    std::vector<MakeRoomMeterSegment> meterSegments() const;
    // Planned bytes reach the goal (the page's test; the meter's also asks for a goal of 1 byte or more).
    bool coversGoal() const { return plannedBytes >= targetBytes; }
    bool isEmpty() const { return planned.empty() && removed.empty() && notNeeded.empty() && checkFirst.empty(); }
};

// Which panels the page shows, in the order they are tested.
enum class MakeRoomStage { disconnected, searching, neverSearched, searchUnfinished, needsRefresh, nothingFound, planReady };

// What the page offers under the meter while the goal is not covered.
struct MakeRoomNextStep {
    enum class Kind { addSuggestions, searchDeeper, reviewRest, everythingFound };
    Kind kind = Kind::searchDeeper;
    int count = 0;              // addSuggestions only
    std::int64_t bytes = 0;     // addSuggestions only
    bool operator==(const MakeRoomNextStep&) const = default;
};

// A goal in gigabytes as bytes.
std::int64_t makeRoomTargetBytes(std::int64_t gigabytes);

// The plan of `recommendation` over `snapshot` and the draft's choices.
// Recommendation ids without a candidate are skipped; a repeated candidate id
// stands for its first candidate.
MakeRoomPlan deriveMakeRoomPlan(const ScanSnapshot& snapshot, const MakeRoomDraft& draft,
                                MakeRoomRecommendation recommendation, const std::set<std::string>& keptPaths);

// The subtitle of "Your plan"; empty when the plan is short of the goal.
std::string planSubtitle(const MakeRoomPlan& plan, Date now);

// None when the goal is covered. `afterMakeRoomSearch`: the scan is the deeper Make Room search.
std::optional<MakeRoomNextStep> nextStep(const MakeRoomPlan& plan, bool afterMakeRoomSearch);

}  // namespace dravik

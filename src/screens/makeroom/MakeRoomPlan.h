#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "model/MakeRoomDraft.h"
#include "model/MakeRoomPolicy.h"
#include "platform/Date.h"
#include "screens/makeroom/MakeRoomMeterSegment.h"

namespace dravik {

// The candidates of one published scan as the page keeps them: copied once
// per scan and indexed by id (a repeated id stands for its first candidate),
// so that deriving a plan after each change of the draft copies nothing.
struct MakeRoomCandidates {
    std::vector<ScanCandidate> candidates;
    std::unordered_map<Uuid, const ScanCandidate*> byID;

    static std::shared_ptr<const MakeRoomCandidates> of(const ScanSnapshot& snapshot);
    const ScanCandidate* find(const Uuid& id) const;
};

// Items of a plan list; they point into the plan's `source`.
using MakeRoomItems = std::vector<const ScanCandidate*>;

// The plan the Make Room page shows: derived afresh from the scan, the draft
// and the recommendation, never stored.
struct MakeRoomPlan {
    std::int64_t targetBytes = 0;
    MakeRoomRecommendation recommendation;
    MakeRoomItems planned;  // planned Safe and staged Review items, larger first
    std::int64_t plannedBytes = 0;
    MakeRoomItems removed;     // taken out and still eligible, in display order
    MakeRoomItems notNeeded;   // Safe items the goal does not need, in safe order
    MakeRoomItems checkFirst;  // Review items not staged, in review order
    std::shared_ptr<const MakeRoomCandidates> source;  // keeps the items alive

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
MakeRoomPlan deriveMakeRoomPlan(std::shared_ptr<const MakeRoomCandidates> candidates, const MakeRoomDraft& draft,
                                MakeRoomRecommendation recommendation, const std::set<std::string>& keptPaths);

// The subtitle of "Your plan"; empty when the plan is short of the goal.
std::string planSubtitle(const MakeRoomPlan& plan, Date now);

// None when the goal is covered. `afterMakeRoomSearch`: the scan is the deeper Make Room search.
std::optional<MakeRoomNextStep> nextStep(const MakeRoomPlan& plan, bool afterMakeRoomSearch);

}  // namespace dravik

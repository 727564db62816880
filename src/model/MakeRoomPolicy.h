#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// What Make Room proposes for one free-space goal over one scan. Byte sums
// saturate at the 64-bit limits.
struct MakeRoomRecommendation {
    std::int64_t targetBytes = 0;        // the goal as used: 0 for a goal of 0 or below
    std::vector<Uuid> safeCandidateIDs;  // the planned Safe items, in safe order
    std::int64_t safeCandidateBytes = 0;
    std::vector<Uuid> reviewCandidateIDs;  // every eligible Review item, staged or not, in review order
    std::int64_t reviewCandidateBytes = 0;
    std::vector<Uuid> suggestedReviewCandidateIDs;  // at most 10, in the order they were picked
    std::int64_t suggestedReviewCandidateBytes = 0;
    std::vector<Uuid> avoidedSafeCandidateIDs;  // eligible Safe items left out of the plan, in safe order

    bool operator==(const MakeRoomRecommendation&) const = default;
};

// The Make Room planner and the small rules its screens share. Pure
// functions: no state, no input or output; safe on any thread at once.
//
// Safe order: larger first, equal sizes by path in the file manager's order.
// Review order: installers, then leftovers, then caches, logs and developer
// items, then large files, then the Trash; within a rank larger first, then
// by path. Every sort is stable.
namespace MakeRoomPolicy {

// The fewest Safe items that reach `targetBytes` (untouched items and little
// overshoot preferred), with the person's choices on top and up to ten Review
// items suggested for what is still missing. An item takes part only when it
// is not Protected, goes to the Trash, is available, has a file-system
// identity, is not on a kept path and is not in `excludedCandidateIDs`.
// Included and staged ids count only for eligible items of the matching
// safety level.
MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                 const std::set<Uuid>& stagedReviewCandidateIDs,
                                 const std::set<Uuid>& includedSafeCandidateIDs,
                                 const std::set<Uuid>& excludedCandidateIDs, const std::set<std::string>& keptPaths,
                                 Date now);

// The goal in whole gigabytes a typed text stands for, always in 1...250:
// a trimmed whole number ("+7", "-3"), else `fallback`.
std::int64_t normalizedTargetGigabytes(std::string_view text, std::int64_t fallback);

// The Safe items in safe order followed by the Review items in review order;
// Protected items are dropped.
std::vector<ScanCandidate> ordered(const std::vector<ScanCandidate>& candidates);

// "Changed today", "Changed 3 days ago", "Untouched for 2 months", …; none
// without a modification date.
std::optional<std::string> ageDescription(const ScanCandidate& candidate, Date now);

}  // namespace MakeRoomPolicy

}  // namespace dravik

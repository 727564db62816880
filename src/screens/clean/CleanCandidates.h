#pragma once

#include <cstdint>
#include <vector>

#include "core/ScanCandidate.h"
#include "screens/clean/ReviewIntent.h"

namespace dravik {

// A list of candidates by reference, in display order. The Clean page's
// lists point into the one ordered copy of the scan's candidates that its
// presentation owns, so splitting and grouping never copy a candidate.
// Rows are positions: a damaged saved scan with a repeated id still shows
// every candidate as its own row.
using CandidateRefs = std::vector<const ScanCandidate*>;

// One group of the Clean page: an intent and its (non-empty) candidates.
struct CandidateGroup {
    ReviewIntent intent = ReviewIntent::freeSpace;
    CandidateRefs candidates;
};

// The ordering, grouping and sums of the Clean page. Pure; main thread in
// practice, safe anywhere.
namespace CleanCandidates {

// Not protected, recoverable through the Trash and available.
bool isMovable(const ScanCandidate& candidate);

// The page's order: by safety (safe, review, protected), then larger first;
// a stable sort, so equal safety and size keep the scan's order. (Safe
// first and size within a level are the stated rules; review before
// protected makes the order total.)
std::vector<ScanCandidate> orderedCandidates(std::vector<ScanCandidate> displayCandidates);

// References to every candidate of `candidates`, in order.
CandidateRefs refs(const std::vector<ScanCandidate>& candidates);

// Groups in intent order, empty ones dropped, then stably by cleanable
// bytes, largest first.
std::vector<CandidateGroup> grouped(const CandidateRefs& candidates);

// The sum of the movable candidates' sizes; saturates.
std::int64_t cleanableBytes(const CandidateRefs& candidates);

// The unmovable candidates that belong to a container engine, in order.
CandidateRefs managedElsewhere(const CandidateRefs& candidates);

}  // namespace CleanCandidates
}  // namespace dravik

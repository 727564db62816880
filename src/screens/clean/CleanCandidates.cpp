/*
 * Puts scan candidates in page order and derives groups, sums and sublists from them.
 * orderedCandidates works on the candidates themselves; the other list functions take or return
 * pointers into such a list and keep its order within each result. isMovable is the one test
 * behind both cleanableBytes and managedElsewhere, and grouped sorts by cleanableBytes.
 */
#include "screens/clean/CleanCandidates.h"

#include <algorithm>
#include <numeric>

#include "core/Saturating.h"

namespace dravik::CleanCandidates {

namespace {
int safetyRank(SafetyLevel level) {
    switch (level) {
    case SafetyLevel::safe: return 0;
    case SafetyLevel::review: return 1;
    case SafetyLevel::protected_: return 2;
    }
    // A value outside the enum ranks as protected, the last place.
    return 2;
}
}  // namespace

bool isMovable(const ScanCandidate& c) {
    return c.safety != SafetyLevel::protected_ && c.recovery == RecoveryMethod::trash &&
           c.state == CandidateState::available;
}

std::vector<ScanCandidate> orderedCandidates(std::vector<ScanCandidate> displayCandidates) {
    // Sorting positions by a compact key, then moving each candidate along
    // its cycle of the permutation, moves every candidate about once and
    // needs no second list of candidates.
    struct Key {
        int rank;
        std::int64_t size;
        std::uint32_t index;
    };
    std::vector<ScanCandidate>& list = displayCandidates;
    std::vector<Key> keys(list.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = {safetyRank(list[i].safety), list[i].size, static_cast<std::uint32_t>(i)};
    // Equal rank and size compare as equal, and the stable sort then keeps them in scan order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.size > b.size;
    });
    // keys[j].index: where the candidate that belongs at j is now.
    std::vector<bool> placed(list.size(), false);
    // With equal safety and sizes 20, 10, 30 the sorted indexes are 2, 0, 1. From start 0 the
    // first candidate is held, 30 moves to place 0, 10 to place 2, and the held 20 goes to place
    // 1, which closes the cycle.
    for (std::size_t start = 0; start < list.size(); ++start) {
        if (placed[start] || keys[start].index == start) continue;
        ScanCandidate held = std::move(list[start]);
        std::size_t j = start;
        while (true) {
            placed[j] = true;
            const std::size_t from = keys[j].index;
            if (from == start) {
                list[j] = std::move(held);
                break;
            }
            list[j] = std::move(list[from]);
            j = from;
        }
    }
    // Names the parameter and not the reference list, so the vector is moved out; returning list
    // would copy every candidate.
    return displayCandidates;
}

// The pointers hold only while the vector lives and isn't resized.
CandidateRefs refs(const std::vector<ScanCandidate>& candidates) {
    CandidateRefs out;
    out.reserve(candidates.size());
    for (const ScanCandidate& c : candidates) out.push_back(&c);
    return out;
}

std::vector<CandidateGroup> grouped(const CandidateRefs& candidates) {
    // One slot per intent, indexed below by the intent's numeric value, so those values must run
    // from 0 and match the order of kAllReviewIntents.
    std::array<CandidateGroup, kAllReviewIntents.size()> byIntent;
    for (std::size_t i = 0; i < kAllReviewIntents.size(); ++i) byIntent[i].intent = kAllReviewIntents[i];
    for (const ScanCandidate* c : candidates)
        byIntent[static_cast<std::size_t>(ReviewIntents::of(c->category))].candidates.push_back(c);

    struct Sized {
        CandidateGroup group;
        std::int64_t cleanable;
    };
    std::vector<Sized> sized;
    for (CandidateGroup& g : byIntent)
        if (!g.candidates.empty()) {
            // Summed before the move on the next line empties g, and once per group instead of at
            // each comparison.
            const std::int64_t bytes = cleanableBytes(g.candidates);
            sized.push_back({std::move(g), bytes});
        }
    std::stable_sort(sized.begin(), sized.end(),
                     [](const Sized& a, const Sized& b) { return a.cleanable > b.cleanable; });
    std::vector<CandidateGroup> out;
    out.reserve(sized.size());
    for (Sized& s : sized) out.push_back(std::move(s.group));
    return out;
}

std::int64_t cleanableBytes(const CandidateRefs& candidates) {
    std::int64_t total = 0;
    for (const ScanCandidate* c : candidates)
        if (isMovable(*c)) total = saturatingAdd(total, c->size);
    return total;
}

CandidateRefs managedElsewhere(const CandidateRefs& candidates) {
    CandidateRefs out;
    for (const ScanCandidate* c : candidates)
        if (!isMovable(*c) && c->isContainerStorage()) out.push_back(c);
    return out;
}

}  // namespace dravik::CleanCandidates

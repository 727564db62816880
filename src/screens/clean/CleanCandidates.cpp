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
    return 2;
}
}  // namespace

bool isMovable(const ScanCandidate& c) {
    return c.safety != SafetyLevel::protected_ && c.recovery == RecoveryMethod::trash &&
           c.state == CandidateState::available;
}

std::vector<ScanCandidate> orderedCandidates(std::vector<ScanCandidate> displayCandidates) {
    // Sorting positions by a compact key moves each candidate once instead
    // of at every step of the sort.
    struct Key {
        int rank;
        std::int64_t size;
        std::uint32_t index;
    };
    std::vector<Key> keys(displayCandidates.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = {safetyRank(displayCandidates[i].safety), displayCandidates[i].size, static_cast<std::uint32_t>(i)};
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.size > b.size;
    });
    std::vector<ScanCandidate> ordered;
    ordered.reserve(keys.size());
    for (const Key& k : keys) ordered.push_back(std::move(displayCandidates[k.index]));
    return ordered;
}

CandidateRefs refs(const std::vector<ScanCandidate>& candidates) {
    CandidateRefs out;
    out.reserve(candidates.size());
    for (const ScanCandidate& c : candidates) out.push_back(&c);
    return out;
}

std::vector<CandidateGroup> grouped(const CandidateRefs& candidates) {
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

/*
 * Decides which candidates of a scan begin in the cleanup list and which follow an earlier choice.
 * startsSelected holds the one default rule: defaultSelection filters with it, and resolve falls
 * back on it where no prior choice matches. Kept paths, exclusions, choices and the date all
 * arrive as arguments.
 */
#include "model/ScanSelectionPolicy.h"

namespace dravik::ScanSelectionPolicy {

namespace {

bool isKept(const ScanCandidate& candidate, const std::set<std::string>& keptPaths) {
    return !keptPaths.empty() && keptPaths.contains(candidate.path);
}

}  // namespace

bool startsSelected(const ScanCandidate& c, const std::set<std::string>& keptPaths, const ExclusionTest& isExcluded,
                    Date now) {
    if (c.safety != SafetyLevel::safe) return false;
    if (c.state != CandidateState::available) return false;
    // The minimum of 2'592'000 seconds is 30 days: an item changed 29 days ago stays out, one
    // changed exactly 30 days ago passes. Without a date its age is unknown, so it stays out.
    if (!c.selection && c.category == ScanCategory::developer) {
        if (!c.modifiedAt) return false;
        if (now.timeIntervalSince(*c.modifiedAt) < kDeveloperMinimumAge) return false;
    }
    if (c.recovery != RecoveryMethod::trash) return false;
    if (isKept(c, keptPaths)) return false;
    return !(isExcluded && isExcluded(c));
}

std::vector<ScanCandidate> defaultSelection(const std::vector<ScanCandidate>& candidates,
                                            const std::set<std::string>& keptPaths, const ExclusionTest& isExcluded,
                                            Date now) {
    std::vector<ScanCandidate> selected;
    for (const ScanCandidate& c : candidates)
        if (startsSelected(c, keptPaths, isExcluded, now)) selected.push_back(c);
    return selected;
}

std::set<Uuid> resolve(const std::vector<ScanCandidate>& candidates, const std::set<std::string>& keptPaths,
                       const ExclusionTest& isExcluded, const Overrides& overrides,
                       const std::optional<PriorSelections>& priorSelections, Date now) {
    // Ids are unique within one scan, so "among the default ids" is the
    // candidate's own default rule, and an override is applied where its
    // candidate is met (one pass instead of an index of every id).
    std::set<Uuid> selection;
    for (const ScanCandidate& c : candidates) {
        bool take = false;
        // With a prior map, even an empty one, a kept or excluded candidate is refused before its
        // earlier choice is looked up.
        if (!priorSelections) {
            take = startsSelected(c, keptPaths, isExcluded, now);
        } else if (c.isSelectable() && !isKept(c, keptPaths) && !(isExcluded && isExcluded(c))) {
            auto prior = priorSelections->empty() ? priorSelections->end()
                                                  : priorSelections->find(ScanSelectionKey::of(c));
            take = prior != priorSelections->end() ? prior->second : startsSelected(c, keptPaths, isExcluded, now);
        }
        // Applied last, so a choice of false also drops a candidate that the defaults took.
        if (!overrides.empty())
            if (auto chosen = overrides.find(c.id); chosen != overrides.end() && c.isSelectable()) take = chosen->second;
        if (take) selection.insert(c.id);
    }
    return selection;
}

}  // namespace dravik::ScanSelectionPolicy

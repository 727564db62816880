#include "model/ScanSelectionPolicy.h"

namespace dravik::ScanSelectionPolicy {

namespace {

bool isKept(const ScanCandidate& candidate, const std::set<std::string>& keptPaths) {
    return !keptPaths.empty() && keptPaths.contains(candidate.path);
}

bool startsSelected(const ScanCandidate& c, const std::set<std::string>& keptPaths, const ExclusionTest& isExcluded,
                    Date now) {
    if (c.safety != SafetyLevel::safe) return false;
    if (c.state != CandidateState::available) return false;
    if (!c.selection && c.category == ScanCategory::developer) {
        if (!c.modifiedAt) return false;
        if (now.timeIntervalSince(*c.modifiedAt) < kDeveloperMinimumAge) return false;
    }
    if (c.recovery != RecoveryMethod::trash) return false;
    if (isKept(c, keptPaths)) return false;
    return !(isExcluded && isExcluded(c));
}

}  // namespace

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
    std::map<Uuid, const ScanCandidate*> byID;
    for (const ScanCandidate& c : candidates) byID.emplace(c.id, &c);

    std::set<Uuid> defaults;
    for (const ScanCandidate& c : candidates)
        if (startsSelected(c, keptPaths, isExcluded, now)) defaults.insert(c.id);

    std::set<Uuid> selection;
    if (!priorSelections) {
        selection = defaults;
    } else {
        for (const ScanCandidate& c : candidates) {
            if (!c.isSelectable() || isKept(c, keptPaths) || (isExcluded && isExcluded(c))) continue;
            bool take = defaults.contains(c.id);
            if (!priorSelections->empty()) {
                auto prior = priorSelections->find(ScanSelectionKey::of(c));
                if (prior != priorSelections->end()) take = prior->second;
            }
            if (take) selection.insert(c.id);
        }
    }

    for (const auto& [id, choice] : overrides) {
        auto it = byID.find(id);
        if (it == byID.end() || !it->second->isSelectable()) continue;
        if (choice)
            selection.insert(id);
        else
            selection.erase(id);
    }
    return selection;
}

}  // namespace dravik::ScanSelectionPolicy

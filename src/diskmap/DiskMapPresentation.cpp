/*
 * Narrows a row's candidates to those a whole-row selection takes, keeping their order and
 * skipping null entries.
 */
#include "diskmap/DiskMapPresentation.h"

#include "core/PathRules.h"

namespace dravik {

DiskMapPresentation::CandidateList DiskMapPresentation::bulkCandidates(
    const CandidateList& candidates, const DiskMapNode& row,
    const std::function<bool(const ScanCandidate&)>& isWithheld) {
    if (candidates.empty()) return {};
    // May back the view in rowPath, so it has to live as long as the comparisons below.
    std::string rowStorage;
    const std::string_view rowPath = PathRules::standardizedView(row.path, rowStorage);
    CandidateList kept;
    std::string storage;
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        if (!isWithheld(*candidate) || PathRules::standardizedView(candidate->path, storage) == rowPath)
            kept.push_back(candidate);
    }
    return kept;
}

}  // namespace dravik

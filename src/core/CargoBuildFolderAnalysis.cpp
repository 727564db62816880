/*
 * Totals the findings of a build folder analysis by walking its copies on each call. Nothing is
 * cached, so the sums follow later changes to `copies`.
 */
#include "core/CargoBuildFolderAnalysis.h"

#include <set>
#include <utility>

#include "core/Saturating.h"

namespace dravik {

std::int64_t CargoBuildFolderAnalysis::oldBytes() const {
    std::int64_t sum = 0;
    for (const auto& copy : copies)
        for (const auto& entry : copy.entries) sum = saturatingAdd(sum, entry.bytes);
    return sum;
}

std::int64_t CargoBuildFolderAnalysis::oldFiles() const {
    std::int64_t sum = 0;
    for (const auto& copy : copies)
        for (const auto& entry : copy.entries) sum = saturatingAdd(sum, entry.files);
    return sum;
}

std::int64_t CargoBuildFolderAnalysis::oldCrates() const { return distinctCrates(copies); }

std::int64_t distinctCrates(const std::vector<BuildCopy>& copies) {
    // The views borrow the names in `copies`, which outlives the set. Two "serde" copies under
    // "debug" and one under "release" count as 2.
    std::set<std::pair<std::string_view, std::string_view>> pairs;
    for (const auto& copy : copies) pairs.emplace(copy.profile, copy.crate);
    return static_cast<std::int64_t>(pairs.size());
}

}  // namespace dravik

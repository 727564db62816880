#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ScanCandidate.h"
#include "model/ScanSelectionKey.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// Which candidates start in the cleanup list, and how a rescan inherits the
// person's earlier choices. Pure: touches no model state, safe on any thread.
namespace ScanSelectionPolicy {

using ExclusionTest = std::function<bool(const ScanCandidate&)>;
using Overrides = std::map<Uuid, bool>;
using PriorSelections = std::unordered_map<ScanSelectionKey, bool>;

// A developer candidate without a build-copies selection must be this old
// (seconds since its last change) to start selected.
inline constexpr double kDeveloperMinimumAge = 2'592'000;

// Whether one candidate starts selected (the rule of defaultSelection, for
// callers that test candidates one at a time without copying them).
bool startsSelected(const ScanCandidate& candidate, const std::set<std::string>& keptPaths,
                    const ExclusionTest& isExcluded, Date now = Date::now());

// The candidates that start selected, in the order given. `now` dates the
// age of developer items.
std::vector<ScanCandidate> defaultSelection(const std::vector<ScanCandidate>& candidates,
                                            const std::set<std::string>& keptPaths, const ExclusionTest& isExcluded,
                                            Date now = Date::now());

// The selection of a new set of candidates: the prior choices matched by
// key (or the defaults without them), then the explicit choices made during
// the scan, which stand over kept paths and exclusions.
std::set<Uuid> resolve(const std::vector<ScanCandidate>& candidates, const std::set<std::string>& keptPaths,
                                 const ExclusionTest& isExcluded, const Overrides& overrides,
                                 const std::optional<PriorSelections>& priorSelections, Date now = Date::now());

}  // namespace ScanSelectionPolicy
}  // namespace dravik

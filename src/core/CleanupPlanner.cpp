/*
 * Turns selected scan candidates into a plan, or throws before any plan exists. The scan's state
 * and age are checked first, then the selected ids are matched to candidates, each candidate is
 * vetted and converted, and finally items lying inside other chosen folders are removed. Volume
 * details given to the planner take precedence over those of the snapshot. The order of the checks
 * decides which error a caller sees when several apply.
 */
#include "core/CleanupPlanner.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/PathRules.h"
#include "core/TessikError.h"
#include "core/json/EnumTraits.h"

namespace dravik {
namespace {

constexpr double kMaximumScanAge = 86'400.0;

// A component list as one key: components joined with NUL, which no name holds.
std::string componentKey(const std::vector<std::string_view>& parts, std::size_t count) {
    // The NUL after each component, the last included, keeps boundaries distinct: "a", "bc" and
    // "ab", "c" give different keys. Passing a smaller `count` yields the key of an enclosing
    // folder.
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        key.append(parts[i]);
        key.push_back('\0');
    }
    return key;
}

}  // namespace

CleanupPlanner::CleanupPlanner(SafePathPolicy policy, std::optional<std::string> volumeID,
                               std::optional<std::string> volumeName, std::optional<std::string> volumeRootPath,
                               const Clock& clock)
    : m_policy(std::move(policy)),
      m_volumeID(std::move(volumeID)),
      m_volumeName(std::move(volumeName)),
      m_volumeRootPath(std::move(volumeRootPath)),
      m_clock(&clock) {}

CleanupPlan CleanupPlanner::makePlan(const ScanSnapshot& snapshot, const std::set<Uuid>& selectedIDs,
                                     CleanupOrigin origin) const {
    if (snapshot.status == ScanStatus::neverScanned) throw TessikError::noScan();
    const Date now = m_clock->now();
    // A completion date far in the future (a clock set back, a damaged file)
    // says nothing about the scan's age either, so it is as stale as an old one.
    const double age = now - snapshot.completedAt;
    // Written as a negated comparison so that an age that is not a number also counts as stale; an
    // age of exactly the limit still passes.
    if (!(std::fabs(age) <= kMaximumScanAge)) throw TessikError::staleScan();
    if (selectedIDs.empty()) throw TessikError::emptySelection();

    // Each selected id must name exactly one candidate: a snapshot that
    // repeats an id cannot tell which item was meant.
    std::vector<ScanCandidate> collected;
    // Remembers the ids already matched, so a second candidate with the same id is refused instead
    // of silently joining the plan.
    std::unordered_set<Uuid> found;
    for (const auto& candidate : snapshot.candidates) {
        if (!selectedIDs.count(candidate.id)) continue;
        if (!found.insert(candidate.id).second) throw TessikError::staleSelection();
        collected.push_back(candidate);
    }
    // Repeats have been ruled out, so a smaller count means some selected id is missing from the
    // snapshot. Selecting three ids and finding two throws rather than planning the two.
    if (collected.size() != selectedIDs.size()) throw TessikError::staleSelection();

    std::vector<CleanupPlanItem> items;
    items.reserve(collected.size());
    // Vetting comes before overlap removal, so one refused candidate fails the whole plan even if
    // it lies inside another and would have been dropped.
    for (const auto& candidate : collected) items.push_back(planItem(candidate));

    const std::set<Uuid> kept = nonOverlappingCandidateIDs(collected);
    // Filtering the items, rather than building them from the kept ids, preserves the snapshot's
    // order.
    std::erase_if(items, [&](const CleanupPlanItem& item) { return !kept.count(item.candidateID); });

    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.snapshotID = snapshot.id;
    plan.createdAt = now;
    plan.items = std::move(items);
    plan.origin = origin;
    // Each volume field falls back on its own, so a planner given only a name still takes the id
    // and root path from the snapshot.
    plan.volumeID = m_volumeID ? m_volumeID : snapshot.volumeID;
    plan.volumeName = m_volumeName ? m_volumeName : snapshot.volumeName;
    plan.volumeRootPath = m_volumeRootPath ? m_volumeRootPath : snapshot.volumeRootPath;
    return plan;
}

// Vets one candidate and copies its scanned values as the item's expected ones. The item gets a
// new id of its own and keeps the candidate's id, which overlap removal matches on.
CleanupPlanItem CleanupPlanner::planItem(const ScanCandidate& candidate) const {
    if (candidate.safety == SafetyLevel::protected_ || candidate.recovery != RecoveryMethod::trash)
        throw TessikError::protectedItem();
    // A candidate without a file system identity is refused here, so an item made by this method
    // has one.
    if (candidate.state != CandidateState::available || !candidate.fileSystemIdentity)
        throw TessikError::unsafePath();
    // The policy must agree to both questions, and each is asked for the candidate's own category,
    // so a path accepted under one category may be refused under another.
    if (!m_policy.contains(candidate.path, candidate.category) ||
        !m_policy.containsWithoutSymlinkTraversal(candidate.path, candidate.category))
        throw TessikError::unsafePath();

    CleanupPlanItem item;
    item.id = Uuid::random();
    item.candidateID = candidate.id;
    item.displayName = candidate.displayName;
    item.path = candidate.path;
    item.category = candidate.category;
    item.expectedSize = candidate.size;
    item.expectedItemCount = candidate.itemCount;
    item.expectedModifiedAt = candidate.modifiedAt;
    item.safety = candidate.safety;
    item.recovery = RecoveryMethod::trash;
    item.impact = candidate.impact;
    item.fileSystemIdentity = candidate.fileSystemIdentity;
    if (candidate.selection) {
        // Copies are listed afresh before review.
        item.selection = CandidateSelection{candidate.selection->rule, candidate.selection->keptCrates, std::nullopt};
    }
    return item;
}

// Sorts the candidates so that enclosing folders come first, then keeps each one unless its own
// path or a folder above it has been kept already.
std::set<Uuid> CleanupPlanner::nonOverlappingCandidateIDs(const std::vector<ScanCandidate>& candidates) {
    // The standardized paths stay put while the entries (with views into
    // them) are sorted.
    std::vector<std::string> paths;
    // The reservation matches the final count, so the strings are not moved while the vector
    // fills; the views taken below need them to stay in place.
    paths.reserve(candidates.size());
    for (const auto& candidate : candidates) paths.push_back(PathRules::standardize(candidate.path));
    struct Entry {
        const ScanCandidate* candidate;
        std::vector<std::string_view> parts;
    };
    std::vector<Entry> entries;
    entries.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        entries.push_back(Entry{&candidates[i], PathRules::componentViews(paths[i])});

    // A folder has fewer components than anything inside it, so it is settled before its contents
    // are looked at. The later tests matter chiefly for candidates at the same path, where the
    // first one wins. Full ties keep the order of the input because the sort is stable.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.parts.size() != b.parts.size()) return a.parts.size() < b.parts.size();
        const bool aWhole = !a.candidate->selection, bWhole = !b.candidate->selection;
        if (aWhole != bWhole) return aWhole;
        const bool aSafe = a.candidate->safety == SafetyLevel::safe, bSafe = b.candidate->safety == SafetyLevel::safe;
        if (aSafe != bSafe) return aSafe;
        // Compares the categories' stored names, not their enum values, so reordering the enum
        // does not change which candidate wins.
        return json::rawValue(a.candidate->category) < json::rawValue(b.candidate->category);
    });

    std::unordered_set<std::string> keptPaths;
    std::set<Uuid> keptIDs;
    for (const auto& entry : entries) {
        const std::size_t n = entry.parts.size();
        bool inside = false;
        // Looks up each leading part of the path up to the full one. With "/a/b" kept, "/a/b/c" is
        // found at its "/a/b" prefix and skipped, while "/a/bc" is not, since whole components are
        // compared.
        for (std::size_t length = 1; length <= std::max<std::size_t>(n, 1) && !inside; ++length)
            inside = keptPaths.count(componentKey(entry.parts, std::min(length, n))) > 0;
        if (inside) continue;
        keptPaths.insert(componentKey(entry.parts, n));
        keptIDs.insert(entry.candidate->id);
    }
    return keptIDs;
}

}  // namespace dravik

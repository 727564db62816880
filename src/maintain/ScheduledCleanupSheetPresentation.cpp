/*
 * Turns a scheduled cleanup proposal into the texts and the list height its sheet shows. The
 * header part is made once per proposal by make(), while rows are made singly from a lookup that
 * names() builds beforehand. That lookup holds views into the items' paths, so the items must
 * outlive it.
 */
#include "maintain/ScheduledCleanupSheetPresentation.h"

#include <algorithm>

#include "core/DateStyles.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

int scheduledCleanupListHeight(std::size_t itemCount) {
    using P = ScheduledCleanupSheetPresentation;
    // The count is capped before the cast to int, so a huge proposal cannot overflow the
    // multiplication. The cap is 384 / 62 + 1 = 7 rows: 5 items give 5 * 62 + 12 = 322, 6 give
    // exactly 384, and 7 or more give 446, cut to 384.
    const std::size_t capped = std::min<std::size_t>(itemCount, P::kMaximumListHeight / P::kRowHeight + 1);
    return std::min(P::kRowHeight * static_cast<int>(capped) + P::kListPadding, P::kMaximumListHeight);
}

ScheduledCleanupSheetPresentation ScheduledCleanupSheetPresentation::make(const MaintainProposal& proposal) {
    ScheduledCleanupSheetPresentation p;
    p.proposalID = proposal.id;
    std::int64_t total = 0;
    for (const auto& item : proposal.items) total = saturatingAdd(total, item.expectedSize);
    p.total = SharedFormatters::shared().bytes(total);
    const auto count = proposal.items.size();
    p.summary = std::to_string(count) + (count == 1 ? " item" : " items") + " scheduled for " +
                DateStyles::abbreviatedDateAndShortTime(proposal.scheduledFor);
    p.listHeight = scheduledCleanupListHeight(count);
    return p;
}

ScheduledCleanupSheetPresentation::Names ScheduledCleanupSheetPresentation::names(
    const std::vector<MaintainProposalItem>& items, const ScanSnapshot& snapshot) {
    Names found;
    if (items.empty() || snapshot.candidates.empty()) return found;
    // Keyed by the items (usually far fewer than the candidates); a path
    // keeps the first candidate that names it.
    std::unordered_map<std::string_view, const ScanCandidate*> wanted;
    wanted.reserve(items.size());
    // Two items with the same path share one entry, since try_emplace leaves an existing key
    // alone.
    for (const auto& item : items) wanted.try_emplace(item.path, nullptr);
    for (const auto& candidate : snapshot.candidates)
        if (auto it = wanted.find(candidate.path); it != wanted.end() && !it->second) it->second = &candidate;
    // Paths that no candidate matched are left out, which is how row() knows to fall back on the
    // path's last component.
    for (const auto& [path, candidate] : wanted)
        if (candidate) found.emplace(path, candidate->displayName);
    return found;
}

ScheduledCleanupSheetPresentation::Row ScheduledCleanupSheetPresentation::row(const MaintainProposalItem& item,
                                                                              const Names& names,
                                                                              const std::string& home) {
    Row row;
    const auto named = names.find(item.path);
    row.name = named != names.end() ? named->second : std::string(PathRules::lastComponent(item.path));
    row.displayPath = PathRules::abbreviatingHome(item.path, home);
    row.path = item.path;
    row.size = SharedFormatters::shared().bytes(item.expectedSize);
    row.symbol = std::string(displaySymbol(item.category));
    return row;
}

}  // namespace dravik

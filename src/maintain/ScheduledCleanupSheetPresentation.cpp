#include "maintain/ScheduledCleanupSheetPresentation.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "core/DateStyles.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

int scheduledCleanupListHeight(std::size_t itemCount) {
    using P = ScheduledCleanupSheetPresentation;
    const std::size_t capped = std::min<std::size_t>(itemCount, P::kMaximumListHeight / P::kRowHeight + 1);
    return std::min(P::kRowHeight * static_cast<int>(capped) + P::kListPadding, P::kMaximumListHeight);
}

ScheduledCleanupSheetPresentation ScheduledCleanupSheetPresentation::make(const MaintainProposal& proposal,
                                                                          const ScanSnapshot& snapshot,
                                                                          const std::string& home) {
    ScheduledCleanupSheetPresentation p;
    p.proposalID = proposal.id;
    // The first candidate of each path names it; built once, not per item.
    std::unordered_map<std::string_view, const ScanCandidate*> byPath;
    if (!proposal.items.empty()) {
        byPath.reserve(snapshot.candidates.size());
        for (const auto& candidate : snapshot.candidates) byPath.try_emplace(candidate.path, &candidate);
    }
    auto& formatter = SharedFormatters::shared();
    std::int64_t total = 0;
    p.rows.reserve(proposal.items.size());
    for (const auto& item : proposal.items) {
        total = saturatingAdd(total, item.expectedSize);
        Row row;
        const auto found = byPath.find(item.path);
        row.name = found != byPath.end() ? found->second->displayName
                                         : std::string(PathRules::lastComponent(item.path));
        row.displayPath = PathRules::abbreviatingHome(item.path, home);
        row.path = item.path;
        row.size = formatter.bytes(item.expectedSize);
        row.symbol = std::string(displaySymbol(item.category));
        p.rows.push_back(std::move(row));
    }
    p.total = formatter.bytes(total);
    const auto count = proposal.items.size();
    p.summary = std::to_string(count) + (count == 1 ? " item" : " items") + " scheduled for " +
                DateStyles::abbreviatedDateAndShortTime(proposal.scheduledFor);
    p.listHeight = scheduledCleanupListHeight(count);
    return p;
}

}  // namespace dravik

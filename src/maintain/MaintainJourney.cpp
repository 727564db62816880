#include "maintain/MaintainJourney.h"

#include <array>

#include "core/DateStyles.h"
#include "core/Saturating.h"

namespace dravik {

std::string MaintainJourneyPresentation::nextCheckDetail() const {
    using Kind = NextCheck::Kind;
    switch (nextCheck.kind) {
        case Kind::scheduled: return DateStyles::abbreviatedDateAndShortTime(nextCheck.date);
        case Kind::off: return "Not scheduled";
        case Kind::paused: return "Waiting for the startup volume";
        case Kind::checking: return "In progress";
        case Kind::afterCurrentTask: return "After the current task";
        case Kind::afterPendingCleanup: return "After the pending cleanup";
        case Kind::due: return "Due when Dravik is available";
    }
    return "Due when Dravik is available";
}

MaintainJourneyFindings MaintainJourneyFindings::make(const ScanSnapshot& snapshot, const std::string& volumeID,
                                                      const std::set<MaintainModeCategory>& categories,
                                                      const std::set<std::string>& keptPaths, Date now) {
    MaintainJourneyFindings out;
    if (snapshot.status == ScanStatus::neverScanned || !snapshot.volumeID || *snapshot.volumeID != volumeID)
        return out;
    if (now.timeIntervalSince(snapshot.completedAt) > kFreshSeconds)
        out.status = Status::stale;
    else
        out.status = snapshot.status == ScanStatus::ready ? Status::current : Status::incomplete;
    if (categories.empty()) return out;
    // Whether a scan category counts, by its index: one load per candidate
    // instead of a call and a set lookup.
    std::array<bool, kAllScanCategories.size()> counted{};
    for (ScanCategory scanned : kAllScanCategories)
        if (const auto category = maintainCategory(scanned); category && categories.contains(*category))
            counted[static_cast<std::size_t>(scanned)] = true;
    const bool checksKept = !keptPaths.empty();
    // The pass is bound by memory: sums in locals (not in `out`, which the
    // compiler must write back each time) and few instructions per skipped
    // candidate keep more candidates' loads in flight at once.
    std::int64_t itemCount = 0;
    std::int64_t totalBytes = 0;
    for (const ScanCandidate& candidate : snapshot.candidates) {
        const auto index = static_cast<std::size_t>(candidate.category);
        if (index >= counted.size() || !counted[index] || !candidate.isSelectable()) continue;
        if (checksKept && keptPaths.contains(candidate.path)) continue;
        ++itemCount;
        totalBytes = saturatingAdd(totalBytes, candidate.size);
    }
    out.itemCount = itemCount;
    out.totalBytes = totalBytes;
    return out;
}

}  // namespace dravik

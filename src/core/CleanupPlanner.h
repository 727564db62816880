#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CleanupPlan.h"
#include "core/SafePathPolicy.h"
#include "core/ScanSnapshot.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"

namespace dravik {

// Turns one finished scan and a selection into a cleanup plan: the gate
// between what a scan showed and what the Trash mover may touch. A value
// without shared state, safe to call from any thread; it reads the clock and
// asks the policy (which looks at the disk), and changes nothing.
class CleanupPlanner {
public:
    // `clock` is not owned and must outlive the planner.
    CleanupPlanner(SafePathPolicy policy, std::optional<std::string> volumeID, std::optional<std::string> volumeName,
                   std::optional<std::string> volumeRootPath, const Clock& clock = Clock::system());

    const SafePathPolicy& policy() const { return m_policy; }
    const std::optional<std::string>& volumeID() const { return m_volumeID; }
    const std::optional<std::string>& volumeName() const { return m_volumeName; }
    const std::optional<std::string>& volumeRootPath() const { return m_volumeRootPath; }

    // Throws TessikError (noScan, staleScan, emptySelection, staleSelection,
    // protectedItem, unsafePath), checked in that order; builds nothing partial.
    CleanupPlan makePlan(const ScanSnapshot& snapshot, const std::set<Uuid>& selectedIDs, CleanupOrigin origin) const;

private:
    CleanupPlanItem planItem(const ScanCandidate& candidate) const;
    // The ids of the candidates that lie inside no other selected one: outer
    // folders first, then a whole folder before its old build copies, then
    // Safe before the rest, then by category; the first at a path wins.
    static std::set<Uuid> nonOverlappingCandidateIDs(const std::vector<ScanCandidate>& candidates);

    SafePathPolicy m_policy;
    std::optional<std::string> m_volumeID;
    std::optional<std::string> m_volumeName;
    std::optional<std::string> m_volumeRootPath;
    const Clock* m_clock;  // not owned
};

}  // namespace dravik

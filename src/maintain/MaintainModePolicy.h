#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/ContinuousClockReading.h"
#include "core/MaintainModePreferences.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "maintain/MaintainEvaluation.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// Maintain Mode's decision rules, each a pure function of its inputs: none
// reads a clock, a file or the preferences store (the caller passes the
// time and the continuous-clock reading; the calendar is the person's).
//
// A candidate matches the preferences when it is selectable, its scan
// category is caches, logs or installers, and that category's Maintain
// category is chosen.
namespace MaintainModePolicy {

// At most this many items move in one automatic cleanup.
inline constexpr std::size_t kMaximumAutomaticItems = 40;

// What a finished routine check reports and what it may move by itself.
// Only Safe caches and logs with a file-system identity move automatically,
// and only with automatic cleanup on; every other matching candidate is
// counted for review. A notice below one hour counts as one hour.
MaintainEvaluation evaluate(const ScanSnapshot& snapshot, const MaintainModePreferences& preferences, Date now,
                            const std::optional<ContinuousClockReading>& clock);

// The order in which automatic candidates are taken, and the cap: oldest
// modification first (an undated one counts as the distant past), the
// larger first between equal dates, snapshot order between equals; then at
// most 40, whose sizes together stay within `maximumBytes`. A candidate
// that does not fit is skipped and the walk goes on, so a smaller one
// further down may still be taken.
std::vector<const ScanCandidate*> cappedAutomaticCandidates(std::vector<const ScanCandidate*> candidates,
                                                            std::int64_t maximumBytes);

// The candidates of a later scan that are still exactly the items
// `proposal` announced: same path, category, size and identity, Safe,
// movable, their Maintain category still chosen, and dates at most one
// second apart where both are known. Empty unless automatic cleanup is on
// and the proposal and the snapshot name the same volume. Where a stored
// proposal names one path twice, its first item counts.
std::unordered_set<Uuid> matchingAutomaticCandidateIDs(const MaintainProposal& proposal,
                                                       const ScanSnapshot& snapshot,
                                                       const MaintainModePreferences& preferences);

}  // namespace MaintainModePolicy

// When the routine check after `after` is due: one day, seven days or one
// month later in the person's calendar (the local time of day kept across
// daylight-saving changes); 86,400, 604,800 or 2,592,000 seconds later
// when the calendar cannot place that date.
Date nextDate(MaintainModeCadence cadence, Date after);

// When the notice of `proposal` ends. Within the boot session in which it
// was made, the notice runs on the continuous clock as well, and the later
// of that end and the wall-clock end counts, so setting the wall clock
// forward cannot cut it short; without a reading of that session (no
// reading, another boot, a reading behind the stored one) the wall-clock
// end counts.
Date noticeEnds(const MaintainProposal& proposal, Date now, const std::optional<ContinuousClockReading>& reading);

// When a wait of `length` seconds that began at `start`, with the
// continuous reading `startClock`, ends: the later of the wall-clock end and
// the continuous end while `reading` is of the same boot session and not
// behind `startClock`; otherwise the wall-clock end.
Date waitEnds(Date start, double length, const std::optional<ContinuousClockReading>& startClock, Date now,
              const std::optional<ContinuousClockReading>& reading);

}  // namespace dravik

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/ContinuousClockReading.h"
#include "core/MaintainModePreferences.h"
#include "platform/Date.h"

namespace dravik {

// When what Maintain Mode's own cleanups put in the Trash is removed for
// good. Pure: the caller passes the time and the continuous-clock reading.
namespace GracePeriodRemovalPolicy {

// A receipt of Maintain's own cleanup, not yet finally removed, with
// recovery items left. Its volume, state and failures do not matter.
bool qualifies(const CleanupRecord& record);

// The grace period in seconds: whole days, a stored value below one day
// counting as one.
double graceSeconds(std::int64_t graceDays);

// When the grace period of a qualifying receipt ends. Within the boot
// session of its completion both clocks must show the period as passed,
// so setting the wall clock forward does not make it due early; otherwise
// the wall clock alone counts.
Date dueDate(const CleanupRecord& record, std::int64_t graceDays, Date now,
             const std::optional<ContinuousClockReading>& reading);

// The earliest due date among the qualifying receipts; none while final
// removal is off or nothing qualifies.
std::optional<Date> earliestDueDate(const std::vector<CleanupRecord>& history, const MaintainModePreferences& maintain,
                                    Date now, const std::optional<ContinuousClockReading>& reading);

// The position in `history` of the receipt to remove now: among the due
// ones the earliest completion, the first in `history` between equals;
// none while final removal is off or nothing is due.
std::optional<std::size_t> dueRecord(const std::vector<CleanupRecord>& history, const MaintainModePreferences& maintain,
                                     Date now, const std::optional<ContinuousClockReading>& reading);

}  // namespace GracePeriodRemovalPolicy

}  // namespace dravik

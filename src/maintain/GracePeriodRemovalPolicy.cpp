/*
 * Works out when the recovery items of past cleanups fall due for permanent removal, and which
 * record comes first. Both searches filter with qualifies() and take their dates from dueDate(),
 * so they agree when given the same clock values. Nothing is deleted or stored here.
 */
#include "maintain/GracePeriodRemovalPolicy.h"

#include <algorithm>

#include "maintain/MaintainModePolicy.h"

namespace dravik::GracePeriodRemovalPolicy {

bool qualifies(const CleanupRecord& record) {
    return record.origin == CleanupOrigin::maintainMode && !record.permanentlyRemovedAt &&
           !record.recoveryItems.empty();
}

// Zero and negative counts become one day: 0 gives 86,400 s, 7 gives 604,800 s.
double graceSeconds(std::int64_t graceDays) {
    // A double holds any stored count of days without overflowing.
    return static_cast<double>(std::max<std::int64_t>(graceDays, 1)) * 86'400.0;
}

Date dueDate(const CleanupRecord& record, std::int64_t graceDays, Date now,
             const std::optional<ContinuousClockReading>& reading) {
    return waitEnds(record.completedAt, graceSeconds(graceDays), record.completedClock, now, reading);
}

std::optional<Date> earliestDueDate(const std::vector<CleanupRecord>& history, const MaintainModePreferences& maintain,
                                    Date now, const std::optional<ContinuousClockReading>& reading) {
    if (!maintain.permanentlyRemoveStagedItems) return std::nullopt;
    std::optional<Date> earliest;
    for (const CleanupRecord& record : history) {
        if (!qualifies(record)) continue;
        const Date due = dueDate(record, maintain.trashGraceDays, now, reading);
        if (!earliest || due < *earliest) earliest = due;
    }
    return earliest;
}

// Returns an index into `history`, which holds only while the list is unchanged. Among due records
// the one completed first wins, whatever its due date.
std::optional<std::size_t> dueRecord(const std::vector<CleanupRecord>& history, const MaintainModePreferences& maintain,
                                     Date now, const std::optional<ContinuousClockReading>& reading) {
    if (!maintain.permanentlyRemoveStagedItems) return std::nullopt;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const CleanupRecord& record = history[i];
        // A record due exactly now already counts as due.
        if (!qualifies(record) || dueDate(record, maintain.trashGraceDays, now, reading) > now) continue;
        // Strictly earlier only: between equal completions the first in the list stays.
        if (!chosen || record.completedAt < history[*chosen].completedAt) chosen = i;
    }
    return chosen;
}

}  // namespace dravik::GracePeriodRemovalPolicy

/*
 * Publishes whether notifications are allowed and works out the recommended cleanup from the
 * current snapshot. The permission answer arrives later through a callback, so a generation number
 * decides whether it still counts. The recommendation is computed anew at each call, with nothing
 * stored.
 */
#include "core/Saturating.h"
#include "model/TessikModel.h"

namespace dravik {

void TessikModel::refreshMaintainNotificationAuthorization() {
    const std::uint64_t generation = ++m_notificationRefreshGeneration;
    onMain([generation](TessikModel& model) {
        model.m_maintainNotifications->authorizationState(
            [weak = model.weak_from_this(), generation](MaintainNotificationAuthorization authorization) {
                const auto self = weak.lock();
                // A later refresh has asked again: its answer is the one to publish.
                if (!self || self->m_notificationRefreshGeneration != generation) return;
                self->m_maintainNotificationAuthorization.set(authorization);
                // Only the automatic mode that gives notice first depends on the permission.
                // Without it that mode falls back to reminders; other modes keep their setting.
                if (authorization == MaintainNotificationAuthorization::authorized ||
                    self->preferences().maintainMode.operation != MaintainModeOperation::automaticAfterNotice)
                    return;
                self->downgradeMaintainModeToReminders(kNotificationPermissionLostNotice);
            });
    });
}

std::int64_t TessikModel::recommendedCleanupBytes() const {
    std::int64_t total = 0;
    // The sum stops at the limit of the type, as overflowing a signed integer would be undefined.
    for (const ScanCandidate& candidate : recommendedCleanupCandidates()) total = saturatingAdd(total, candidate.size);
    return total;
}

std::vector<ScanCandidate> TessikModel::recommendedCleanupCandidates() const {
    return ScanSelectionPolicy::defaultSelection(m_snapshot.value().candidates, keptPaths(), excludedSinceScanTest(),
                                                 now());
}

}  // namespace dravik

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/CleanupRecord.h"
#include "core/MaintainModePreferences.h"

namespace dravik {

// How the model posts and withdraws Maintain Mode's notifications. Called
// on the main thread; each operation returns at once, runs later, one at a
// time with the implementation's other operations, and posts its answer
// (or, for the others, `done`) to the main thread when it has finished.
// An empty continuation is not posted. Failures of the notification centre
// leave no trace: callers that care read authorizationState() first.
class MaintainNotificationServicing {
public:
    using Answer = std::function<void(MaintainNotificationAuthorization)>;
    using Done = std::function<void()>;

    virtual ~MaintainNotificationServicing() = default;

    virtual void authorizationState(Answer answer) = 0;
    // Asks the person only while it is not determined yet.
    virtual void requestAuthorization(Answer answer) = 0;
    // Each of these three first withdraws a still-pending notification of
    // its kind, then posts the new one under the same identifier.
    virtual void postProposal(const MaintainProposal& proposal, Done done = {}) = 0;
    virtual void postReviewReminder(std::int64_t candidateCount, std::int64_t bytes, Done done = {}) = 0;
    virtual void postFloorAlert(std::int64_t freeBytes, std::int64_t floorBytes, Done done = {}) = 0;
    // Receipts and grace-period notices are never withdrawn.
    virtual void postCleanupReceipt(const CleanupRecord& record, std::optional<std::int64_t> permanentRemovalAfterDays,
                                    Done done = {}) = 0;
    virtual void postPermanentRemovalReceipt(std::int64_t bytes, std::int64_t itemCount, Done done = {}) = 0;
    // Withdraws the scheduled-cleanup notification, pending or delivered.
    virtual void clearProposalNotifications(Done done = {}) = 0;
    // Withdraws the scheduled-cleanup, reminder and floor notifications,
    // pending or delivered.
    virtual void clearAllMaintainNotifications(Done done = {}) = 0;
};

}  // namespace dravik

/*
 * Turns Maintain Mode's events into notifications and reports whether the person allows them. The
 * public methods copy the values they need, queue a task on the serial executor and return; the
 * task talks to the notification centre and then posts the continuation to the main executor. Most
 * go through enqueue(), while the two authorization methods queue their own task because their
 * continuation takes a result. Identifiers decide what replaces what: proposal, reminder and floor
 * alert each reuse one, while receipts get one per record and removal notices a random one.
 */
#include "maintain/MaintainNotificationService.h"

#include <algorithm>
#include <utility>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

std::string byteText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// "s" unless exactly one.
const char* plural(std::int64_t count) { return count == 1 ? "" : "s"; }

// Provisional permission counts as authorized and ephemeral as denied; a value outside the
// enumerators also ends as denied.
MaintainNotificationAuthorization maintainAuthorization(NotificationAuthorizationStatus status) {
    switch (status) {
        case NotificationAuthorizationStatus::notDetermined: return MaintainNotificationAuthorization::notDetermined;
        case NotificationAuthorizationStatus::authorized:
        case NotificationAuthorizationStatus::provisional: return MaintainNotificationAuthorization::authorized;
        case NotificationAuthorizationStatus::denied:
        case NotificationAuthorizationStatus::ephemeral: return MaintainNotificationAuthorization::denied;
    }
    return MaintainNotificationAuthorization::denied;
}

// The whole hours of the notice, at least one.
std::int64_t noticeHours(const MaintainProposal& proposal) {
    // The fraction is dropped: 90 minutes gives 1.5 and becomes 1. Half an hour gives 0, which is
    // raised to 1.
    return std::max<std::int64_t>(saturatingTruncate((proposal.scheduledFor - proposal.createdAt) / 3600.0), 1);
}

// Sums the sizes recorded when the proposal was made, not the present ones; a sum too large for 64
// bits stays at the limit.
std::int64_t totalExpectedBytes(const MaintainProposal& proposal) {
    std::int64_t total = 0;
    for (const MaintainProposalItem& item : proposal.items) total = saturatingAdd(total, item.expectedSize);
    return total;
}

}  // namespace

// The state sits behind a shared pointer so that each queued task can hold its own reference to
// it.
MaintainNotificationService::MaintainNotificationService(std::string proposalIdentifier,
                                                         std::string reminderIdentifier,
                                                         std::shared_ptr<NotificationCenter> center,
                                                         std::shared_ptr<MainExecutor> main, WorkerPool& pool)
    : m_state(std::make_shared<State>(
          State{std::move(proposalIdentifier), std::move(reminderIdentifier), std::move(center), std::move(main)})),
      m_executor(pool) {}

void MaintainNotificationService::enqueue(std::function<void(State&)> work, Done done) {
    // Captures the shared state and not `this`, because the task may run after the service is
    // gone. A new operation must do the same.
    m_executor.post([state = m_state, work = std::move(work), done = std::move(done)] {
        work(*state);
        // Posted only after the work has returned, so a caller can rely on the centre having been
        // called by then. An empty continuation posts nothing.
        if (done) state->main->post(done);
    });
}

void MaintainNotificationService::authorizationState(Answer answer) {
    m_executor.post([state = m_state, answer = std::move(answer)] {
        const auto authorization = maintainAuthorization(state->center->authorizationStatus());
        if (answer) state->main->post([answer, authorization] { answer(authorization); });
    });
}

// Looks up the present status first and asks the person only while it is undecided; an earlier yes
// or no is answered without asking.
void MaintainNotificationService::requestAuthorization(Answer answer) {
    m_executor.post([state = m_state, answer = std::move(answer)] {
        auto authorization = maintainAuthorization(state->center->authorizationStatus());
        if (authorization == MaintainNotificationAuthorization::notDetermined) {
            const auto granted = state->center->requestAuthorization();
            // Any other outcome of the request, still undecided included, is reported as denied.
            authorization = granted == NotificationAuthorizationStatus::authorized ||
                                    granted == NotificationAuthorizationStatus::provisional
                                ? MaintainNotificationAuthorization::authorized
                                : MaintainNotificationAuthorization::denied;
        }
        if (answer) state->main->post([answer, authorization] { answer(authorization); });
    });
}

void MaintainNotificationService::postProposal(const MaintainProposal& proposal, Done done) {
    // The total and the hours are worked out before queueing, so the task holds two numbers and no
    // reference to the caller's proposal.
    enqueue(
        [bytes = totalExpectedBytes(proposal), hours = noticeHours(proposal)](State& s) {
            // Withdraws before adding because both use the same identifier; in the reverse order
            // the new notification could be the one withdrawn.
            s.center->removePending({s.proposalIdentifier});
            s.center->add(s.proposalIdentifier, "Maintain Mode cleanup scheduled",
                          byteText(bytes) + " of approved caches and logs will move to Trash after " +
                              std::to_string(hours) + " hours. Open Dravik to review or skip it.");
        },
        std::move(done));
}

void MaintainNotificationService::postReviewReminder(std::int64_t candidateCount, std::int64_t bytes, Done done) {
    enqueue(
        [candidateCount, bytes](State& s) {
            s.center->removePending({s.reminderIdentifier});
            // A count of 1 reads "1 group totaling", 0 or 3 reads "groups".
            s.center->add(s.reminderIdentifier, "Dravik found items to review",
                          std::to_string(candidateCount) + " group" + plural(candidateCount) + " totaling " +
                              byteText(bytes) + " are ready for review. Nothing was removed.");
        },
        std::move(done));
}

void MaintainNotificationService::postFloorAlert(std::int64_t freeBytes, std::int64_t floorBytes, Done done) {
    enqueue(
        [freeBytes, floorBytes](State& s) {
            // MaintainNotificationClicks compares against this same constant, so a click on this
            // alert opens the floor review and the alert also shows while the application is in
            // front.
            s.center->removePending({kFloorIdentifier});
            s.center->add(kFloorIdentifier, "Under " + byteText(floorBytes) + " free",
                          byteText(freeBytes) + " left. Click to review a cleanup that gets you back above it.");
        },
        std::move(done));
}

void MaintainNotificationService::postCleanupReceipt(const CleanupRecord& record,
                                                     std::optional<std::int64_t> permanentRemovalAfterDays,
                                                     Done done) {
    // Copies the two fields it needs, since the record is only a reference and may be gone when
    // the task runs.
    enqueue(
        [id = record.id, moved = record.movedBytes, permanentRemovalAfterDays](State& s) {
            // A day count adds how long the items stay recoverable; without one the text names no
            // time limit.
            const std::string body =
                permanentRemovalAfterDays
                    ? byteText(moved) + " moved to Trash and remains recoverable for " +
                          std::to_string(*permanentRemovalAfterDays) + " days. Open Cleanup Receipts to restore it."
                    : byteText(moved) +
                          " moved to Trash. Open Cleanup Receipts to review the receipt or restore items.";
            // The record's ID makes the identifier, so receipts of different cleanups do not
            // replace each other, and none is withdrawn first.
            s.center->add(kReceiptIdentifierPrefix + id.string(), "Maintain Mode finished", body);
        },
        std::move(done));
}

void MaintainNotificationService::postPermanentRemovalReceipt(std::int64_t bytes, std::int64_t itemCount,
                                                              Done done) {
    enqueue(
        [bytes, itemCount](State& s) {
            // No record is passed in to name this notice, so a random ID keeps it apart from
            // earlier ones.
            s.center->add(kPurgeIdentifierPrefix + Uuid::random().string(), "Maintain Mode grace period finished",
                          byteText(bytes) + " from " + std::to_string(itemCount) + " exact Dravik recovery item" +
                              plural(itemCount) + " was permanently removed.");
        },
        std::move(done));
}

void MaintainNotificationService::clearProposalNotifications(Done done) {
    enqueue(
        [](State& s) {
            // Pending and delivered notifications are withdrawn by separate calls, and both are
            // needed to clear a proposal already on show.
            s.center->removePending({s.proposalIdentifier});
            s.center->removeDelivered({s.proposalIdentifier});
        },
        std::move(done));
}

void MaintainNotificationService::clearAllMaintainNotifications(Done done) {
    enqueue(
        [](State& s) {
            // Lists the three fixed identifiers only. Receipts and removal notices carry an ID
            // after their prefix, so they are not matched and stay.
            const std::vector<std::string> identifiers{s.proposalIdentifier, s.reminderIdentifier, kFloorIdentifier};
            s.center->removePending(identifiers);
            s.center->removeDelivered(identifiers);
        },
        std::move(done));
}

}  // namespace dravik

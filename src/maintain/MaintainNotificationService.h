#pragma once

// Posts and withdraws Maintain Mode's notifications: the only code that
// does. Identifiers, titles and bodies are fixed here.
//
// Threads: every operation is queued on the service's own serial executor
// and runs there, one at a time in the order called, so the withdraw and
// post of one operation never interleave with another operation. Answers
// and `done` continuations are posted to the main executor. Queued
// operations keep what they need alive (the centre included): the service
// may be dropped while some still run.

#include <memory>
#include <string>

#include "maintain/MaintainNotificationServicing.h"
#include "platform/MainExecutor.h"
#include "platform/Notifications.h"
#include "platform/SerialExecutor.h"

namespace dravik {

class MaintainNotificationService final : public MaintainNotificationServicing {
public:
    static constexpr const char* kFloorIdentifier = "tessik.maintain.floor";
    static constexpr const char* kReceiptIdentifierPrefix = "tessik.maintain.receipt.";
    static constexpr const char* kPurgeIdentifierPrefix = "tessik.maintain.purge.";

    // The application passes "tessik.maintain.proposal" and
    // "tessik.maintain.reminder".
    MaintainNotificationService(std::string proposalIdentifier, std::string reminderIdentifier,
                                std::shared_ptr<NotificationCenter> center, std::shared_ptr<MainExecutor> main,
                                WorkerPool& pool = SerialExecutor::sharedPool());

    void authorizationState(Answer answer) override;
    void requestAuthorization(Answer answer) override;
    void postProposal(const MaintainProposal& proposal, Done done = {}) override;
    void postReviewReminder(std::int64_t candidateCount, std::int64_t bytes, Done done = {}) override;
    void postFloorAlert(std::int64_t freeBytes, std::int64_t floorBytes, Done done = {}) override;
    void postCleanupReceipt(const CleanupRecord& record, std::optional<std::int64_t> permanentRemovalAfterDays,
                            Done done = {}) override;
    void postPermanentRemovalReceipt(std::int64_t bytes, std::int64_t itemCount, Done done = {}) override;
    void clearProposalNotifications(Done done = {}) override;
    void clearAllMaintainNotifications(Done done = {}) override;

private:
    struct State {
        std::string proposalIdentifier;
        std::string reminderIdentifier;
        std::shared_ptr<NotificationCenter> center;
        std::shared_ptr<MainExecutor> main;
    };
    // Runs `work` on the executor, then posts `done` to the main thread.
    void enqueue(std::function<void(State&)> work, Done done);

    std::shared_ptr<State> m_state;
    SerialExecutor m_executor;
};

}  // namespace dravik

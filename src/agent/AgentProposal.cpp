#include "agent/AgentProposal.h"

#include "agent/AgentSize.h"
#include "core/json/JsonCoding.h"

namespace dravik {

void AgentProposal::complete(const CleanupRecord& receipt, Date now) {
    receiptID = receipt.id;
    movedBytes = receipt.movedBytes;
    movedItemCount = receipt.movedItemCount;
    std::vector<Skipped> notMoved;
    notMoved.reserve(receipt.failures.size());
    for (const auto& failure : receipt.failures) notMoved.push_back({failure.displayName, failure.reason});
    failures = std::move(notMoved);
    state = State::completed;
    message = "Moved " + agentSize(receipt.movedBytes) + " to Trash.";
    if (const std::size_t count = receipt.failures.size(); count > 0)
        message += " " + std::to_string(count) + " item" + (count == 1 ? " was" : "s were") + " skipped.";
    message += " The space returns when the Trash is emptied; restore_cleanup can put it back until then.";
    queuePosition.reset();
    waitingBehind.reset();
    updatedAt = now;
}

AgentProposal AgentProposal::settled(const std::vector<CleanupRecord>& receipts, Date now) const {
    AgentProposal copy = *this;
    if (isSettled()) return copy;
    if (state == State::moving) {
        if (planID) {
            for (const auto& receipt : receipts) {
                if (receipt.planID == *planID) {
                    copy.complete(receipt, now);
                    return copy;
                }
            }
        }
        copy.state = State::interrupted;
        copy.message = "Dravik stopped while moving these items. Some may be in the Trash: check cleanup_receipts.";
        copy.updatedAt = now;
        return copy;
    }
    copy.message = state == State::queued ? "Dravik quit before this review opened. Nothing was moved."
                                          : "Dravik quit before this review finished. Nothing was moved.";
    copy.state = State::expired;
    copy.queuePosition.reset();
    copy.waitingBehind.reset();
    copy.updatedAt = now;
    return copy;
}

void to_json(Json& j, const AgentProposal::Item& item) {
    json::ObjectWriter(j)
        .put("path", item.path)
        .put("name", item.name)
        .put("bytes", item.bytes)
        .put("safety", item.safety)
        .put("category", item.category);
}

void from_json(const Json& j, AgentProposal::Item& item) {
    json::ObjectReader r(j);
    r.required("path", item.path);
    r.required("name", item.name);
    r.required("bytes", item.bytes);
    r.required("safety", item.safety);
    r.required("category", item.category);
}

void to_json(Json& j, const AgentProposal::Skipped& skipped) {
    json::ObjectWriter(j).put("path", skipped.path).put("reason", skipped.reason);
}

void from_json(const Json& j, AgentProposal::Skipped& skipped) {
    json::ObjectReader r(j);
    r.required("path", skipped.path);
    r.required("reason", skipped.reason);
}

void to_json(Json& j, const AgentProposal& proposal) {
    json::ObjectWriter(j)
        .put("id", proposal.id)
        .put("createdAt", proposal.createdAt)
        .put("updatedAt", proposal.updatedAt)
        .put("client", proposal.client)
        .put("reason", proposal.reason)
        .put("requestedPaths", proposal.requestedPaths)
        .put("state", proposal.state)
        .put("message", proposal.message)
        .put("volumeName", proposal.volumeName)
        .put("planID", proposal.planID)
        .put("included", proposal.included)
        .put("skipped", proposal.skipped)
        .put("expectedBytes", proposal.expectedBytes)
        .put("receiptID", proposal.receiptID)
        .put("movedBytes", proposal.movedBytes)
        .put("movedItemCount", proposal.movedItemCount)
        .put("failures", proposal.failures)
        .put("ownerPID", proposal.ownerPID)
        .put("ownerStart", proposal.ownerStart)
        .put("requestedSuggestions", proposal.requestedSuggestions)
        .put("queuePosition", proposal.queuePosition)
        .put("waitingBehind", proposal.waitingBehind)
        .put("freeSpaceNow", proposal.freeSpaceNow)
        .put("requestedFreeUpBytes", proposal.requestedFreeUpBytes);
}

void from_json(const Json& j, AgentProposal& proposal) {
    json::ObjectReader r(j);
    r.required("id", proposal.id);
    r.required("createdAt", proposal.createdAt);
    r.required("updatedAt", proposal.updatedAt);
    r.optional("client", proposal.client);
    r.required("reason", proposal.reason);
    r.required("requestedPaths", proposal.requestedPaths);
    r.required("state", proposal.state);
    r.required("message", proposal.message);
    r.optional("volumeName", proposal.volumeName);
    r.optional("planID", proposal.planID);
    r.required("included", proposal.included);
    r.required("skipped", proposal.skipped);
    r.optional("expectedBytes", proposal.expectedBytes);
    r.optional("receiptID", proposal.receiptID);
    r.optional("movedBytes", proposal.movedBytes);
    r.optional("movedItemCount", proposal.movedItemCount);
    r.optional("failures", proposal.failures);
    r.optional("ownerPID", proposal.ownerPID);
    r.optional("ownerStart", proposal.ownerStart);
    r.optional("requestedSuggestions", proposal.requestedSuggestions);
    r.optional("queuePosition", proposal.queuePosition);
    r.optional("waitingBehind", proposal.waitingBehind);
    r.optional("freeSpaceNow", proposal.freeSpaceNow);
    r.optional("requestedFreeUpBytes", proposal.requestedFreeUpBytes);
}

}  // namespace dravik

/*
 * Brings a cleanup proposal to its final state and maps it to and from JSON. The settling path
 * works on a copy: a moving proposal whose plan has a receipt goes through the same completion
 * step as a normal finish, and other open ones get a closing state and message. Each field table
 * at the end drives both writing and reading, so a key is spelled in one place.
 */
#include "agent/AgentProposal.h"

#include "agent/AgentSize.h"
#include "core/json/FieldTable.h"

namespace dravik {

void AgentProposal::complete(const CleanupRecord& receipt, Date now) {
    receiptID = receipt.id;
    movedBytes = receipt.movedBytes;
    movedItemCount = receipt.movedItemCount;
    // The list is assigned even when the receipt has no failures, so a completed proposal carries
    // an empty list rather than an absent one.
    std::vector<Skipped> notMoved;
    notMoved.reserve(receipt.failures.size());
    for (const auto& failure : receipt.failures) notMoved.push_back({failure.displayName, failure.reason});
    failures = std::move(notMoved);
    state = State::completed;
    message = "Moved " + agentSize(receipt.movedBytes) + " to Trash.";
    // One failure adds " 1 item was skipped.", three add " 3 items were skipped.", and none adds
    // nothing.
    if (const std::size_t count = receipt.failures.size(); count > 0)
        message += " " + std::to_string(count) + " item" + (count == 1 ? " was" : "s were") + " skipped.";
    message += " The space returns when the Trash is emptied; restore_cleanup can put it back until then.";
    // A finished proposal no longer waits for anything, so its place in the queue must not linger
    // in the record.
    queuePosition.reset();
    waitingBehind.reset();
    updatedAt = now;
}

// The result is settled on every path, so applying this again returns it unchanged, updatedAt
// included.
AgentProposal AgentProposal::settled(const std::vector<CleanupRecord>& receipts, Date now) const {
    AgentProposal copy = *this;
    if (isSettled()) return copy;
    if (state == State::moving) {
        // The plan id is the only link between a proposal and its receipt. Without one, or with no
        // receipt for that plan, what was moved is unknown and the proposal ends as interrupted
        // below.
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
    // Both texts can promise that nothing was moved because the moving state has already returned
    // above. A queued proposal gets the first text; preparing, scanning and awaitingReview get the
    // second.
    copy.message = state == State::queued ? "Dravik quit before this review opened. Nothing was moved."
                                          : "Dravik quit before this review finished. Nothing was moved.";
    copy.state = State::expired;
    copy.queuePosition.reset();
    copy.waitingBehind.reset();
    copy.updatedAt = now;
    return copy;
}

constexpr auto kAgentProposalItemFields = json::fields(
    json::key("path", &AgentProposal::Item::path),
    json::key("name", &AgentProposal::Item::name),
    json::key("bytes", &AgentProposal::Item::bytes),
    json::key("safety", &AgentProposal::Item::safety),
    json::key("category", &AgentProposal::Item::category));

void to_json(Json& j, const AgentProposal::Item& v) { kAgentProposalItemFields.write(j, v); }
void from_json(const Json& j, AgentProposal::Item& v) { kAgentProposalItemFields.read(j, v); }

constexpr auto kAgentProposalSkippedFields = json::fields(
    json::key("path", &AgentProposal::Skipped::path),
    json::key("reason", &AgentProposal::Skipped::reason));

void to_json(Json& j, const AgentProposal::Skipped& v) { kAgentProposalSkippedFields.write(j, v); }
void from_json(const Json& j, AgentProposal::Skipped& v) { kAgentProposalSkippedFields.read(j, v); }

// Each std::optional member uses optionalKey and the others use key; a new member should follow
// the same split. The keys are the saved format, so renaming one cuts off proposals already on
// disk. The state is stored by its text, such as "awaiting_review", not its number.
constexpr auto kAgentProposalFields = json::fields(
    json::key("id", &AgentProposal::id),
    json::key("createdAt", &AgentProposal::createdAt),
    json::key("updatedAt", &AgentProposal::updatedAt),
    json::optionalKey("client", &AgentProposal::client),
    json::key("reason", &AgentProposal::reason),
    json::key("requestedPaths", &AgentProposal::requestedPaths),
    json::key("state", &AgentProposal::state),
    json::key("message", &AgentProposal::message),
    json::optionalKey("volumeName", &AgentProposal::volumeName),
    json::optionalKey("planID", &AgentProposal::planID),
    json::key("included", &AgentProposal::included),
    json::key("skipped", &AgentProposal::skipped),
    json::optionalKey("expectedBytes", &AgentProposal::expectedBytes),
    json::optionalKey("receiptID", &AgentProposal::receiptID),
    json::optionalKey("movedBytes", &AgentProposal::movedBytes),
    json::optionalKey("movedItemCount", &AgentProposal::movedItemCount),
    json::optionalKey("failures", &AgentProposal::failures),
    json::optionalKey("ownerPID", &AgentProposal::ownerPID),
    json::optionalKey("ownerStart", &AgentProposal::ownerStart),
    json::optionalKey("requestedSuggestions", &AgentProposal::requestedSuggestions),
    json::optionalKey("queuePosition", &AgentProposal::queuePosition),
    json::optionalKey("waitingBehind", &AgentProposal::waitingBehind),
    json::optionalKey("freeSpaceNow", &AgentProposal::freeSpaceNow),
    json::optionalKey("requestedFreeUpBytes", &AgentProposal::requestedFreeUpBytes));

void to_json(Json& j, const AgentProposal& v) { kAgentProposalFields.write(j, v); }
void from_json(const Json& j, AgentProposal& v) { kAgentProposalFields.read(j, v); }

}  // namespace dravik

/*
 * Builds the note shown with an agent's proposal; an empty reason leaves the detail unset, and a
 * missing client name is left to AgentClientName::display.
 */
#include "agent/AgentProposalNote.h"

#include "agent/AgentClientName.h"

namespace dravik {

ReviewReasonNote agentProposalNote(const AgentProposal& proposal) {
    ReviewReasonNote note;
    note.systemImage = "sparkle";
    note.title = "Suggested by " + AgentClientName::display(proposal.client);
    if (!proposal.reason.empty()) note.detail = proposal.reason;
    note.accessibilityIdentifier = "dravik.cleanup.agentProposal";
    return note;
}

}  // namespace dravik

#pragma once

#include "agent/AgentProposal.h"
#include "design/ReviewReasonNote.h"

namespace dravik {

// The note above a review an agent proposed: who suggested it and, when the
// agent gave one, why.
ReviewReasonNote agentProposalNote(const AgentProposal& proposal);

}  // namespace dravik

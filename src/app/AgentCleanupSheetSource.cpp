/*
 * Translates the bridge's proposals into the plain values the review sheet shows, and merges two
 * of the bridge's observables into one change signal. The signal carries no data, so the sheet has
 * to call values() again after it.
 */
#include "app/AgentCleanupSheetSource.h"

#include <stdexcept>
#include <utility>

#include "agent/AgentBridge.h"
#include "agent/AgentClientName.h"
#include "agent/AgentProposalNote.h"

namespace dravik {

AgentCleanupSheetSource::AgentCleanupSheetSource(std::shared_ptr<AgentBridge> bridge) : m_bridge(std::move(bridge)) {
    // Refused once here, so the other methods use the bridge without a check.
    if (!m_bridge) throw std::invalid_argument("AgentCleanupSheetSource needs the agent bridge");
}

// The proposal stays unset for a plan the bridge knows none for; an unset freeSpaceNow counts as
// false.
CleanupSheetAgentValues AgentCleanupSheetSource::values(const Uuid& planID) const {
    CleanupSheetAgentValues values;
    if (const auto proposal = m_bridge->proposal(planID))
        values.proposal = CleanupSheetAgentValues::Proposal{agentProposalNote(*proposal),
                                                            proposal->freeSpaceNow.value_or(false),
                                                            AgentClientName::display(proposal->client)};
    for (const AgentProposal& waiting : m_bridge->waiting().value())
        values.waitingClientNames.push_back(AgentClientName::display(waiting.client));
    return values;
}

Observation AgentCleanupSheetSource::observe(std::function<void()> changed) {
    // Both observers share this one function. A step that changes both observables calls it twice.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto both = std::make_shared<std::pair<Observation, Observation>>(
        m_bridge->waiting().observe([shared](const auto&) { (*shared)(); }),
        m_bridge->proposalByPlan().observe([shared](const auto&) { (*shared)(); }));
    return Observation([both] {
        both->first.end();
        both->second.end();
    });
}

}  // namespace dravik

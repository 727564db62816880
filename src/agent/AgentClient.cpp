/*
 * Maps each agent client to a fixed string and back, the way back going through rawValue so that
 * both directions agree.
 */
#include "agent/AgentClient.h"

namespace dravik {

std::string_view rawValue(AgentClient client) {
    switch (client) {
        case AgentClient::claudeCode: return "claudeCode";
        case AgentClient::codex: return "codex";
        case AgentClient::claudeDesktop: return "claudeDesktop";
    }
    // Reached only by a value outside the enum.
    return "claudeCode";
}

std::optional<AgentClient> agentClientFromRawValue(std::string_view raw) {
    for (AgentClient client : kAgentClients)
        if (rawValue(client) == raw) return client;
    return std::nullopt;
}

}  // namespace dravik

#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dravik {

// The outside agent clients the application registers its MCP server in;
// the declaration order is the order of display and of checking.
enum class AgentClient { claudeCode, codex, claudeDesktop };

inline constexpr std::array<AgentClient, 3> kAgentClients{AgentClient::claudeCode, AgentClient::codex,
                                                          AgentClient::claudeDesktop};

std::string_view rawValue(AgentClient client);
std::optional<AgentClient> agentClientFromRawValue(std::string_view raw);

// The state of one client. `failed` holds the description of the last
// connect or disconnect that failed; only the Agents pane sets it.
struct AgentConnectionStatus {
    enum class Kind { failed, connected, notConnected, notInstalled };
    Kind kind = Kind::notInstalled;
    std::string failure;  // the failure's description, for `failed` only

    static AgentConnectionStatus failed(std::string description) { return {Kind::failed, std::move(description)}; }
    static AgentConnectionStatus connected() { return {Kind::connected, {}}; }
    static AgentConnectionStatus notConnected() { return {Kind::notConnected, {}}; }
    static AgentConnectionStatus notInstalled() { return {Kind::notInstalled, {}}; }

    bool operator==(const AgentConnectionStatus&) const = default;
};

}  // namespace dravik

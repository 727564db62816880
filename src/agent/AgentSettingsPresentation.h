#pragma once

// What the Agents pane shows, decided without Qt: every text, colour token,
// symbol, row and button, from the pane's state.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentClient.h"
#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

struct AgentSettingsState {
    std::map<AgentClient, AgentConnectionStatus> statuses;  // missing: not checked yet
    std::optional<AgentClient> working;                     // the change started last, while it runs
    std::optional<std::string> feedback;
    bool copied = false;
    bool allowAgents = true;
    bool operator==(const AgentSettingsState&) const = default;
};

struct AgentStatusLabel {
    std::string text;
    TXColor color = TXColor::secondary;
    std::optional<std::string> symbol;  // shown before the text
    FontSpec font = TXType::metadata;
    int maximumLines = 1;
    bool operator==(const AgentStatusLabel&) const = default;
};

enum class AgentRowAction { none, progress, disconnect, connect };

struct AgentClientRow {
    AgentClient client = AgentClient::claudeCode;
    std::string name;
    std::string symbol;
    AgentStatusLabel status;
    AgentRowAction action = AgentRowAction::none;
    std::string actionTitle;  // "Connect" or "Disconnect"; empty otherwise
    bool operator==(const AgentClientRow&) const = default;
};

struct AgentCapability {
    std::string title;
    std::string detail;
    std::string symbol;
    bool operator==(const AgentCapability&) const = default;
};

struct AgentSettingsPresentation {
    static constexpr const char* kAgentsCardTitle = "AI agents";
    static constexpr const char* kAgentsCardSymbol = "sparkles";
    static constexpr const char* kIntro =
        "Let your AI agent see your storage and suggest cleanups. You approve every cleanup here.";
    static constexpr const char* kAllowTitle = "Allow AI agents";
    static constexpr const char* kAllowOffDetail = "Agents can't see storage or open reviews";
    static constexpr const char* kCapabilitiesCardTitle = "What agents can do";
    static constexpr const char* kCapabilitiesCardSymbol = "checklist";
    static constexpr const char* kOtherCardTitle = "Other agents";
    static constexpr const char* kOtherCardSymbol = "terminal";
    static constexpr const char* kServerRowTitle = "MCP server";
    static constexpr const char* kServerRowDetail = "For other MCP apps: a stdio server command";

    std::optional<std::string> allowDetail;  // only while agents are not allowed
    bool allowAgents = true;
    std::vector<AgentClientRow> clients;     // in AgentClient order
    std::optional<std::string> feedback;
    std::vector<AgentCapability> capabilities;
    std::string copyTitle;    // "Copied" or "Copy command"
    std::string copyCommand;  // the quoted executable and " mcp"

    static AgentSettingsPresentation present(const AgentSettingsState& state, const std::string& executablePath);
    static std::string clientName(AgentClient client);
    static std::string clientSymbol(AgentClient client);
    static AgentStatusLabel statusLabel(const std::optional<AgentConnectionStatus>& status);
};

}  // namespace dravik

/*
 * Turns the pane's state into one plain value that a view can draw without further decisions.
 * present() walks the clients in their fixed order, takes each one's label from statusLabel and
 * picks its button from the status and the change in progress. Nothing is kept between calls, so
 * equal input gives an equal presentation.
 */
#include "agent/AgentSettingsPresentation.h"

#include "agent/AgentShell.h"

namespace dravik {

std::string AgentSettingsPresentation::clientName(AgentClient client) {
    switch (client) {
        case AgentClient::claudeCode: return "Claude Code";
        case AgentClient::codex: return "Codex";
        case AgentClient::claudeDesktop: return "Claude";
    }
    // The switch has no default, so compilers that check enum switches can point out a client
    // added later; this line covers values outside the enum.
    return {};
}

std::string AgentSettingsPresentation::clientSymbol(AgentClient client) {
    switch (client) {
        case AgentClient::claudeCode: return "terminal";
        case AgentClient::codex: return "chevron.left.forwardslash.chevron.right";
        case AgentClient::claudeDesktop: return "bubble.left.and.text.bubble.right";
    }
    return {};
}

AgentStatusLabel AgentSettingsPresentation::statusLabel(const std::optional<AgentConnectionStatus>& status) {
    // No status yet differs from notConnected: the row says that it is being checked and offers no
    // button.
    if (!status) return {"Checking…", TXColor::tertiary, std::nullopt};
    switch (status->kind) {
        case AgentConnectionStatus::Kind::connected:
            return {"Connected", TXColor::accentDeep, "checkmark.circle.fill", TXType::metadata.withWeight(FontWeight::medium)};
        case AgentConnectionStatus::Kind::notConnected: return {"Not connected", TXColor::secondary, std::nullopt};
        case AgentConnectionStatus::Kind::notInstalled: return {"Not installed", TXColor::tertiary, std::nullopt};
        case AgentConnectionStatus::Kind::failed:
            // Failure text can be long, so it gets two lines. The font is spelled out only because
            // the line count follows it in the aggregate.
            return {status->failure, TXColor::secondary, std::nullopt, TXType::metadata, 2};
    }
    return {};
}

AgentSettingsPresentation AgentSettingsPresentation::present(const AgentSettingsState& state,
                                                             const std::string& executablePath) {
    AgentSettingsPresentation p;
    p.allowAgents = state.allowAgents;
    if (!state.allowAgents) p.allowDetail = kAllowOffDetail;
    for (AgentClient client : kAgentClients) {
        AgentClientRow row;
        row.client = client;
        row.name = clientName(client);
        row.symbol = clientSymbol(client);
        std::optional<AgentConnectionStatus> status;
        // find() keeps a missing entry apart from a real status; operator[] would insert one and
        // does not work on a const map.
        if (auto it = state.statuses.find(client); it != state.statuses.end()) status = it->second;
        row.status = statusLabel(status);
        // Progress is tested first, so a row being changed has no button whatever its last status
        // was. An empty `working` equals no client. A failed row offers Connect again, while an
        // unchecked or not installed one keeps the default action, none.
        if (state.working == client) {
            row.action = AgentRowAction::progress;
        } else if (status && status->kind == AgentConnectionStatus::Kind::connected) {
            row.action = AgentRowAction::disconnect;
            row.actionTitle = "Disconnect";
        } else if (status && (status->kind == AgentConnectionStatus::Kind::notConnected ||
                              status->kind == AgentConnectionStatus::Kind::failed)) {
            row.action = AgentRowAction::connect;
            row.actionTitle = "Connect";
        }
        p.clients.push_back(std::move(row));
    }
    p.feedback = state.feedback;
    p.capabilities = {
        {"See storage", "Free space, largest folders, what changed and cleanup suggestions", "chart.bar"},
        {"Propose cleanups", "Opens a review here. Nothing moves until you approve it.", "hand.raised"},
        {"Undo cleanups", "Puts items back from the Trash", "arrow.uturn.backward"},
        {"Privacy", "Paths and sizes your agent reads may go to its provider", "lock.shield"},
    };
    p.copyTitle = state.copied ? "Copied" : "Copy command";
    // Only the path is quoted, so that "mcp" stays a separate argument: '/My Apps/x' mcp.
    p.copyCommand = shellQuoted(executablePath) + " mcp";
    return p;
}

}  // namespace dravik

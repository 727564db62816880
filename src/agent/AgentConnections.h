#pragma once

// Registers the application's MCP server ("<executable> mcp", under the
// name "dravik") in the outside agent clients, tells whether it is there,
// and removes it again: Claude Code through its "claude" tool in every
// profile, Codex through its TOML settings file, Claude Desktop through its
// JSON settings file.
//
// Threads: a plain value, usable from any thread. Every operation may block
// on files and on the login shell (up to its time-out); callers run them
// off the main thread. Nothing serialises two operations on one file; each
// write replaces the whole file in one atomic step.

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/AgentClient.h"
#include "agent/AgentShell.h"

namespace dravik {

class AgentConnections {
public:
    static constexpr const char* kServerName = "dravik";
    static constexpr const char* kServerArgument = "mcp";
    static constexpr const char* kClaudeTool = "claude";
    static constexpr const char* kCodexFolder = ".codex";
    static constexpr const char* kCodexFile = "config.toml";
    static constexpr const char* kClaudeDesktopFile = "Library/Application Support/Claude/claude_desktop_config.json";
    static constexpr const char* kClaudeDesktopApp = "/Applications/Claude.app";
    static constexpr const char* kServersKey = "mcpServers";

    static constexpr const char* kClaudeCodeAddFailed = "Claude Code couldn't add Dravik.";
    static constexpr const char* kClaudeSettingsUnreadable =
        "Claude's settings file couldn't be read, so Dravik left it alone.";
    static constexpr const char* kCodexSettingsUnreadable =
        "Codex's settings file couldn't be read, so Dravik left it alone.";

    std::string executablePath;  // absolute path of the executable to register
    std::string homeURL;         // the person's home folder
    AgentShell shell;

    // Absent for the default profile (always first), then the ".claude-*"
    // folders of the home folder holding ".claude.json", in name order.
    std::vector<std::optional<std::string>> claudeProfiles() const;
    // One "claude" command line for one profile.
    std::string claude(std::string_view arguments, const std::optional<std::string>& profile) const;
    // "config.toml" in $CODEX_HOME (when set and not empty), else in ~/.codex.
    std::string codexConfigURL() const;
    std::string claudeDesktopConfigURL() const;

    // Never fails: every problem reads as notConnected or notInstalled.
    AgentConnectionStatus status(AgentClient client, std::stop_token stop = {}) const;
    // Throw AgentToolError, or the file and JSON errors unchanged.
    void connect(AgentClient client, std::stop_token stop = {}) const;
    void disconnect(AgentClient client, std::stop_token stop = {}) const;

    // The Claude Desktop settings as a JSON object; nothing when the file is
    // missing, unreadable, not JSON or not an object.
    std::optional<nlohmann::json> claudeDesktopRoot() const;
    // The root's "mcpServers" when it is an object.
    std::optional<nlohmann::json> claudeDesktopServers() const;

    // Writes `text` whole and atomically to `path`, creating its folders.
    // A link at `path` stays and the file it points at is replaced; the
    // file keeps its permissions (0600 when new). Throws std::system_error.
    void write(std::string_view text, const std::string& path) const;
    // Writes the Claude Desktop settings, pretty-printed with sorted keys;
    // refuses (AgentToolError) while the existing file is not a readable
    // JSON object, leaving it as it was.
    void writeJSON(const nlohmann::json& root, const std::string& path) const;

    // The lines [first, end) of the server's table, its sub-tables, keys
    // and comments, without the blank lines before the next table. Headers
    // are recognised by TOML's grammar (spacing, quoted keys, comments, CR
    // LF), never inside a multi-line string or array.
    static std::optional<std::pair<std::size_t, std::size_t>> codexBlockRange(std::string_view text);
    static std::string codexConfigRemoving(std::string_view text);
    static std::string codexConfigAdding(std::string_view text, std::string_view executablePath);
    // `text` as a TOML basic string, quotes included.
    static std::string tomlBasicString(std::string_view text);

private:
    // The Codex settings text: nothing when the file is missing; throws
    // AgentToolError when it exists but cannot be read as UTF-8 text.
    std::optional<std::string> readCodexConfig() const;
};

}  // namespace dravik

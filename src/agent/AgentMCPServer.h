#pragma once

// The MCP server of the window-less "mcp" mode: JSON-RPC 2.0 messages in,
// replies out, nine tools. Six tools answer from the application's saved
// files (AgentQueries); three hand work to the running application through
// the agent mailbox (AgentAppLink) and follow what it writes back.
//
// Threads: one thread does everything. A tool that waits (for the
// application, for a proposal to change) sleeps that thread on the clock's
// continuous time and holds up the next message meanwhile.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agent/AgentAppLink.h"
#include "agent/AgentDataSource.h"
#include "core/json/JsonFwd.h"
#include "platform/Clock.h"

namespace dravik {

struct AgentProposal;

class AgentMCPServer {
public:
    static constexpr const char* kDefaultProtocolVersion = "2025-11-25";
    static constexpr int kMaxToolCalls = 120;         // accepted in any window of
    static constexpr double kToolCallWindow = 60;     // this many seconds
    static constexpr std::size_t kMaxProposed = 200;  // paths and suggestion ids together

    // `clock`: non-owning; it outlives the server. The rate limit and every
    // wait read its continuous time.
    AgentMCPServer(AgentDataSource source, AgentAppLink link, Clock& clock = Clock::system());

    // The reply to one decoded message, or nothing when none is due
    // (notifications, and messages without an id).
    std::optional<Json> handle(const Json& message);

    // The nine tool descriptions, in catalogue order.
    static Json toolDefinitions();
    // Their names in the same order: what a call's name is looked up in.
    static const std::array<std::string_view, 9>& toolNames();
    static const std::string& instructions();

    // Runs one tool: its structured result. Throws UnknownTool for a name
    // outside the catalogue, AgentToolError for what the agent can act on.
    Json call(const std::string& name, const Json& arguments);

    struct UnknownTool : std::runtime_error {
        explicit UnknownTool(const std::string& name) : std::runtime_error("Unknown tool: " + name), name(name) {}
        std::string name;
    };

    // A reply as one line of compact JSON (sorted keys, "/" as is, invalid
    // UTF-8 replaced), without its line feed.
    static std::string serialize(const Json& reply);

    bool initialized() const { return m_initialized; }
    const std::optional<std::string>& clientName() const { return m_clientName; }
    AgentAppLink& link() { return m_link; }

private:
    bool allowToolCall();
    Json handleToolCall(const Json& id, const Json* params);
    static Json resultResponse(const Json& id, Json result);
    static Json errorResponse(const Json& id, int code, const std::string& message);
    static Json toolSuccess(Json structured);
    static Json toolError(const std::string& message);

    // The tools that reach the running application.
    Json proposeCleanup(const Json& arguments);
    Json cleanupStatus(const Json& arguments);
    Json restoreCleanup(const Json& arguments);
    Json statusJSON(const AgentProposal& proposal);
    // Asks the application for a new scan and waits a while for it; the
    // completion date of the scan saved before.
    Uuid refreshCleanupScan(const std::optional<std::string>& volumeName);
    Json cleanupSuggestions(const Json& arguments);
    AgentRequest newRequest(AgentRequest::Kind kind) const;
    // The continuous clock in seconds; waits and the rate limit use it.
    double elapsed() const;
    void sleep(double seconds);

    AgentDataSource m_source;
    AgentAppLink m_link;
    Clock* m_clock;
    bool m_initialized = false;
    std::optional<std::string> m_clientName;
    std::deque<std::uint64_t> m_recentToolCalls;  // continuous nanoseconds
};

}  // namespace dravik

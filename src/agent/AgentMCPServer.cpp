/*
 * Turns one decoded JSON-RPC message into at most one reply. handle checks the envelope, drops
 * messages without an id and answers initialize, ping and tools/list itself; a tools/call must
 * then pass the session flag and the rate limit before handleToolCall runs the tool through call.
 * Protocol mistakes become JSON-RPC errors, while a tool's own failures become ordinary results
 * marked isError, which the agent can read and react to. Between messages the server remembers
 * whether the session is initialized, the client's name and the times of recent tool calls.
 */
#include "agent/AgentMCPServer.h"

#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "agent/AgentQueries.h"
#include "agent/AgentToolError.h"
#include "core/json/JsonCoding.h"
#include "platform/Bundle.h"

namespace dravik {
namespace {

// Versions that initialize agrees to. A client asking for "2025-03-26" gets that back; one asking
// for "2024-01-01", or for none, gets kDefaultProtocolVersion.
constexpr std::array<std::string_view, 4> kProtocolVersions{"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr std::uint64_t kNanoseconds = 1'000'000'000ULL;

// The pointer refers into `object` and is valid only while that object lives unchanged. A key
// holding JSON null still yields a non-null pointer, which is how handle tells "id": null from a
// missing id.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A string member, or nothing when it is missing or of another type.
std::optional<std::string> stringMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

AgentMCPServer::AgentMCPServer(AgentDataSource source, AgentAppLink link, Clock& clock)
    : m_source(std::move(source)), m_link(std::move(link)), m_clock(&clock) {
    // What a session's first call would otherwise set up for every later
    // one, done as the server starts: the heap that saved files decode into,
    // and the unwinder's look-up of the program's tables, which the first
    // exception of a process makes (a tool refuses by throwing).
    AgentQueries::prepareForSavedFiles(m_source);
    try {
        throw AgentToolError("");
    } catch (const AgentToolError&) {
    }
}

const std::string& AgentMCPServer::instructions() {
    static const std::string text =
        "Dravik is a storage app for this computer. These tools read its saved storage map, cleanup scan, storage history and "
        "receipts, so they answer instantly without walking the disk.\n"
        "- Start with disk_status. Use largest_items before running du, measure_paths to size a list of paths "
        "(hard links counted once), and storage_changes to explain growth, also inside one folder.\n"
        "- cleanup_suggestions lists what Dravik found to remove, each with an id and a safety label. Pass refresh: "
        "true when results are stale. A build folder's old copies are a suggestion of their own.\n"
        "- propose_cleanup never moves anything itself: it opens a review in Dravik and the person decides. Propose "
        "suggestions by id, paths, or free_up_gb to let Dravik pick Safe items. Give a short, specific reason. If "
        "another review is open, yours waits its turn and opens by itself. Follow it with cleanup_status and "
        "wait_seconds.\n"
        "- Moved items stay in the Trash, still taking space, until it is emptied. disk_status and cleanup_status "
        "say how much. Only the person can delete a cleanup for good; free_space_now asks them to.\n"
        "- Never delete files yourself to work around a declined or pending proposal.\n"
        "- restore_cleanup puts a cleanup's items back from Trash using a receipt_id from cleanup_receipts.";
    return text;
}

std::string AgentMCPServer::serialize(const Json& reply) { return json::encodeCompact(reply); }

std::optional<Json> AgentMCPServer::handle(const Json& message) {
    // An array ends here too, so a JSON-RPC batch gets one error with a null id.
    if (!message.is_object()) return errorResponse(nullptr, -32700, "Parse error.");
    const Json* idMember = member(message, "id");
    const Json id = idMember ? *idMember : Json(nullptr);
    const Json* version = member(message, "jsonrpc");
    const auto method = stringMember(message, "method");
    // The order matters: is_string must hold before get_ref, which throws on any other type.
    if (!version || !version->is_string() || version->get_ref<const std::string&>() != "2.0" || !method) {
        if (idMember) return errorResponse(id, -32600, "Invalid JSON-RPC request.");
        return std::nullopt;
    }
    // Without an id nothing is executed or answered, so a tools/call sent as a notification runs
    // no tool.
    if (!idMember) {
        if (*method == "notifications/initialized") m_initialized = true;
        return std::nullopt;
    }
    if (*method == "initialize") {
        const Json* paramsMember = member(message, "params");
        // Missing or positional (array) params become an empty object, so the lookups below need
        // no checks of their own.
        const Json params = paramsMember && paramsMember->is_object() ? *paramsMember : Json::object();
        const std::string requested = stringMember(params, "protocolVersion").value_or("");
        std::string chosen = kDefaultProtocolVersion;
        for (const auto known : kProtocolVersions)
            if (requested == known) chosen = requested;
        // A repeated initialize starts over with the name; one without clientInfo leaves none
        // behind.
        m_clientName.reset();
        if (const Json* info = member(params, "clientInfo"); info && info->is_object()) {
            m_clientName = stringMember(*info, "name");
            if (!m_clientName) m_clientName = stringMember(*info, "title");
        }
        // Set with the reply already, so a client that never sends notifications/initialized can
        // still use the tools.
        m_initialized = true;
        Json result = Json::object();
        result["protocolVersion"] = chosen;
        result["capabilities"] = {{"tools", {{"listChanged", false}}}};
        result["serverInfo"] = {
            {"name", "dravik"}, {"title", "Dravik"}, {"version", Bundle::mainShortVersion().value_or("dev")}};
        result["instructions"] = instructions();
        return resultResponse(id, std::move(result));
    }
    if (*method == "ping") return resultResponse(id, Json::object());
    if (*method == "tools/list" || *method == "tools/call") {
        if (!m_initialized) return errorResponse(id, -32002, "Initialize the MCP session first.");
        if (*method == "tools/list") return resultResponse(id, Json{{"tools", toolDefinitions()}});
        // tools/list has returned by now and does not count towards the limit. The refusal is a
        // tool result, not a protocol error, so the agent sees the advice to wait.
        if (!allowToolCall())
            return resultResponse(id, toolError("Too many calls. Wait a moment before calling another Dravik tool."));
        const Json* params = member(message, "params");
        return handleToolCall(id, params && params->is_object() ? params : nullptr);
    }
    return errorResponse(id, -32601, "Method not found: " + *method);
}

// A sliding window: times are appended in clock order, so the expired ones are at the front. With
// 120 calls accepted between 100 s and 110 s, a call at 130 s is refused; at 161 s the cutoff is
// 101 s, and the calls made before that free their places. Refused calls are not recorded, so
// retrying does not lengthen the wait.
bool AgentMCPServer::allowToolCall() {
    // Continuous time: a step of the wall clock neither empties nor freezes the window.
    const std::uint64_t now = m_clock->continuousNanoseconds();
    const std::uint64_t window = static_cast<std::uint64_t>(kToolCallWindow) * kNanoseconds;
    // The clock may read less than one window. The unsigned subtraction would then wrap to a huge
    // cutoff and empty the queue, so the cutoff stops at 0.
    const std::uint64_t cutoff = now > window ? now - window : 0;
    while (!m_recentToolCalls.empty() && m_recentToolCalls.front() < cutoff) m_recentToolCalls.pop_front();
    if (m_recentToolCalls.size() >= static_cast<std::size_t>(kMaxToolCalls)) return false;
    m_recentToolCalls.push_back(m_clock->continuousNanoseconds());
    return true;
}

Json AgentMCPServer::handleToolCall(const Json& id, const Json* params) {
    const auto name = params ? stringMember(*params, "name") : std::nullopt;
    if (!name) return errorResponse(id, -32602, "tools/call requires a tool name.");
    // `params` cannot be null here, because a name was found in it.
    const Json* arguments = member(*params, "arguments");
    // UnknownTool is a std::runtime_error, so its handler must come before the one for
    // std::exception, which would otherwise turn a protocol error into a tool result. Arguments
    // that are missing or not an object reach the tool as an empty object.
    try {
        return resultResponse(id, toolSuccess(call(*name, arguments && arguments->is_object() ? *arguments
                                                                                             : Json::object())));
    } catch (const UnknownTool& unknown) {
        return errorResponse(id, -32602, "Unknown tool: " + unknown.name);
    } catch (const AgentToolError& error) {
        return resultResponse(id, toolError(error.description()));
    } catch (const std::exception& error) {
        // Any other failure of a tool is still the tool's answer, never the end of the server.
        return resultResponse(id, toolError(error.what()));
    }
}

Json AgentMCPServer::resultResponse(const Json& id, Json result) {
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    reply["result"] = std::move(result);
    return reply;
}

Json AgentMCPServer::errorResponse(const Json& id, int code, const std::string& message) {
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    reply["error"] = {{"code", code}, {"message", message}};
    return reply;
}

Json AgentMCPServer::toolSuccess(Json structured) {
    Json result = Json::object();
    // The same data goes out twice, as text and as structured JSON. The text has to be made first,
    // since the next line moves `structured` away.
    result["content"] = Json::array({{{"type", "text"}, {"text", serialize(structured)}}});
    result["structuredContent"] = std::move(structured);
    result["isError"] = false;
    return result;
}

// The message is wrapped as {"error": message} and takes the success path, so a failure has the
// same shape as a result and differs only in its content and the flag.
Json AgentMCPServer::toolError(const std::string& message) {
    Json result = toolSuccess(Json{{"error", message}});
    result["isError"] = true;
    return result;
}

// For example, 1'500'000'000 ns reads as 1.5.
double AgentMCPServer::elapsed() const {
    return static_cast<double>(m_clock->continuousNanoseconds()) / static_cast<double>(kNanoseconds);
}

void AgentMCPServer::sleep(double seconds) { m_clock->sleepFor(seconds, {}); }

}  // namespace dravik

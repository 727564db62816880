#include "agent/AgentStdioLoop.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "agent/AgentMCPServer.h"
#include "core/TextRules.h"
#include "core/json/JsonCoding.h"
#include "platform/StandardStreams.h"

namespace dravik::AgentStdioLoop {
namespace {

const std::string& parseErrorLine() {
    static const std::string line = R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})";
    return line;
}

// A reply that cannot be written is still answered, with its id, so the
// client does not wait for it forever.
std::string serialized(const Json& reply) {
    try {
        return AgentMCPServer::serialize(reply);
    } catch (const nlohmann::json::exception& error) {
        std::cerr << "dravik mcp: a reply could not be written: " << error.what() << '\n';
        Json failure = Json::object();
        failure["jsonrpc"] = "2.0";
        failure["id"] = reply.contains("id") ? reply["id"] : Json(nullptr);
        failure["error"] = {{"code", -32603}, {"message", "Internal error."}};
        return AgentMCPServer::serialize(failure);
    }
}

}  // namespace

std::optional<std::string> replyLine(AgentMCPServer& server, std::string_view line) {
    if (trimmingBlanks(line).empty()) return std::nullopt;
    // The parser takes a NUL for the end of its input, so "{...}\0rest" would
    // pass as its object alone. JSON has no raw NUL anywhere (in a string it
    // must be escaped): such a line is no message, as one with anything but
    // whitespace after its object is not.
    if (line.find('\0') != std::string_view::npos) return parseErrorLine();
    Json message;
    try {
        message = json::parse(line);
    } catch (const json::DecodeError&) {
        return parseErrorLine();
    }
    if (!message.is_object()) return parseErrorLine();
    auto reply = server.handle(message);
    if (!reply) return std::nullopt;
    return serialized(*reply);
}

void run(AgentMCPServer& server, int input, int output) {
    StandardStreams::ignoreBrokenPipe();
    LineReader reader(input);
    while (auto line = reader.next()) {
        std::optional<std::string> reply =
            line->tooLong ? std::optional<std::string>(parseErrorLine()) : replyLine(server, line->text);
        if (!reply) continue;
        reply->push_back('\n');
        if (!StandardStreams::writeAll(output, *reply)) return;  // the client has gone
    }
}

}  // namespace dravik::AgentStdioLoop

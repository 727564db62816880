#pragma once

// The small records of the agent mailbox: what the MCP side asks of the
// application, the application's answer, and which application instance
// serves agents. Stored one per file, under their field names, optionals
// left out when empty, dates as whole-second ISO-8601 text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

struct AgentRequest {
    enum class Kind { scan, propose, restore };

    Uuid id;  // names the request's files, and the proposal a propose request creates
    Kind kind = Kind::scan;
    Date createdAt;
    std::optional<std::string> client;  // as the agent's MCP client reported it
    std::optional<std::string> volumeID;
    std::optional<std::vector<std::string>> paths;
    std::optional<std::string> reason;
    std::optional<Uuid> receiptID;
    std::optional<std::string> itemPath;  // absent: restore the whole cleanup
    std::optional<std::vector<std::string>> suggestions;
    std::optional<bool> freeSpaceNow;
    std::optional<std::int64_t> freeUpBytes;

    bool operator==(const AgentRequest&) const = default;
};

struct AgentResponse {
    Uuid requestID;
    bool ok = false;
    std::string message;  // shown to the agent as the tool's answer
    Date respondedAt;

    bool operator==(const AgentResponse&) const = default;
};

// The content of "app.json". No equality: only its fields are compared.
struct AgentAppPresence {
    std::int32_t pid = 0;
    std::string bundlePath;  // the program file the instance runs
    std::optional<std::string> version;
    Date startedAt;  // when the instance took the mailbox
};

void to_json(Json& j, const AgentRequest& request);
void from_json(const Json& j, AgentRequest& request);
void to_json(Json& j, const AgentResponse& response);
void from_json(const Json& j, AgentResponse& response);
void to_json(Json& j, const AgentAppPresence& presence);
void from_json(const Json& j, AgentAppPresence& presence);

}  // namespace dravik

namespace dravik::json {
template <>
struct EnumTraits<AgentRequest::Kind> {
    static constexpr std::array cases{std::pair{AgentRequest::Kind::scan, std::string_view("scan")},
                                      std::pair{AgentRequest::Kind::propose, std::string_view("propose")},
                                      std::pair{AgentRequest::Kind::restore, std::string_view("restore")}};
};
}  // namespace dravik::json

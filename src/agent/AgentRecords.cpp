/*
 * Maps the three mailbox records to and from JSON, with one constant field table per record
 * serving both directions. The two sides of the mailbox meet only through these keys, so a change
 * to one has to suit files written before it.
 */
#include "agent/AgentRecords.h"

#include "core/json/FieldTable.h"

namespace dravik {

// Only id, kind and createdAt belong to every request. The rest are optional because they depend
// on the kind: a restore can name a receiptID and itemPath, which a scan has no use for.
constexpr auto kAgentRequestFields = json::fields(
    json::key("id", &AgentRequest::id),
    json::key("kind", &AgentRequest::kind),
    json::key("createdAt", &AgentRequest::createdAt),
    json::optionalKey("client", &AgentRequest::client),
    json::optionalKey("volumeID", &AgentRequest::volumeID),
    json::optionalKey("paths", &AgentRequest::paths),
    json::optionalKey("reason", &AgentRequest::reason),
    json::optionalKey("receiptID", &AgentRequest::receiptID),
    json::optionalKey("itemPath", &AgentRequest::itemPath),
    json::optionalKey("suggestions", &AgentRequest::suggestions),
    json::optionalKey("freeSpaceNow", &AgentRequest::freeSpaceNow),
    json::optionalKey("freeUpBytes", &AgentRequest::freeUpBytes));

void to_json(Json& j, const AgentRequest& v) { kAgentRequestFields.write(j, v); }
void from_json(const Json& j, AgentRequest& v) { kAgentRequestFields.read(j, v); }

// All four are plain keys, since a response has no optional part; requestID is what ties the
// answer to its request.
constexpr auto kAgentResponseFields = json::fields(
    json::key("requestID", &AgentResponse::requestID),
    json::key("ok", &AgentResponse::ok),
    json::key("message", &AgentResponse::message),
    json::key("respondedAt", &AgentResponse::respondedAt));

void to_json(Json& j, const AgentResponse& v) { kAgentResponseFields.write(j, v); }
void from_json(const Json& j, AgentResponse& v) { kAgentResponseFields.read(j, v); }

// Only version may be absent, matching its std::optional member.
constexpr auto kAgentAppPresenceFields = json::fields(
    json::key("pid", &AgentAppPresence::pid),
    json::key("bundlePath", &AgentAppPresence::bundlePath),
    json::optionalKey("version", &AgentAppPresence::version),
    json::key("startedAt", &AgentAppPresence::startedAt));

void to_json(Json& j, const AgentAppPresence& v) { kAgentAppPresenceFields.write(j, v); }
void from_json(const Json& j, AgentAppPresence& v) { kAgentAppPresenceFields.read(j, v); }

}  // namespace dravik

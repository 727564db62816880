#include "agent/AgentRecords.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const AgentRequest& request) {
    json::ObjectWriter(j)
        .put("id", request.id)
        .put("kind", request.kind)
        .put("createdAt", request.createdAt)
        .put("client", request.client)
        .put("volumeID", request.volumeID)
        .put("paths", request.paths)
        .put("reason", request.reason)
        .put("receiptID", request.receiptID)
        .put("itemPath", request.itemPath)
        .put("suggestions", request.suggestions)
        .put("freeSpaceNow", request.freeSpaceNow)
        .put("freeUpBytes", request.freeUpBytes);
}

void from_json(const Json& j, AgentRequest& request) {
    json::ObjectReader r(j);
    r.required("id", request.id);
    r.required("kind", request.kind);
    r.required("createdAt", request.createdAt);
    r.optional("client", request.client);
    r.optional("volumeID", request.volumeID);
    r.optional("paths", request.paths);
    r.optional("reason", request.reason);
    r.optional("receiptID", request.receiptID);
    r.optional("itemPath", request.itemPath);
    r.optional("suggestions", request.suggestions);
    r.optional("freeSpaceNow", request.freeSpaceNow);
    r.optional("freeUpBytes", request.freeUpBytes);
}

void to_json(Json& j, const AgentResponse& response) {
    json::ObjectWriter(j)
        .put("requestID", response.requestID)
        .put("ok", response.ok)
        .put("message", response.message)
        .put("respondedAt", response.respondedAt);
}

void from_json(const Json& j, AgentResponse& response) {
    json::ObjectReader r(j);
    r.required("requestID", response.requestID);
    r.required("ok", response.ok);
    r.required("message", response.message);
    r.required("respondedAt", response.respondedAt);
}

void to_json(Json& j, const AgentAppPresence& presence) {
    json::ObjectWriter(j)
        .put("pid", presence.pid)
        .put("bundlePath", presence.bundlePath)
        .put("version", presence.version)
        .put("startedAt", presence.startedAt);
}

void from_json(const Json& j, AgentAppPresence& presence) {
    json::ObjectReader r(j);
    r.required("pid", presence.pid);
    r.required("bundlePath", presence.bundlePath);
    r.optional("version", presence.version);
    r.required("startedAt", presence.startedAt);
}

}  // namespace dravik

/*
 * Turns the cleanup journal and its pending move into JSON and back. Writing picks the key from
 * the type the variant holds; reading insists on exactly one key, then decodes the payload into
 * the matching alternative. Decode errors inside the payload are rethrown through within() with
 * that key.
 */
#include "cleanup/CleanupJournal.h"

#include "core/json/FieldTable.h"

namespace dravik {
namespace {

template <class T>
Json wrapped(const T& payload) {
    Json inner;
    json::ObjectWriter(inner).put("_0", payload);
    return inner;
}

}  // namespace

constexpr auto kPendingTrashMoveFields = json::fields(
    json::key("row", &PendingTrashMove::row),
    json::key("failureID", &PendingTrashMove::failureID),
    json::key("category", &PendingTrashMove::category));

void to_json(Json& j, const PendingTrashMove& v) { kPendingTrashMoveFields.write(j, v); }
void from_json(const Json& j, PendingTrashMove& v) { kPendingTrashMoveFields.read(j, v); }

void to_json(Json& j, const CleanupJournal& v) {
    j = Json::object();
    if (const auto* record = v.cleanupRecord()) {
        j["cleanup"] = wrapped(*record);
        if (v.pendingMove) j["pendingMove"] = *v.pendingMove;
    } else {
        // The variant has just two alternatives, so without a cleanup record this pointer is set.
        // A pending move beside a restore is not written.
        j["restore"] = wrapped(*v.restoreProgress());
    }
}

void from_json(const Json& j, CleanupJournal& v) {
    json::ObjectReader r(j);
    const bool isCleanup = r.has("cleanup");
    const bool isRestore = r.has("restore");
    // Equal flags mean both keys or neither. Past this check the chosen key is present, so the
    // find below can be dereferenced.
    if (isCleanup == isRestore) throw json::DecodeError("Invalid number of keys found, expected one.");
    const char* key = isCleanup ? "cleanup" : "restore";
    const Json& inner = *r.find(key);
    try {
        if (!inner.is_object()) json::typeMismatch("an object", inner);
        json::ObjectReader payload(inner);
        if (isCleanup)
            v.value = payload.get<CleanupRecord>("_0");
        else
            v.value = payload.get<RestoreProgress>("_0");
    } catch (const json::DecodeError& e) {
        throw e.within(key);
    }
    // v may hold a move from earlier use, so it is cleared first. In a restore object the key is
    // ignored.
    v.pendingMove.reset();
    if (isCleanup) r.optional("pendingMove", v.pendingMove);
}

}  // namespace dravik

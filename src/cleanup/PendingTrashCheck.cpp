/*
 * Maps the pending check to and from JSON through one field table, so reading and writing cannot
 * disagree about the key names.
 */
#include "cleanup/PendingTrashCheck.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kPendingTrashCheckFields = json::fields(
    json::key("startedAt", &PendingTrashCheck::startedAt),
    json::key("baseline", &PendingTrashCheck::baseline));

void to_json(Json& j, const PendingTrashCheck& v) { kPendingTrashCheckFields.write(j, v); }
void from_json(const Json& j, PendingTrashCheck& v) { kPendingTrashCheckFields.read(j, v); }

}  // namespace dravik

/*
 * Converts restore progress to and from its journaled JSON form, with one table naming the keys
 * for both directions. A renamed key would no longer match journals already on disk.
 */
#include "cleanup/RestoreProgress.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kRestoreProgressFields = json::fields(
    json::key("recordID", &RestoreProgress::recordID),
    json::key("restoredItemIDs", &RestoreProgress::restoredItemIDs),
    json::key("unavailableItemIDs", &RestoreProgress::unavailableItemIDs),
    json::key("failures", &RestoreProgress::failures),
    json::key("savedAt", &RestoreProgress::savedAt));

void to_json(Json& j, const RestoreProgress& v) { kRestoreProgressFields.write(j, v); }
void from_json(const Json& j, RestoreProgress& v) { kRestoreProgressFields.read(j, v); }

}  // namespace dravik

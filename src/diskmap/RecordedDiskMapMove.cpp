/*
 * Converts a recorded move to and from JSON through a single field table, which the tree writer,
 * the reader and the stream writer share, so a key changed in the table changes for all three at
 * once.
 */
#include "diskmap/RecordedDiskMapMove.h"

#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"

namespace dravik {

constexpr auto kRecordedDiskMapMoveFields = json::fields(
    json::key("volumeID", &RecordedDiskMapMove::volumeID),
    json::key("date", &RecordedDiskMapMove::date),
    json::key("move", &RecordedDiskMapMove::move),
    json::optionalKey("recordedAt", &RecordedDiskMapMove::recordedAt));

void to_json(Json& j, const RecordedDiskMapMove& v) { kRecordedDiskMapMoveFields.write(j, v); }
void from_json(const Json& j, RecordedDiskMapMove& v) { kRecordedDiskMapMoveFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const RecordedDiskMapMove& v) {
    kRecordedDiskMapMoveFields.writeStream(out, v);
}

}  // namespace dravik

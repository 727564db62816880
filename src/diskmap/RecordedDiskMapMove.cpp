#include "diskmap/RecordedDiskMapMove.h"

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

void to_json(Json& j, const RecordedDiskMapMove& v) {
    json::ObjectWriter(j).put("volumeID", v.volumeID).put("date", v.date).put("move", v.move).put("recordedAt", v.recordedAt);
}

void from_json(const Json& j, RecordedDiskMapMove& v) {
    json::ObjectReader r(j);
    r.required("volumeID", v.volumeID);
    r.required("date", v.date);
    r.required("move", v.move);
    r.optional("recordedAt", v.recordedAt);
}

void encodeStream(json::StreamWriter& out, const RecordedDiskMapMove& v) {
    out.beginObject();
    out.put("volumeID", v.volumeID).put("date", v.date).put("move", v.move).put("recordedAt", v.recordedAt);
    out.endObject();
}

}  // namespace dravik

#include "diskmap/DiskMapMove.h"

#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {

void to_json(Json& j, const DiskMapMove& v) {
    json::ObjectWriter(j).put("from", v.from).put("to", v.to).put("bytes", v.bytes);
}

void from_json(const Json& j, DiskMapMove& v) {
    json::ObjectReader r(j);
    r.required("from", v.from);
    r.optional("to", v.to);
    r.required("bytes", v.bytes);
}

void encodeStream(json::StreamWriter& out, const DiskMapMove& v) {
    out.beginObject();
    out.put("from", v.from).put("to", v.to).put("bytes", v.bytes);
    out.endObject();
}

}  // namespace dravik

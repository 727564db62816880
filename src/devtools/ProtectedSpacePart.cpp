#include "devtools/ProtectedSpacePart.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const ProtectedSpacePart& v) { json::ObjectWriter(j).put("area", v.area).put("bytes", v.bytes); }

void from_json(const Json& j, ProtectedSpacePart& v) {
    json::ObjectReader r(j);
    r.required("area", v.area);
    r.required("bytes", v.bytes);
}

}  // namespace dravik

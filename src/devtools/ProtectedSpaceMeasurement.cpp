#include "devtools/ProtectedSpaceMeasurement.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const ProtectedSpaceMeasurement& v) {
    json::ObjectWriter(j).put("volumeID", v.volumeID).put("measuredAt", v.measuredAt).put("parts", v.parts);
}

void from_json(const Json& j, ProtectedSpaceMeasurement& v) {
    json::ObjectReader r(j);
    r.required("volumeID", v.volumeID);
    r.required("measuredAt", v.measuredAt);
    r.required("parts", v.parts);
}

}  // namespace dravik

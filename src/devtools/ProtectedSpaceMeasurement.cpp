/*
 * Converts a measurement to and from JSON through a single field table, which the tree writer, the
 * reader and the stream writer share, so a key added or renamed there changes in all three forms
 * together.
 */
#include "devtools/ProtectedSpaceMeasurement.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kProtectedSpaceMeasurementFields = json::fields(
    json::key("volumeID", &ProtectedSpaceMeasurement::volumeID),
    json::key("measuredAt", &ProtectedSpaceMeasurement::measuredAt),
    json::key("parts", &ProtectedSpaceMeasurement::parts));

void to_json(Json& j, const ProtectedSpaceMeasurement& v) { kProtectedSpaceMeasurementFields.write(j, v); }
void from_json(const Json& j, ProtectedSpaceMeasurement& v) { kProtectedSpaceMeasurementFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const ProtectedSpaceMeasurement& v) {
    kProtectedSpaceMeasurementFields.writeStream(out, v);
}

}  // namespace dravik

#pragma once

#include <string>
#include <vector>

#include "core/json/JsonFwd.h"
#include "devtools/ProtectedSpacePart.h"
#include "platform/Date.h"

namespace dravik {

// The protected areas of one volume as measured at one moment.
struct ProtectedSpaceMeasurement {
    std::string volumeID;
    Date measuredAt;
    std::vector<ProtectedSpacePart> parts;

    bool operator==(const ProtectedSpaceMeasurement&) const = default;
};

// Keys "volumeID", "measuredAt" (in the form of the coder that stores it)
// and "parts".
void to_json(Json& j, const ProtectedSpaceMeasurement& v);
void from_json(const Json& j, ProtectedSpaceMeasurement& v);
// Keys in field order, for the stored measurements.
void encodeStream(json::StreamWriter& out, const ProtectedSpaceMeasurement& v);

}  // namespace dravik

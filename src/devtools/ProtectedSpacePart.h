#pragma once

#include <cstdint>

#include "core/json/JsonFwd.h"
#include "devtools/ProtectedSpaceArea.h"

namespace dravik {

// The measured bytes of one protected area.
struct ProtectedSpacePart {
    ProtectedSpaceArea area = ProtectedSpaceArea::spotlight;
    std::int64_t bytes = 0;

    bool operator==(const ProtectedSpacePart&) const = default;
};

// Keys "area" (the case name; any other text fails) and "bytes".
void to_json(Json& j, const ProtectedSpacePart& v);
void from_json(const Json& j, ProtectedSpacePart& v);
// Keys in field order, for the stored measurements.
void encodeStream(json::StreamWriter& out, const ProtectedSpacePart& v);

}  // namespace dravik

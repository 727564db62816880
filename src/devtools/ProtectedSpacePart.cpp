/*
 * Converts one area's measured size to and from JSON through a single field table shared by the
 * tree writer, the reader and the stream writer, keeping their keys identical.
 */
#include "devtools/ProtectedSpacePart.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kProtectedSpacePartFields = json::fields(
    json::key("area", &ProtectedSpacePart::area),
    json::key("bytes", &ProtectedSpacePart::bytes));

void to_json(Json& j, const ProtectedSpacePart& v) { kProtectedSpacePartFields.write(j, v); }
void from_json(const Json& j, ProtectedSpacePart& v) { kProtectedSpacePartFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const ProtectedSpacePart& v) {
    kProtectedSpacePartFields.writeStream(out, v);
}

}  // namespace dravik

/*
 * Names the JSON keys of a move once, in a single table that the tree writer, the reader and the
 * stream writer all use, so the three agree.
 */
#include "diskmap/DiskMapMove.h"

#include "core/json/FieldTable.h"
#include "core/json/JsonStream.h"

namespace dravik {

constexpr auto kDiskMapMoveFields = json::fields(
    json::key("from", &DiskMapMove::from),
    json::optionalKey("to", &DiskMapMove::to),
    json::key("bytes", &DiskMapMove::bytes));

void to_json(Json& j, const DiskMapMove& v) { kDiskMapMoveFields.write(j, v); }
void from_json(const Json& j, DiskMapMove& v) { kDiskMapMoveFields.read(j, v); }
void encodeStream(json::StreamWriter& out, const DiskMapMove& v) { kDiskMapMoveFields.writeStream(out, v); }

}  // namespace dravik

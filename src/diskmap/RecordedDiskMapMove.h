#pragma once

#include <optional>
#include <string>

#include "core/json/JsonFwd.h"
#include "diskmap/DiskMapMove.h"
#include "platform/Date.h"

namespace dravik {

// A move recorded for a volume, replayed onto any map captured before it.
struct RecordedDiskMapMove {
    std::string volumeID;
    Date date;  // when the change that made the move began
    DiskMapMove move;
    std::optional<Date> recordedAt;  // readers take `date` when absent

    bool operator==(const RecordedDiskMapMove&) const = default;
};

// Keys "volumeID", "date", "move", "recordedAt" (left out when absent);
// dates in the form of the coder that stores the list.
void to_json(Json& j, const RecordedDiskMapMove& v);
void from_json(const Json& j, RecordedDiskMapMove& v);
void encodeStream(json::StreamWriter& out, const RecordedDiskMapMove& v);  // keys in field order

}  // namespace dravik

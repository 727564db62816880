#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/JsonFwd.h"

namespace dravik {

// What one operation moved on a volume: the bytes left `from` and, when they
// still take space, now lie at `to` (for example in the Trash).
struct DiskMapMove {
    std::string from;
    std::optional<std::string> to;
    std::int64_t bytes = 0;

    bool operator==(const DiskMapMove&) const = default;
};

// Keys "from", "to" (left out when absent; null reads as absent), "bytes".
void to_json(Json& j, const DiskMapMove& v);
void from_json(const Json& j, DiskMapMove& v);
void encodeStream(json::StreamWriter& out, const DiskMapMove& v);  // keys in field order

}  // namespace dravik

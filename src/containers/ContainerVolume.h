#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/JsonFwd.h"

namespace dravik {

// One named volume of an engine.
struct ContainerVolume {
    std::string name;        // also the id
    std::int64_t bytes = 0;  // 0 when the engine reports no size or a negative one
    std::optional<std::string> created;                       // as the engine wrote it
    std::optional<std::map<std::string, std::string>> labels;

    const std::string& id() const { return name; }
    // "Unnamed volume " and the first 8 characters for a 64-digit
    // hexadecimal name; otherwise the name.
    std::string displayName() const;

    bool operator==(const ContainerVolume&) const = default;
};

// Whether a volume name may be handed to the engine tool: a letter or
// digit, then at least one more letter, digit, "_", "." or "-".
bool isPassableVolumeName(std::string_view name);

void to_json(Json& j, const ContainerVolume& volume);
void from_json(const Json& j, ContainerVolume& volume);

}  // namespace dravik

/*
 * Shortens generated volume names for display, tests whether a name may go to the engine tool, and
 * converts volumes to and from JSON.
 */
#include "containers/ContainerVolume.h"

#include <algorithm>

#include "core/json/FieldTable.h"

namespace dravik {

std::string ContainerVolume::displayName() const {
    const bool generated = name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                           });
    return generated ? "Unnamed volume " + name.substr(0, 8) : name;
}

bool isPassableVolumeName(std::string_view name) {
    auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The size test comes first because front() needs a non-empty name. "a1" passes, "a" is too
    // short, and "-rf" fails on its first character, so a name cannot start like a command option.
    if (name.size() < 2 || !alnum(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; });
}

// Writing and reading share this table, so a member missing here would be lost when a volume is
// stored.
constexpr auto kContainerVolumeFields = json::fields(
    json::key("name", &ContainerVolume::name),
    json::key("bytes", &ContainerVolume::bytes),
    json::optionalKey("created", &ContainerVolume::created),
    json::optionalKey("labels", &ContainerVolume::labels));

void to_json(Json& j, const ContainerVolume& v) { kContainerVolumeFields.write(j, v); }
void from_json(const Json& j, ContainerVolume& v) { kContainerVolumeFields.read(j, v); }

}  // namespace dravik

#include "containers/ContainerVolume.h"

#include <algorithm>

#include "core/json/JsonCoding.h"

namespace dravik {

std::string ContainerVolume::displayName() const {
    const bool generated = name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                           });
    return generated ? "Unnamed volume " + name.substr(0, 8) : name;
}

bool isPassableVolumeName(std::string_view name) {
    auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.size() < 2 || !alnum(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; });
}

void to_json(Json& j, const ContainerVolume& volume) {
    json::ObjectWriter(j)
        .put("name", volume.name)
        .put("bytes", volume.bytes)
        .put("created", volume.created)
        .put("labels", volume.labels);
}

void from_json(const Json& j, ContainerVolume& volume) {
    json::ObjectReader r(j);
    r.required("name", volume.name);
    r.required("bytes", volume.bytes);
    r.optional("created", volume.created);
    r.optional("labels", volume.labels);
}

}  // namespace dravik

#include "settings/AvailableRelease.h"

#include "core/json/JsonCoding.h"

namespace dravik {

std::string AvailableRelease::encoded() const {
    Json j = Json::object();
    json::ObjectWriter(j).put("version", version).put("notesURL", notesURL);
    return json::encodeCompact(j);
}

std::optional<AvailableRelease> AvailableRelease::decoded(const std::string& bytes) {
    try {
        const Json j = json::parse(bytes);
        if (!j.is_object()) return std::nullopt;
        json::ObjectReader reader(j);
        AvailableRelease release;
        reader.required("version", release.version);
        reader.required("notesURL", release.notesURL);
        return release;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace dravik

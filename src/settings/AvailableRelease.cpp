/*
 * Stores a found release as JSON and reads it back, using one field table for both directions so
 * the keys cannot drift apart.
 */
#include "settings/AvailableRelease.h"

#include "core/json/FieldTable.h"

namespace dravik {

namespace {

constexpr auto kAvailableReleaseFields = json::fields(
    json::key("version", &AvailableRelease::version),
    json::key("notesURL", &AvailableRelease::notesURL));

}  // namespace

std::string AvailableRelease::encoded() const {
    Json j = Json::object();
    kAvailableReleaseFields.write(j, *this);
    return json::encodeCompact(j);
}

std::optional<AvailableRelease> AvailableRelease::decoded(const std::string& bytes) {
    try {
        const Json j = json::parse(bytes);
        // JSON of another kind, such as a list, is turned away before the table looks for keys in
        // it.
        if (!j.is_object()) return std::nullopt;
        AvailableRelease release;
        kAvailableReleaseFields.read(j, release);
        return release;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace dravik

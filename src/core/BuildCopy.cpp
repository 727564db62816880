#include "core/BuildCopy.h"

#include "core/json/FieldTable.h"

namespace dravik {

void to_json(Json& j, const BuildCopy::Entry& v) {
    json::ObjectWriter(j)
        .put("path", v.path)
        .put("identity", v.identity)
        .put("modified", v.modified)
        .put("bytes", v.bytes)
        .put("files", v.files);
}

void from_json(const Json& j, BuildCopy::Entry& v) {
    json::ObjectReader r(j);
    r.required("path", v.path);
    r.required("identity", v.identity);
    r.required("modified", v.modified);
    r.required("bytes", v.bytes);
    r.required("files", v.files);
}

constexpr auto kBuildCopyFields = json::fields(
    json::key("key", &BuildCopy::key),
    json::key("profile", &BuildCopy::profile),
    json::key("crate", &BuildCopy::crate),
    json::key("entries", &BuildCopy::entries));

void to_json(Json& j, const BuildCopy& v) { kBuildCopyFields.write(j, v); }
void from_json(const Json& j, BuildCopy& v) { kBuildCopyFields.read(j, v); }

std::size_t hashValue(const BuildCopy::Entry& v) {
    std::size_t seed = std::hash<std::string>()(v.path);
    hashCombine(seed, std::hash<std::uint64_t>()(v.identity.deviceID));
    hashCombine(seed, std::hash<std::uint64_t>()(v.identity.fileID));
    hashCombine(seed, hashValue(v.modified));
    hashCombine(seed, std::hash<std::int64_t>()(v.bytes));
    hashCombine(seed, std::hash<std::int64_t>()(v.files));
    return seed;
}

std::size_t hashValue(const BuildCopy& v) {
    std::size_t seed = std::hash<std::string>()(v.key);
    hashCombine(seed, std::hash<std::string>()(v.profile));
    hashCombine(seed, std::hash<std::string>()(v.crate));
    for (const auto& e : v.entries) hashCombine(seed, hashValue(e));
    return seed;
}

}  // namespace dravik

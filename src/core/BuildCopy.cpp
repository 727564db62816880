#include "core/BuildCopy.h"

#include "core/json/JsonCoding.h"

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

void to_json(Json& j, const BuildCopy& v) {
    json::ObjectWriter(j).put("key", v.key).put("profile", v.profile).put("crate", v.crate).put("entries", v.entries);
}

void from_json(const Json& j, BuildCopy& v) {
    json::ObjectReader r(j);
    r.required("key", v.key);
    r.required("profile", v.profile);
    r.required("crate", v.crate);
    r.required("entries", v.entries);
}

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

/*
 * Converts build copies and their entries to and from JSON through two field tables, and hashes
 * them for use as keys in hashed containers.
 */
#include "core/BuildCopy.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kBuildCopyEntryFields = json::fields(
    json::key("path", &BuildCopy::Entry::path),
    json::key("identity", &BuildCopy::Entry::identity),
    json::key("modified", &BuildCopy::Entry::modified),
    json::key("bytes", &BuildCopy::Entry::bytes),
    json::key("files", &BuildCopy::Entry::files));

void to_json(Json& j, const BuildCopy::Entry& v) { kBuildCopyEntryFields.write(j, v); }
void from_json(const Json& j, BuildCopy::Entry& v) { kBuildCopyEntryFields.read(j, v); }

// The "entries" list relies on the Entry conversions above for its elements.
constexpr auto kBuildCopyFields = json::fields(
    json::key("key", &BuildCopy::key),
    json::key("profile", &BuildCopy::profile),
    json::key("crate", &BuildCopy::crate),
    json::key("entries", &BuildCopy::entries));

void to_json(Json& j, const BuildCopy& v) { kBuildCopyFields.write(j, v); }
void from_json(const Json& j, BuildCopy& v) { kBuildCopyFields.read(j, v); }

// Mixes in only values that the defaulted equality also compares, so equal entries hash alike.
// Keep that true when adding a field.
std::size_t hashValue(const BuildCopy::Entry& v) {
    std::size_t seed = std::hash<std::string>()(v.path);
    hashCombine(seed, std::hash<std::uint64_t>()(v.identity.deviceID));
    hashCombine(seed, std::hash<std::uint64_t>()(v.identity.fileID));
    hashCombine(seed, hashValue(v.modified));
    hashCombine(seed, std::hash<std::int64_t>()(v.bytes));
    hashCombine(seed, std::hash<std::int64_t>()(v.files));
    return seed;
}

// Entries are mixed in list order, which suits the vector's order-sensitive equality. A copy
// without entries hashes from its three texts alone.
std::size_t hashValue(const BuildCopy& v) {
    std::size_t seed = std::hash<std::string>()(v.key);
    hashCombine(seed, std::hash<std::string>()(v.profile));
    hashCombine(seed, std::hash<std::string>()(v.crate));
    for (const auto& e : v.entries) hashCombine(seed, hashValue(e));
    return seed;
}

}  // namespace dravik

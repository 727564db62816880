#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

// One repository of a local image registry. Digests are "sha256:" and 64
// lower-case hexadecimal digits.
struct RegistryRepository {
    std::string name;                         // may contain "/"; also the id
    std::map<std::string, std::string> tags;  // tag -> the manifest it points to now
    std::set<std::string> manifests;          // manifest revisions linked to it
    std::set<std::string> layers;             // blobs linked to it
    std::int64_t linkedBytes = 0;             // sizes of `layers`; an unknown size counts 0
    std::optional<Date> newestWrite;          // latest write among `layers`, when any is known

    const std::string& id() const { return name; }
    bool operator==(const RegistryRepository&) const = default;
};

void to_json(Json& j, const RegistryRepository& repository);
void from_json(const Json& j, RegistryRepository& repository);

}  // namespace dravik

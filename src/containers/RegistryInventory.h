#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/ContainerInstance.h"
#include "containers/RegistryRepository.h"
#include "core/json/JsonFwd.h"

namespace dravik {

// What one analysis knows about a local image registry.
struct RegistryInventory {
    ContainerInstance container;  // its id keys the repositories chosen for a cleanup
    std::string volume;           // the registry's data volume
    std::vector<RegistryRepository> repositories;  // largest linkedBytes first, then by name
    std::map<std::string, std::int64_t> blobBytes;  // every stored blob, linked or not
    std::string fingerprint;  // SHA-256 of the sorted listing, in hexadecimal

    // All stored blobs, saturating.
    std::int64_t totalBytes() const;
    // What deleting the named repositories would free: the blobs they link
    // that no kept repository links, each once. Unknown names are ignored.
    std::int64_t exclusiveBytes(const std::set<std::string>& names) const;

    bool operator==(const RegistryInventory&) const = default;
};

void to_json(Json& j, const RegistryInventory& inventory);
void from_json(const Json& j, RegistryInventory& inventory);

}  // namespace dravik

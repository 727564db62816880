/*
 * Adds up blob sizes for a whole registry or for a choice of its repositories, and converts the
 * inventory to and from JSON. Both directions of the conversion go through one field table, so
 * they share the key names.
 */
#include "containers/RegistryInventory.h"

#include <string_view>
#include <unordered_set>

#include "core/Saturating.h"
#include "core/json/FieldTable.h"

namespace dravik {

std::int64_t RegistryInventory::totalBytes() const {
    std::int64_t total = 0;
    for (const auto& [digest, bytes] : blobBytes) total = saturatingAdd(total, bytes);
    return total;
}

// Collects the layers of chosen and kept repositories in two sets, then adds the sizes of those
// only in the first. With A linking x (10) and y (5), and B linking y, choosing A gives 10. A
// digest without an entry in blobBytes adds nothing.
std::int64_t RegistryInventory::exclusiveBytes(const std::set<std::string>& names) const {
    if (names.empty()) return 0;
    std::unordered_set<std::string_view> chosen, kept;
    for (const auto& repository : repositories) {
        auto& into = names.count(repository.name) ? chosen : kept;
        for (const auto& digest : repository.layers) into.insert(digest);
    }
    std::int64_t total = 0;
    for (std::string_view digest : chosen) {
        if (kept.count(digest)) continue;
        if (auto it = blobBytes.find(std::string(digest)); it != blobBytes.end())
            total = saturatingAdd(total, it->second);
    }
    return total;
}

constexpr auto kRegistryInventoryFields = json::fields(
    json::key("container", &RegistryInventory::container),
    json::key("volume", &RegistryInventory::volume),
    json::key("repositories", &RegistryInventory::repositories),
    json::key("blobBytes", &RegistryInventory::blobBytes),
    json::key("fingerprint", &RegistryInventory::fingerprint));

void to_json(Json& j, const RegistryInventory& v) { kRegistryInventoryFields.write(j, v); }
void from_json(const Json& j, RegistryInventory& v) { kRegistryInventoryFields.read(j, v); }

}  // namespace dravik

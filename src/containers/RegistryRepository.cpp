/*
 * Converts a repository to and from JSON through one field table, so both directions share the key
 * names. newestWrite uses optionalKey because a repository without a known blob has no write time.
 */
#include "containers/RegistryRepository.h"

#include "core/json/FieldTable.h"

namespace dravik {

constexpr auto kRegistryRepositoryFields = json::fields(
    json::key("name", &RegistryRepository::name),
    json::key("tags", &RegistryRepository::tags),
    json::key("manifests", &RegistryRepository::manifests),
    json::key("layers", &RegistryRepository::layers),
    json::key("linkedBytes", &RegistryRepository::linkedBytes),
    json::optionalKey("newestWrite", &RegistryRepository::newestWrite));

void to_json(Json& j, const RegistryRepository& v) { kRegistryRepositoryFields.write(j, v); }
void from_json(const Json& j, RegistryRepository& v) { kRegistryRepositoryFields.read(j, v); }

}  // namespace dravik

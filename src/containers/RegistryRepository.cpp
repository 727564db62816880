#include "containers/RegistryRepository.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const RegistryRepository& repository) {
    json::ObjectWriter(j)
        .put("name", repository.name)
        .put("tags", repository.tags)
        .put("manifests", repository.manifests)
        .put("layers", repository.layers)
        .put("linkedBytes", repository.linkedBytes)
        .put("newestWrite", repository.newestWrite);
}

void from_json(const Json& j, RegistryRepository& repository) {
    json::ObjectReader r(j);
    r.required("name", repository.name);
    r.required("tags", repository.tags);
    r.required("manifests", repository.manifests);
    r.required("layers", repository.layers);
    r.required("linkedBytes", repository.linkedBytes);
    r.optional("newestWrite", repository.newestWrite);
}

}  // namespace dravik

#include "containers/ContainerImage.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const ContainerImage& image) {
    json::ObjectWriter(j)
        .put("id", image.id)
        .put("names", image.names)
        .put("bytes", image.bytes)
        .put("containers", image.containers)
        .put("uniqueBytes", image.uniqueBytes);
}

void from_json(const Json& j, ContainerImage& image) {
    json::ObjectReader r(j);
    r.required("id", image.id);
    r.required("names", image.names);
    r.required("bytes", image.bytes);
    r.required("containers", image.containers);
    r.optional("uniqueBytes", image.uniqueBytes);
}

}  // namespace dravik

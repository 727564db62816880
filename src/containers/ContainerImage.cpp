/*
 * Converts image records to and from JSON and lists the references that hold an image.
 */
#include "containers/ContainerImage.h"

#include "core/json/JsonCoding.h"

namespace dravik {

void to_json(Json& j, const ContainerImage& image) {
    json::ObjectWriter(j)
        .put("id", image.id)
        .put("names", image.names)
        .put("digests", image.digests.empty() ? std::nullopt : std::optional(image.digests))
        .put("bytes", image.bytes)
        .put("containers", image.containers)
        .put("uniqueBytes", image.uniqueBytes);
}

void from_json(const Json& j, ContainerImage& image) {
    json::ObjectReader r(j);
    r.required("id", image.id);
    r.required("names", image.names);
    std::optional<std::vector<std::string>> digests;
    // Read through an optional so that a record without digests loads as an empty list, replacing
    // what `image` held before.
    r.optional("digests", digests);
    image.digests = digests.value_or(std::vector<std::string>{});
    r.required("bytes", image.bytes);
    r.required("containers", image.containers);
    r.optional("uniqueBytes", image.uniqueBytes);
}

std::vector<std::string> ContainerImage::references() const {
    // Duplicates are kept: two names and one digest give three entries, the digest last.
    std::vector<std::string> all = names;
    all.insert(all.end(), digests.begin(), digests.end());
    return all;
}

}  // namespace dravik

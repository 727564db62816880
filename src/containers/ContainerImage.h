#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonFwd.h"

namespace dravik {

// One image of an engine.
struct ContainerImage {
    std::string id;
    std::vector<std::string> names;  // repository:tag names; empty when untagged
    std::int64_t bytes = 0;          // counting layers shared with other images
    std::int64_t containers = 0;     // containers using it, running or not
    std::optional<std::int64_t> uniqueBytes;  // only this image's bytes; absent when not reported
    // repository@digest references, as a push or a pull by digest leaves
    // them; each holds the image as a tag does.
    std::vector<std::string> digests;

    // Every reference that holds the image: its names, then its digests.
    std::vector<std::string> references() const;

    bool operator==(const ContainerImage&) const = default;
};

void to_json(Json& j, const ContainerImage& image);
void from_json(const Json& j, ContainerImage& image);

}  // namespace dravik

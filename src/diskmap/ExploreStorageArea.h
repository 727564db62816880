#pragma once

#include <functional>
#include <optional>
#include <string>

#include "design/Rgba.h"

namespace dravik {

// The storage area a path of the map belongs to, as the largest-items rows
// show it: a short label and the area's colour.
struct ExploreStorageArea {
    std::string label;
    Rgba color;

    bool operator==(const ExploreStorageArea&) const = default;
};

// Finds the storage area of an absolute path. The storage overview owns
// the rules; the list only shows what it is given.
using DescribeStorageArea = std::function<std::optional<ExploreStorageArea>(const std::string& path)>;

// Stands in until the storage overview's rules are handed to the page: it
// knows no area, so the rows show the path alone.
std::optional<ExploreStorageArea> noStorageAreaDescription(const std::string& path);

}  // namespace dravik
